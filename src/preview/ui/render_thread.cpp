#include "preview/ui/render_thread.h"

#include <QMutexLocker>

#include <exception>
#include <utility>

#include "preview/preview_document.h"
#include "rules/error.h"

namespace vardelle {

RenderThread::RenderThread(QObject* parent) : QThread(parent) {}

RenderThread::~RenderThread() {
  {
    QMutexLocker lock(&mutex_);
    quitting_ = true;
    if (under_way_ != nullptr) {
      under_way_->abandon();
    }
    wake_.wakeOne();
  }
  wait();
}

void RenderThread::open(std::unique_ptr<PreviewDocument> document) {
  // A document handed over before and never taken goes here, after the lock: it was never used
  // on the drawing thread.
  std::optional<std::unique_ptr<PreviewDocument>> replaced;
  QMutexLocker lock(&mutex_);
  replaced = std::exchange(handover_, std::move(document));
  waiting_.reset();
  if (under_way_ != nullptr) {
    under_way_->abandon();
  }
  start_once();
  wake_.wakeOne();
}

quint64 RenderThread::draw(DrawRequest request) {
  QMutexLocker lock(&mutex_);
  waiting_ = Job{++last_number_, std::move(request)};
  if (under_way_ != nullptr) {
    under_way_->abandon();
  }
  start_once();
  wake_.wakeOne();
  return last_number_;
}

void RenderThread::start_once() {
  if (!isRunning()) {
    // Below the UI thread where the system allows it, so the window answers first.
    start(QThread::LowPriority);
  }
}

void RenderThread::run() {
  std::unique_ptr<PreviewDocument> document;
  PreparedSeal prepared_seal;
  for (;;) {
    // The document replaced, dropped once the lock is released.
    std::unique_ptr<PreviewDocument> closing;
    mupdf::Cookie cookie;
    Job job;
    {
      QMutexLocker lock(&mutex_);
      while (!quitting_ && !handover_ && !waiting_) {
        wake_.wait(&mutex_);
      }
      if (quitting_) {
        break;
      }
      if (handover_) {
        closing = std::exchange(document, std::move(*handover_));
        handover_.reset();
      }
      if (!waiting_) {
        continue;
      }
      job = std::move(*waiting_);
      waiting_.reset();
      under_way_ = &cookie;
    }
    closing.reset();

    std::optional<PageDrawing> drawing;
    QString failure;
    try {
      if (!document) {
        throw Error("no document is open");
      }
      drawing = draw_preview_page(*document, job.request, prepared_seal, cookie);
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(e.what());
    }
    {
      QMutexLocker lock(&mutex_);
      under_way_ = nullptr;
    }
    // Abandoned: a newer request, another document or the end superseded it.
    if (cookie.abandoned()) {
      continue;
    }
    if (drawing) {
      emit drawn(job.number, std::make_shared<const PageDrawing>(std::move(*drawing)));
    } else {
      emit failed(job.number, failure);
    }
  }
}

}  // namespace vardelle
