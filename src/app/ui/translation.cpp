#include "app/ui/translation.h"

#include <QApplication>
#include <QTranslator>

namespace vardelle {

bool install_chinese_translation(QApplication& app) {
  auto* translator = new QTranslator(&app);
  // A failed load deletes the translator and returns false; otherwise the translator stays
  // parented to app and lives as long as the application.
  if (!translator->load(QStringLiteral(":/translations/qtbase_zh_CN.qm"))) {
    delete translator;
    return false;
  }
  return QApplication::installTranslator(translator);
}

}  // namespace vardelle
