#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "rules/background_removal.h"
#include "rules/raster.h"

class QWidget;

namespace vardelle {

// What the user chose in "去除背景": the options, and whether to save the cleaned seal as a PNG
// file too (另存为PNG…) besides using it.
struct CleanChoice {
  BackgroundRemoval options;
  bool save_as_png = false;
};

// Every effect the user sees outside the window's own widgets goes through this interface, so
// the window can run headless under test with a recorder in place of the real dialogs.
class Effects {
 public:
  virtual ~Effects() = default;

  virtual void show_info(const QString& title, const QString& text) = 0;
  virtual void show_warning(const QString& title, const QString& text) = 0;
  virtual void show_error(const QString& title, const QString& text) = 0;
  // A question with 确定 and 取消; true for 确定.
  virtual bool ask_question(const QString& title, const QString& text) = 0;
  // A password, typed without showing it; nothing when cancelled.
  virtual std::optional<QString> ask_password(const QString& title, const QString& text) = 0;

  // Choosers return an empty result when the user cancels.
  virtual QStringList choose_files(const QString& title, const QString& filter) = 0;
  virtual QString choose_file(const QString& title, const QString& filter) = 0;
  virtual QString choose_folder(const QString& title, const QString& start) = 0;
  // A file to write, starting at `suggested` (a path).
  virtual QString choose_save_file(const QString& title, const QString& filter,
                                   const QString& suggested) = 0;

  // "去除背景" shown on `preview` (a small copy of the seal image), starting from `options`;
  // nothing when cancelled.
  virtual std::optional<CleanChoice> ask_background_removal(const Raster& preview,
                                                            const BackgroundRemoval& options) = 0;

  // Opens a folder in the desktop's file manager; a web address in the browser. Results are
  // not reported.
  virtual void open_path(const QString& path) = 0;
  virtual void open_url(const QString& url) = 0;
};

// The real effects: modal Qt dialogs parented to `parent`, and QDesktopServices.
class QtEffects final : public Effects {
 public:
  explicit QtEffects(QWidget* parent) : parent_(parent) {}

  void show_info(const QString& title, const QString& text) override;
  void show_warning(const QString& title, const QString& text) override;
  void show_error(const QString& title, const QString& text) override;
  bool ask_question(const QString& title, const QString& text) override;
  std::optional<QString> ask_password(const QString& title, const QString& text) override;
  QStringList choose_files(const QString& title, const QString& filter) override;
  QString choose_file(const QString& title, const QString& filter) override;
  QString choose_folder(const QString& title, const QString& start) override;
  QString choose_save_file(const QString& title, const QString& filter,
                           const QString& suggested) override;
  std::optional<CleanChoice> ask_background_removal(const Raster& preview,
                                                    const BackgroundRemoval& options) override;
  void open_path(const QString& path) override;
  void open_url(const QString& url) override;

 private:
  QWidget* parent_;
};

}  // namespace vardelle
