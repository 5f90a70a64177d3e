#pragma once

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <memory>
#include <optional>

#include "preview/page_drawing.h"

namespace vardelle {

class PreviewDocument;

// The preview's drawing thread: draws the pages the window asks for, one at a time, the newest
// request first. A request replaces one still waiting and abandons the drawing under way
// (MuPDF's cookie stops its rendering soon), so a drawing superseded is never reported. Once the
// previewed document is handed over, this thread alone uses it and drops it; it keeps the
// prepared seal from one drawing to the next.
//
// Reports are signals sent from the drawing thread: connect them with a receiver that lives on
// the UI thread (the thread object itself does), so they arrive there queued and never after the
// receiver is gone.
class RenderThread final : public QThread {
  Q_OBJECT

 public:
  explicit RenderThread(QObject* parent = nullptr);
  // Abandons the drawing under way and waits for the thread to end.
  ~RenderThread() override;

  // Hands `document` over to the drawing thread, which drops the one it had; none closes it.
  // Drops the request waiting and abandons the drawing under way.
  void open(std::unique_ptr<PreviewDocument> document);
  // Asks for a drawing of the document handed over last; gives the request's number, the one
  // its report carries. Numbers grow from 1.
  quint64 draw(DrawRequest request);

 signals:
  void drawn(quint64 request, std::shared_ptr<const vardelle::PageDrawing> page);
  // Why the page could not be drawn (the engine's message).
  void failed(quint64 request, QString message);

 protected:
  void run() override;

 private:
  struct Job {
    quint64 number = 0;
    DrawRequest request;
  };

  // Starts the thread on first use. Call with the mutex held.
  void start_once();

  QMutex mutex_;
  QWaitCondition wake_;
  // All under the mutex.
  quint64 last_number_ = 0;
  std::optional<Job> waiting_;
  // A document to hand over (holding none: close the one open).
  std::optional<std::unique_ptr<PreviewDocument>> handover_;
  mupdf::Cookie* under_way_ = nullptr;
  bool quitting_ = false;
};

}  // namespace vardelle
