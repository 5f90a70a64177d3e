/*
 * Sets the application-wide widget style and fonts, and loads the program icon from the program's
 * own folder.
 */
#include "app/ui/style.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QStyleFactory>

namespace vardelle {

void apply_program_style(QApplication& app) {
  // The style is set only when this style is available; otherwise the platform's default style
  // stays.
  if (QStyleFactory::keys().contains("windowsvista", Qt::CaseInsensitive)) {
    app.setStyle(QStyleFactory::create("windowsvista"));
  }
  app.setStyleSheet(QStringLiteral(
      "QPushButton { font-family: 'Microsoft YaHei UI'; font-size: 9pt; padding: 6px; }"
      "QLabel { font-family: 'Microsoft YaHei UI'; font-size: 9pt; }"
      "QGroupBox { font-family: 'Microsoft YaHei UI'; font-size: 10pt; font-weight: bold; }"));
}

QIcon program_icon() {
  const QString path = QDir(QCoreApplication::applicationDirPath()).filePath("icon.ico");
  // A file that exists but cannot be decoded as an image also gives a null icon.
  if (!QFile::exists(path) || QImage(path).isNull()) {
    return QIcon();
  }
  return QIcon(path);
}

}  // namespace vardelle
