#include "output/mupdf.h"

#include <mutex>
#include <string>

namespace vardelle::mupdf {
namespace {

std::mutex lock_table[FZ_LOCK_MAX];

void lock(void*, int which) noexcept {
  lock_table[which].lock();
}

void unlock(void*, int which) noexcept {
  lock_table[which].unlock();
}

// The base context is made once and never dropped: clones held by threads still running at
// exit must not outlive it.
fz_context* base_context() {
  static fz_context* const base = [] {
    static fz_locks_context locks{nullptr, lock, unlock};
    fz_context* ctx = fz_new_context(nullptr, &locks, FZ_STORE_DEFAULT);
    if (ctx == nullptr) {
      throw Error("Cannot create the MuPDF context");
    }
    // Every MuPDF error reaches the user through vardelle::Error; MuPDF's own printing of it,
    // also for errors it recovers from, would only repeat or confuse. Warnings stay.
    fz_set_error_callback(ctx, nullptr, nullptr);
    guarded(ctx, [&] { fz_register_document_handlers(ctx); });
    return ctx;
  }();
  return base;
}

}  // namespace

void throw_caught(fz_context* ctx) {
  throw Error(fz_caught_message(ctx));
}

Context::Context() : ctx_(fz_clone_context(base_context())) {
  if (ctx_ == nullptr) {
    throw Error("Cannot create a MuPDF context for this thread");
  }
}

Context& Context::operator=(Context&& other) noexcept {
  if (this != &other) {
    fz_drop_context(ctx_);
    ctx_ = std::exchange(other.ctx_, nullptr);
  }
  return *this;
}

Context::~Context() {
  fz_drop_context(ctx_);
}

}  // namespace vardelle::mupdf
