#include "pdf/mupdf.h"

#include <array>
#include <mutex>
#include <string>

namespace vardelle::mupdf {

// The locks MuPDF asks for by number, one std::mutex each (the callbacks must not throw).
struct LockTable {
  std::array<std::mutex, FZ_LOCK_MAX> table;
  fz_locks_context callbacks{this, lock, unlock};

  static void lock(void* user, int which) noexcept {
    static_cast<LockTable*>(user)->table[which].lock();
  }
  static void unlock(void* user, int which) noexcept {
    static_cast<LockTable*>(user)->table[which].unlock();
  }
};

namespace {

// A new context, readied for documents: every MuPDF error reaches the user through
// vardelle::Error; MuPDF's own printing of it, also for errors it recovers from, would only
// repeat or confuse. Warnings stay. Throws Error when MuPDF cannot make it.
fz_context* new_context(LockTable& locks) {
  // fz_new_context seeds MuPDF's one process-wide random generator, outside any lock.
  static std::mutex creating;
  std::lock_guard lock(creating);
  fz_context* ctx = fz_new_context(nullptr, &locks.callbacks, FZ_STORE_DEFAULT);
  if (ctx == nullptr) {
    throw Error("Cannot create the MuPDF context");
  }
  fz_set_error_callback(ctx, nullptr, nullptr);
  try {
    guarded(ctx, [&] { fz_register_document_handlers(ctx); });
  } catch (const Error&) {
    fz_drop_context(ctx);
    throw;
  }
  return ctx;
}

// The base context is made once and never dropped: clones held by threads still running at
// exit must not outlive it. Clones inherit its error callback and document handlers.
fz_context* base_context() {
  static LockTable* const locks = new LockTable;
  static fz_context* const base = new_context(*locks);
  return base;
}

}  // namespace

void throw_caught(fz_context* ctx) {
  // MuPDF's parser texts ("invalid key in dict") mean nothing to a user without the cause.
  if (fz_caught(ctx) == FZ_ERROR_SYNTAX) {
    throw Error(std::string("the file is damaged (") + fz_caught_message(ctx) + ")");
  }
  throw Error(fz_caught_message(ctx));
}

WarningCapture::WarningCapture(fz_context* ctx, std::function<void(std::string_view)> sink)
    : ctx_(ctx), sink_(std::move(sink)) {
  fz_flush_warnings(ctx_);
  previous_ = fz_warning_callback(ctx_, &previous_user_);
  fz_set_warning_callback(ctx_, warn, this);
}

WarningCapture::~WarningCapture() {
  fz_flush_warnings(ctx_);
  fz_set_warning_callback(ctx_, previous_, previous_user_);
}

void WarningCapture::warn(void* user, const char* message) noexcept {
  try {
    static_cast<WarningCapture*>(user)->sink_(message);
  } catch (...) {
    // A warning that cannot be written is lost; MuPDF must not see a C++ exception.
  }
}

Context::Context() : ctx_(fz_clone_context(base_context())) {
  if (ctx_ == nullptr) {
    throw Error("Cannot create a MuPDF context for this thread");
  }
}

Context Context::independent() {
  auto locks = std::make_unique<LockTable>();
  fz_context* ctx = new_context(*locks);
  return Context(ctx, std::move(locks));
}

Context::Context(fz_context* ctx, std::unique_ptr<LockTable> locks) noexcept
    : locks_(std::move(locks)), ctx_(ctx) {}

Context::Context(Context&& other) noexcept
    : locks_(std::move(other.locks_)), ctx_(std::exchange(other.ctx_, nullptr)) {}

Context& Context::operator=(Context&& other) noexcept {
  if (this != &other) {
    fz_drop_context(ctx_);
    locks_ = std::move(other.locks_);
    ctx_ = std::exchange(other.ctx_, nullptr);
  }
  return *this;
}

Context::~Context() {
  fz_drop_context(ctx_);
}

}  // namespace vardelle::mupdf
