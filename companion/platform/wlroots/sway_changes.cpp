#include "companion/platform/wlroots/sway_changes.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tarnwick::wlroots {
namespace {

// Every event that can change a view's place, title, focus or visibility (sway
// 1.7 has no output events; an output that comes or goes moves workspaces).
constexpr const char* kEvents = R"(["window","workspace"])";

}  // namespace

SwayChanges::~SwayChanges() { close(); }

void SwayChanges::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void SwayChanges::subscribe() {
  SwayIpc ipc(opener_, wait_);
  std::optional<Json> answer = ipc.ask(SwayMessage::Subscribe, kEvents);
  if (!answer || !answer->is_object() || answer->value("success", false) != true) return;
  fd_ = ipc.release();
}

SwayChange SwayChanges::sincePreviousLook() {
  if (fd_ < 0) {
    subscribe();
    return SwayChange::Unknown;
  }
  // The events themselves do not matter, only that one came.
  bool came = false;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      came = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // sway went away (or restarted): nothing is known until a new subscription.
    close();
    return SwayChange::Unknown;
  }
  return came ? SwayChange::Changed : SwayChange::Quiet;
}

}  // namespace tarnwick::wlroots
