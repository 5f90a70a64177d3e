/*
 * Test double for Effects that stands in for every dialog and outside action. Each message box and
 * question is appended to boxes as a Box tagged with its kind. Each opened path or link is
 * recorded. Every chooser returns the matching next_ field, so a test sets that field before the
 * click that opens the chooser, then reads the recordings afterwards. All fields are public and
 * keep their values between calls; only the test clears or changes them.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "app/ui/effects.h"

namespace vardelle {

// Records what the user would see and answers the choosers with prepared results.
class RecordingEffects final : public Effects {
 public:
  struct Box {
    QString kind;  // "info", "warning", "error", "question" or "password"
    QString title;
    QString text;
    // The defaulted comparison lets a test check a whole recorded box (kind, title and text) in
    // one QCOMPARE.
    bool operator==(const Box&) const = default;
  };

  void show_info(const QString& title, const QString& text) override {
    boxes.push_back({"info", title, text});
  }
  void show_warning(const QString& title, const QString& text) override {
    boxes.push_back({"warning", title, text});
  }
  void show_error(const QString& title, const QString& text) override {
    boxes.push_back({"error", title, text});
  }
  bool ask_question(const QString& title, const QString& text) override {
    boxes.push_back({"question", title, text});
    // The question is recorded before the prepared answer is returned, so a refused question still
    // appears in boxes.
    return next_answer;
  }
  std::optional<QString> ask_password(const QString& title, const QString& text) override {
    boxes.push_back({"password", title, text});
    return next_password;
  }
  QStringList choose_files(const QString&, const QString&) override { return next_files; }
  QString choose_file(const QString&, const QString&) override { return next_file; }
  QString choose_folder(const QString&, const QString&) override { return next_folder; }
  // The suggested name is kept whatever next_save_file holds, so a test can check it on its own.
  QString choose_save_file(const QString&, const QString&, const QString& suggested) override {
    suggested_save_file = suggested;
    return next_save_file;
  }
  std::optional<CleanChoice> ask_background_removal(const Raster& preview,
                                                    const BackgroundRemoval& options) override {
    cleaning_shown.push_back({preview.width, preview.height});
    cleaning_started_from = options;
    return next_clean;
  }
  void open_path(const QString& path) override { opened_paths.push_back(path); }
  void open_url(const QString& url) override { opened_urls.push_back(url); }

  std::vector<Box> boxes;
  QStringList opened_paths;
  QStringList opened_urls;
  QStringList next_files;
  QString next_file;
  QString next_folder;
  // Starts true, so every question is confirmed unless a test sets this to false first.
  bool next_answer = true;
  std::optional<QString> next_password;
  QString next_save_file;
  QString suggested_save_file;
  // "去除背景": the answer, and the size of each copy it was shown and the options it started from.
  std::optional<CleanChoice> next_clean;
  std::vector<std::pair<int, int>> cleaning_shown;
  BackgroundRemoval cleaning_started_from;
};

}  // namespace vardelle
