/*
 * Gives MuPDF two ways to read a file: a stream that fetches 64 KiB a call and answers seeks
 * within the last chunk from memory, and a buffer holding the whole file. The platform wrappers
 * report failures with fz_throw, so everything here must run where a MuPDF error is caught. The
 * stream's callbacks share the ChunkedFile buffer with MuPDF's rp, wp and pos.
 */
#include "pdf/file_reading.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vardelle {
namespace {

// A file being read, and the platform's calls for it. C calls only: run inside a guarded call.
#ifdef _WIN32
using ReadHandle = HANDLE;

ReadHandle open_to_read(fz_context* ctx, const char* path) {
  wchar_t wide[MAX_PATH * 4];
  // With -1 the terminating null is converted too. A result of 0 means the conversion failed, for
  // instance when the name does not fit the buffer.
  if (MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, MAX_PATH * 4) == 0) {
    fz_throw(ctx, FZ_ERROR_GENERIC, "cannot open %s: the name is too long", path);
  }
  const HANDLE file =
      CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    fz_throw(ctx, FZ_ERROR_GENERIC, "cannot open %s: error %lu", path, GetLastError());
  }
  return file;
}

std::size_t read_some(fz_context* ctx, ReadHandle file, unsigned char* into, std::size_t size,
                      const char* path) {
  DWORD read = 0;
  // Asking for at most 1 GiB a call keeps the count within a DWORD. A short read is returned as it
  // is.
  if (!ReadFile(file, into, DWORD(std::min<std::size_t>(size, 1u << 30)), &read, nullptr)) {
    fz_throw(ctx, FZ_ERROR_GENERIC, "cannot read %s: error %lu", path, GetLastError());
  }
  return read;
}

std::int64_t seek_in(fz_context* ctx, ReadHandle file, std::int64_t offset, int whence) {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  LARGE_INTEGER at;
  const DWORD method = whence == SEEK_END   ? FILE_END
                       : whence == SEEK_CUR ? FILE_CURRENT
                                            : FILE_BEGIN;
  if (!SetFilePointerEx(file, to, &at, method)) {
    fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek: error %lu", GetLastError());
  }
  return at.QuadPart;
}

void close_read(ReadHandle file) {
  CloseHandle(file);
}
#else
using ReadHandle = int;

ReadHandle open_to_read(fz_context* ctx, const char* path) {
  const int file = ::open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    fz_throw(ctx, FZ_ERROR_GENERIC, "cannot open %s: %s", path, std::strerror(errno));
  }
  return file;
}

std::size_t read_some(fz_context* ctx, ReadHandle file, unsigned char* into, std::size_t size,
                      const char* path) {
  ssize_t read = 0;
  do {
    // A read interrupted by a signal is tried again rather than reported.
    read = ::read(file, into, std::min<std::size_t>(size, 1u << 30));
  } while (read < 0 && errno == EINTR);
  if (read < 0) {
    fz_throw(ctx, FZ_ERROR_GENERIC, "cannot read %s: %s", path, std::strerror(errno));
  }
  return std::size_t(read);
}

std::int64_t seek_in(fz_context* ctx, ReadHandle file, std::int64_t offset, int whence) {
  const off_t at = ::lseek(file, offset, whence);
  if (at < 0) {
    fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek: %s", std::strerror(errno));
  }
  return at;
}

void close_read(ReadHandle file) {
  ::close(file);
}
#endif

// A file read as MuPDF asks for it, kChunk bytes a system call (MuPDF's own file stream reads
// 4 KB a call). C calls only.
struct ChunkedFile {
  static constexpr std::size_t kChunk = 64 * 1024;
  ReadHandle file;
  unsigned char buffer[kChunk];
};

// This is MuPDF's next callback. The size hint is ignored and a whole chunk is read. pos moves to
// the file offset just past wp, and the first byte is returned with rp past it, or EOF when the
// read brought nothing.
int next_chunk(fz_context* ctx, fz_stream* stream, std::size_t) {
  auto* state = static_cast<ChunkedFile*>(stream->state);
  const std::size_t read = read_some(ctx, state->file, state->buffer, ChunkedFile::kChunk, "file");
  stream->rp = state->buffer;
  stream->wp = state->buffer + read;
  stream->pos += std::int64_t(read);
  return read == 0 ? EOF : *stream->rp++;
}

void seek_chunk(fz_context* ctx, fz_stream* stream, std::int64_t offset, int whence) {
  auto* state = static_cast<ChunkedFile*>(stream->state);
  // MuPDF seeks to every object it loads: one within the chunk read last costs no system call.
  const std::int64_t chunk_start = stream->pos - (stream->wp - state->buffer);
  // pos is the file offset of wp. After three chunks read from the start, pos is 196608 and the
  // chunk starts at 131072, so a seek to 150000 only moves rp to byte 18928. An offset equal to
  // pos leaves rp at wp, so the next read fetches on.
  if (whence == SEEK_SET && offset >= chunk_start && offset <= stream->pos) {
    stream->rp = state->buffer + (offset - chunk_start);
    return;
  }
  // Any other seek moves the file and empties the buffer, with rp equal to wp, so the next read
  // refills from the new position.
  stream->pos = seek_in(ctx, state->file, offset, whence);
  stream->rp = state->buffer;
  stream->wp = state->buffer;
}

void drop_chunked(fz_context* ctx, void* state) {
  close_read(static_cast<ChunkedFile*>(state)->file);
  fz_free(ctx, state);
}

}  // namespace

fz_stream* open_chunked(fz_context* ctx, const char* path) {
  const ReadHandle file = open_to_read(ctx, path);
  ChunkedFile* state = nullptr;
  fz_var(state);
  fz_try(ctx) {
    state = fz_malloc_struct(ctx, ChunkedFile);
  }
  fz_catch(ctx) {
    // Until the stream owns the handle, a failed allocation must close it here.
    close_read(file);
    fz_rethrow(ctx);
  }
  state->file = file;
  fz_stream* stream = fz_new_stream(ctx, state, next_chunk, drop_chunked);
  stream->seek = seek_chunk;
  return stream;
}

fz_buffer* read_whole_file(fz_context* ctx, const char* path, std::size_t expected) {
  constexpr std::size_t kLeast = 64 * 1024;
  const ReadHandle file = open_to_read(ctx, path);
  fz_buffer* buffer = nullptr;
  fz_var(buffer);
  fz_try(ctx) {
    // One byte beyond the size expected, so the read that finds the end needs no larger buffer.
    buffer = fz_new_buffer(ctx, std::max(expected + 1, kLeast));
    for (;;) {
      // Before each read, fewer than 64 KiB free doubles the capacity, so a file longer than
      // expected is still read whole. Only a read of 0 bytes ends the loop.
      if (buffer->cap - buffer->len < kLeast) {
        fz_resize_buffer(ctx, buffer, buffer->cap * 2);
      }
      const std::size_t read =
          read_some(ctx, file, buffer->data + buffer->len, buffer->cap - buffer->len, path);
      if (read == 0) {
        break;
      }
      buffer->len += read;
    }
  }
  // The handle is closed on success and failure alike; on failure the partial buffer is dropped
  // too.
  fz_always(ctx) {
    close_read(file);
  }
  fz_catch(ctx) {
    fz_drop_buffer(ctx, buffer);
    fz_rethrow(ctx);
  }
  return buffer;
}

}  // namespace vardelle
