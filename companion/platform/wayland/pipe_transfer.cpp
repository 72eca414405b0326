/*
 * Moves bytes between memory and a non-blocking descriptor in bounded pieces, and reports whether
 * to call again, stop or give up. Progress lives with the caller, as the string's length when
 * reading and as the offset when writing.
 */
#include "companion/platform/wayland/pipe_transfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tarnwick::wayland {
namespace {

// One call moves at most this much, so that one fast peer cannot keep the
// clipboard thread from its other work.
constexpr size_t kPieceBytes = 256 * 1024;
// Sixteen pieces of 256 KiB limit a call to 4 MiB.
constexpr int kPiecesPerCall = 16;

}  // namespace

PipeProgress readAvailable(int fd, std::string& into) {
  for (int piece = 0; piece < kPiecesPerCall; ++piece) {
    size_t had = into.size();
    into.resize(had + kPieceBytes);
    ssize_t n = ::read(fd, into.data() + had, kPieceBytes);
    // Cuts off the unfilled tail; after an error the string is back at its former length.
    into.resize(had + std::max<ssize_t>(n, 0));
    if (n > 0) continue;
    if (n == 0) return PipeProgress::Done;
    // An interrupted call uses up one of the sixteen pieces, so the loop stays bounded.
    if (errno == EINTR) continue;
    return errno == EAGAIN ? PipeProgress::More : PipeProgress::Failed;
  }
  return PipeProgress::More;
}

PipeProgress writeAvailable(int fd, std::string_view data, size_t& offset) {
  for (int piece = 0; piece < kPiecesPerCall && offset < data.size(); ++piece) {
    ssize_t n = ::write(fd, data.data() + offset, std::min(kPieceBytes, data.size() - offset));
    if (n > 0) {
      offset += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN ? PipeProgress::More : PipeProgress::Failed;
  }
  // Empty data skips the loop and is done at once.
  return offset == data.size() ? PipeProgress::Done : PipeProgress::More;
}

bool makeNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace tarnwick::wayland
