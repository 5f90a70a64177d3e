#pragma once

// The engine's thin layer over MuPDF's C API: one move-only owner per handle type, one guarded
// call that turns a MuPDF error into vardelle::Error, and the per-thread context.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "rules/error.h"

namespace vardelle::mupdf {

// Throws the error MuPDF has just caught as vardelle::Error carrying MuPDF's message, a syntax
// error as "the file is damaged (<MuPDF's message>)". Call only inside fz_catch.
[[noreturn]] void throw_caught(fz_context* ctx);

// Runs `body` inside fz_try and throws vardelle::Error with MuPDF's message when MuPDF throws.
// `body` must hold only MuPDF C calls and plain values: no object with a destructor, nothing
// that throws a C++ exception and no early exit, since MuPDF unwinds with longjmp.
template <typename Body>
void guarded(fz_context* ctx, Body&& body) {
  fz_try(ctx) {
    body();
  }
  fz_catch(ctx) {
    throw_caught(ctx);
  }
}

// Owns one MuPDF reference (new/open/keep/load results) and drops it when destroyed. Move-only,
// so a handle is never dropped twice.
template <typename T, void (*Drop)(fz_context*, T*)>
class Owned {
 public:
  Owned() = default;
  Owned(fz_context* ctx, T* handle) noexcept : ctx_(ctx), handle_(handle) {}
  Owned(Owned&& other) noexcept
      : ctx_(other.ctx_), handle_(std::exchange(other.handle_, nullptr)) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) {
      reset();
      ctx_ = other.ctx_;
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { reset(); }

  T* get() const noexcept { return handle_; }
  fz_context* context() const noexcept { return ctx_; }
  explicit operator bool() const noexcept { return handle_ != nullptr; }

 private:
  void reset() noexcept {
    if (handle_ != nullptr) {
      Drop(ctx_, handle_);
      handle_ = nullptr;
    }
  }

  fz_context* ctx_ = nullptr;
  T* handle_ = nullptr;
};

using Document = Owned<pdf_document, pdf_drop_document>;
using Obj = Owned<pdf_obj, pdf_drop_obj>;
using Buffer = Owned<fz_buffer, fz_drop_buffer>;
using Image = Owned<fz_image, fz_drop_image>;
using Pixmap = Owned<fz_pixmap, fz_drop_pixmap>;
using Font = Owned<fz_font, fz_drop_font>;
using Path = Owned<const fz_path, fz_drop_path>;
using Stream = Owned<fz_stream, fz_drop_stream>;

// Sends the warnings MuPDF gives on one context to `sink`, in place of standard error, while it
// lives; then flushes MuPDF's count of repeated warnings into `sink` and restores the previous
// routing. `sink` must not throw (what it throws is dropped). Captures on one context nest: the
// latest made gets the warnings until it goes.
class WarningCapture {
 public:
  WarningCapture(fz_context* ctx, std::function<void(std::string_view message)> sink);
  WarningCapture(const WarningCapture&) = delete;
  WarningCapture& operator=(const WarningCapture&) = delete;
  ~WarningCapture();

 private:
  static void warn(void* user, const char* message) noexcept;

  fz_context* ctx_;
  std::function<void(std::string_view)> sink_;
  fz_warning_cb* previous_ = nullptr;
  void* previous_user_ = nullptr;
};

// The mutexes behind a context's fz_locks_context (defined in mupdf.cpp).
struct LockTable;

// A thread's own MuPDF context. Use it, and every document opened with it, on one thread only;
// drop the documents before the context.
class Context {
 public:
  // A clone of the program's one base context (made on first use, with real locks), sharing
  // its store with the other clones, so clones may work on different threads at once. Throws
  // Error when MuPDF cannot make the context.
  Context();
  // A context sharing nothing with any other: its own locks, store and document handlers.
  // Clones take the base context's one allocation lock on every allocation and free, which
  // serializes threads that each stamp documents; independent contexts never wait for each
  // other. Throws Error when MuPDF cannot make the context.
  static Context independent();

  Context(Context&& other) noexcept;
  Context& operator=(Context&& other) noexcept;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context();

  fz_context* get() const noexcept { return ctx_; }

 private:
  Context(fz_context* ctx, std::unique_ptr<LockTable> locks) noexcept;

  std::unique_ptr<LockTable> locks_;  // an independent context's lock table, dropped after it
  fz_context* ctx_ = nullptr;
};

}  // namespace vardelle::mupdf
