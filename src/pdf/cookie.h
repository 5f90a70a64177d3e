#pragma once

#include <mupdf/fitz.h>

#include <atomic>

namespace vardelle::mupdf {

// MuPDF's cookie for one drawing: another thread may abandon the drawing while it runs. MuPDF
// checks the cookie between the operations of a page's content and stops soon after, with no
// bound on how soon; a drawing abandoned may end normally or with an error, and what it drew is
// no picture to show either way.
class Cookie {
 public:
  Cookie() = default;
  Cookie(const Cookie&) = delete;
  Cookie& operator=(const Cookie&) = delete;

  // From any thread, at any time; once abandoned, it stays so.
  void abandon() noexcept {
    abandoned_.store(true);
    // MuPDF reads the field without synchronisation, as its documentation allows.
    std::atomic_ref<int>(cookie_.abort).store(1, std::memory_order_relaxed);
  }
  bool abandoned() const noexcept { return abandoned_.load(); }

  // The operations MuPDF has run so far; from any thread, a snapshot.
  int progress() noexcept {
    return std::atomic_ref<int>(cookie_.progress).load(std::memory_order_relaxed);
  }

  // For fz_run_page and its like, on the drawing's thread only.
  fz_cookie* get() noexcept { return &cookie_; }

 private:
  fz_cookie cookie_{};
  std::atomic<bool> abandoned_{false};
};

}  // namespace vardelle::mupdf
