/*
 * Carries a run's events from its worker thread onto the UI thread. Each RunEvents method copies
 * its arguments and its handler into a closure and posts it through the shared UiMailbox. The
 * mailbox queues the closure on the receiver until close() clears the receiver; after that, posts
 * are dropped.
 */
#include "output/ui/run_events.h"

#include <QMetaObject>

#include <utility>

namespace vardelle {

void UiMailbox::post(std::function<void()> call) {
  // Held while queuing, so the receiver cannot go in between.
  std::lock_guard lock(mutex_);
  // After close() the receiver is null, so the call is discarded instead of being queued on an
  // object that may already be gone.
  if (receiver_ != nullptr) {
    QMetaObject::invokeMethod(receiver_, std::move(call), Qt::QueuedConnection);
  }
}

void UiMailbox::close() {
  std::lock_guard lock(mutex_);
  receiver_ = nullptr;
}

RunEvents::RunEvents(std::shared_ptr<UiMailbox> mailbox, Handlers handlers)
    : mailbox_(std::move(mailbox)), handlers_(std::move(handlers)) {}

void RunEvents::update_progress(int current, int total, const std::string& message) {
  // The arguments are captured by value because the caller's strings may be gone before the queued
  // call runs on the UI thread.
  mailbox_->post([handler = handlers_.update_progress, current, total, message] {
    handler(current, total, message);
  });
}

void RunEvents::log_message(const std::string& message) {
  mailbox_->post([handler = handlers_.log_message, message] { handler(message); });
}

void RunEvents::file_unsealed(const std::string& file_name, const std::string& why) {
  mailbox_->post([handler = handlers_.file_unsealed, file_name, why] { handler(file_name, why); });
}

void RunEvents::file_partly_sealed(const std::string& file_name, const std::string& pages) {
  mailbox_->post(
      [handler = handlers_.file_partly_sealed, file_name, pages] { handler(file_name, pages); });
}

void RunEvents::keyword_not_found(const std::string& file_name) {
  mailbox_->post([handler = handlers_.keyword_not_found, file_name] { handler(file_name); });
}

void RunEvents::processing_complete(int success, int errors,
                                    const std::vector<std::string>& error_details) {
  mailbox_->post([handler = handlers_.processing_complete, success, errors, error_details] {
    handler(success, errors, error_details);
  });
}

}  // namespace vardelle
