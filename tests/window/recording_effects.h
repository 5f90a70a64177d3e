#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "app/ui/effects.h"

namespace vardelle {

// Records what the user would see and answers the choosers with prepared results.
class RecordingEffects final : public Effects {
 public:
  struct Box {
    QString kind;  // "info", "warning", "error" or "question"
    QString title;
    QString text;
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
    return next_answer;
  }
  QStringList choose_files(const QString&, const QString&) override { return next_files; }
  QString choose_file(const QString&, const QString&) override { return next_file; }
  QString choose_folder(const QString&, const QString&) override { return next_folder; }
  void open_path(const QString& path) override { opened_paths.push_back(path); }
  void open_url(const QString& url) override { opened_urls.push_back(url); }

  std::vector<Box> boxes;
  QStringList opened_paths;
  QStringList opened_urls;
  QStringList next_files;
  QString next_file;
  QString next_folder;
  bool next_answer = true;
};

}  // namespace vardelle
