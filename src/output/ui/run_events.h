#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "output/batch_run.h"

namespace vardelle {

// A way from other threads onto the UI thread's event loop: post() queues a call on `receiver`,
// to run there in the order posted, until close(). Whoever owns the receiver closes the mailbox
// before the receiver goes; calls queued by then are dropped with it.
class UiMailbox {
 public:
  explicit UiMailbox(QObject* receiver) : receiver_(receiver) {}

  void post(std::function<void()> call);
  void close();

 private:
  std::mutex mutex_;
  QObject* receiver_;
};

// A run's events, from its worker thread, as queued calls on the UI thread through a mailbox
// the worker shares, so a worker that outlives the window never reaches it.
class RunEvents final : public RunObserver {
 public:
  struct Handlers {
    std::function<void(int current, int total, const std::string& message)> update_progress;
    std::function<void(const std::string& message)> log_message;
    std::function<void(const std::string& file_name, const std::string& why)> file_unsealed;
    std::function<void(const std::string& file_name, const std::string& pages)> file_partly_sealed;
    std::function<void(const std::string& file_name)> keyword_not_found;
    std::function<void(int success, int errors, const std::vector<std::string>& error_details)>
        processing_complete;
  };

  RunEvents(std::shared_ptr<UiMailbox> mailbox, Handlers handlers);

  void update_progress(int current, int total, const std::string& message) override;
  void log_message(const std::string& message) override;
  void file_unsealed(const std::string& file_name, const std::string& why) override;
  void file_partly_sealed(const std::string& file_name, const std::string& pages) override;
  void keyword_not_found(const std::string& file_name) override;
  void processing_complete(int success, int errors,
                           const std::vector<std::string>& error_details) override;

 private:
  std::shared_ptr<UiMailbox> mailbox_;
  Handlers handlers_;
};

}  // namespace vardelle
