/*
 * Puts the Effects interface onto modal Qt dialogs parented to parent_ and onto QDesktopServices.
 * Each call blocks until the user answers, then turns the answer into the interface's plain
 * result: a bool, an optional that is empty on cancel, or an empty string or list.
 */
#include "app/ui/effects.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QUrl>

#include "panels/ui/background_removal_dialog.h"

namespace vardelle {

void QtEffects::show_info(const QString& title, const QString& text) {
  QMessageBox::information(parent_, title, text);
}

void QtEffects::show_warning(const QString& title, const QString& text) {
  QMessageBox::warning(parent_, title, text);
}

void QtEffects::show_error(const QString& title, const QString& text) {
  QMessageBox::critical(parent_, title, text);
}

// Cancel is the default button, so Enter alone answers false; any result but Ok, including closing
// the box, gives false.
bool QtEffects::ask_question(const QString& title, const QString& text) {
  return QMessageBox::question(parent_, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                               QMessageBox::Cancel) == QMessageBox::Ok;
}

std::optional<QString> QtEffects::ask_password(const QString& title, const QString& text) {
  bool ok = false;
  QString password =
      QInputDialog::getText(parent_, title, text, QLineEdit::Password, QString(), &ok);
  // ok is false only on cancel; an empty password that is accepted comes back as an empty string,
  // not as nothing.
  if (!ok) {
    return std::nullopt;
  }
  return password;
}

QStringList QtEffects::choose_files(const QString& title, const QString& filter) {
  // Qt returns an empty list on cancel, which is the interface's cancel result for all four
  // choosers.
  return QFileDialog::getOpenFileNames(parent_, title, QString(), filter);
}

QString QtEffects::choose_file(const QString& title, const QString& filter) {
  return QFileDialog::getOpenFileName(parent_, title, QString(), filter);
}

QString QtEffects::choose_folder(const QString& title, const QString& start) {
  return QFileDialog::getExistingDirectory(parent_, title, start);
}

QString QtEffects::choose_save_file(const QString& title, const QString& filter,
                                    const QString& suggested) {
  // The suggested path goes in Qt's directory argument, so a full file path opens in its folder
  // with the name already filled in.
  return QFileDialog::getSaveFileName(parent_, title, suggested, filter);
}

std::optional<CleanChoice> QtEffects::ask_background_removal(const Raster& preview,
                                                             const BackgroundRemoval& options) {
  BackgroundRemovalDialog dialog(preview, options, parent_);
  // exec runs the dialog modally; Rejected means cancel, and any other result keeps the dialog's
  // options.
  const int result = dialog.exec();
  if (result == QDialog::Rejected) {
    return std::nullopt;
  }
  // save_as_png is true only for kSaveAsPng; for example, a result of kSaveAsPng gives {options,
  // true}, and any other accepted result gives {options, false}.
  return CleanChoice{dialog.options(), result == BackgroundRemovalDialog::kSaveAsPng};
}

void QtEffects::open_path(const QString& path) {
  // fromLocalFile turns a plain path into a file URL, so the desktop opens it with its own
  // handler; openUrl's result is ignored.
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void QtEffects::open_url(const QString& url) {
  QDesktopServices::openUrl(QUrl(url));
}

}  // namespace vardelle
