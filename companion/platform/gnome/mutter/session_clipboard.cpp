#include "companion/platform/gnome/mutter/session_clipboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "companion/platform/linux/clipboard_types.h"
#include "companion/platform/wayland/pipe_transfer.h"
#include "companion/platform/wayland/selection_steps.h"

namespace tarnwick::mutter {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kClipboardCallMs = 500;
constexpr std::chrono::milliseconds kBusyPause{20};

// Waits until the descriptor is ready for `events` or the deadline passes;
// false on the deadline.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return false;
  pollfd one{fd, events, 0};
  return ::poll(&one, 1, static_cast<int>(left)) > 0;
}

// Everything the descriptor gives until its end; nothing when it stalls
// past a step bound or the deadline.
std::optional<std::string> readToEnd(int fd, Clock::time_point deadline) {
  std::string data;
  if (!wayland::makeNonBlocking(fd)) return std::nullopt;
  Clock::time_point stepEnd = Clock::now() + kTransferStepBound;
  for (;;) {
    size_t before = data.size();
    wayland::PipeProgress progress = wayland::readAvailable(fd, data);
    if (progress == wayland::PipeProgress::Done) return data;
    if (progress == wayland::PipeProgress::Failed) return std::nullopt;
    if (data.size() != before) stepEnd = Clock::now() + kTransferStepBound;
    if (!waitFor(fd, POLLIN, std::min(stepEnd, deadline))) return std::nullopt;
  }
}

// Writes all the data; false when the reader goes or stalls.
bool writeAll(int fd, const std::string& data) {
  if (!wayland::makeNonBlocking(fd)) return false;
  size_t offset = 0;
  for (;;) {
    size_t before = offset;
    wayland::PipeProgress progress = wayland::writeAvailable(fd, data, offset);
    if (progress != wayland::PipeProgress::More) return progress == wayland::PipeProgress::Done;
    if (offset == before && !waitFor(fd, POLLOUT, Clock::now() + kTransferStepBound)) return false;
  }
}

DBusMessage* sessionCall(const std::string& session, const char* member) {
  return dbus::methodCall(kRemoteDesktopName, session, kRemoteDesktopSession, member);
}

// Mutter's answer to a read while it still finishes the one before.
bool busyReading(const dbus::Reply& reply) {
  const char* error = reply.message() ? dbus_message_get_error_name(reply.message()) : nullptr;
  return error && !std::strcmp(error, DBUS_ERROR_LIMITS_EXCEEDED);
}

}  // namespace

std::optional<std::string> servedBytes(const PasteboardItem& item, const std::string& mime) {
  for (const linux::ServedTarget& target : linux::servedTargets(item)) {
    if (target.target != mime) continue;
    const std::string& data = item.entries[target.entry].second;
    return target.latin1 ? linux::latin1FromUtf8(data) : data;
  }
  return std::nullopt;
}

std::vector<std::string> offeredMimes(const PasteboardItem& item) {
  std::vector<std::string> mimes;
  for (const linux::ServedTarget& target : linux::servedTargets(item)) mimes.push_back(target.target);
  return mimes;
}

void SessionClipboard::reset() {
  enabled_ = false;
  offered_.reset();
  sessionIsOwner_ = false;
  owned_.reset();
}

bool SessionClipboard::enable(const std::string& session) {
  DBusMessage* message = sessionCall(session, "EnableClipboard");
  if (!dbus::appendOptions(message, {})) {
    if (message) dbus_message_unref(message);
    return false;
  }
  enabled_ = thread_.call(message, kClipboardCallMs).ok();
  // Mutter announces a selection that exists before it answers, and
  // nothing when there is none: that announcement, handled after this,
  // overrides the empty list.
  if (enabled_) offered_ = std::vector<std::string>{};
  return enabled_;
}

void SessionClipboard::ownerChanged(const OwnerChange& change) {
  offered_ = change.mimeTypes;
  sessionIsOwner_ = change.sessionIsOwner;
}

void SessionClipboard::transfer(const std::string& session, const std::string& mime, uint32_t serial) {
  std::optional<std::string> data = owned_ ? servedBytes(*owned_, mime) : std::nullopt;
  bool written = false;
  if (data) {
    DBusMessage* message = sessionCall(session, "SelectionWrite");
    if (message) dbus_message_append_args(message, DBUS_TYPE_UINT32, &serial, DBUS_TYPE_INVALID);
    dbus::Reply reply = thread_.call(message, kClipboardCallMs);
    if (std::optional<int> fd = reply.ok() ? dbus::readFd(reply.message()) : std::nullopt) {
      written = writeAll(*fd, *data);
      // Closing the pipe is the end of the data for the reader.
      ::close(*fd);
    }
  }
  DBusMessage* done = sessionCall(session, "SelectionWriteDone");
  dbus_bool_t success = written;
  if (done) dbus_message_append_args(done, DBUS_TYPE_UINT32, &serial, DBUS_TYPE_BOOLEAN, &success, DBUS_TYPE_INVALID);
  thread_.call(done, kClipboardCallMs);
}

SelectionItems SessionClipboard::read(const std::string& session) {
  if (!enabled_ || !offered_) return std::nullopt;
  if (offered_->empty()) return std::vector<PasteboardItem>{};
  // What we serve ourselves needs no transfer (and mutter would ask this
  // very thread for it).
  if (sessionIsOwner_ && owned_) return std::vector<PasteboardItem>{*owned_};
  Clock::time_point deadline = Clock::now() + kSelectionReadBound;
  PasteboardItem item;
  for (const wayland::ReadStep& step : wayland::readSteps(*offered_)) {
    bool stalled = false;
    std::optional<std::string> data = readType(session, step.mime, deadline, stalled);
    // An owner that stops answering leaves the items unknown: better than
    // a snapshot that silently lacks some of them.
    if (stalled) return std::nullopt;
    if (data) item.entries.emplace_back(step.type, std::move(*data));
  }
  return std::vector<PasteboardItem>{std::move(item)};
}

std::optional<std::string> SessionClipboard::readType(const std::string& session, const std::string& mime,
                                                      Clock::time_point deadline, bool& stalled) {
  dbus::Reply reply = readCall(session, mime);
  // Mutter closes a read's pipe before it forgets that read, and refuses
  // the next read (LimitsExceeded) until then: that read is asked again,
  // and an answer that never comes leaves the items unknown.
  while (busyReading(reply)) {
    if (Clock::now() + kBusyPause >= deadline) {
      stalled = true;
      return std::nullopt;
    }
    thread_.pause(kBusyPause);
    reply = readCall(session, mime);
  }
  if (reply.status() == dbus::CallStatus::TimedOut || reply.status() == dbus::CallStatus::Gone) {
    stalled = true;
    return std::nullopt;
  }
  std::optional<int> fd = reply.ok() ? dbus::readFd(reply.message()) : std::nullopt;
  if (!fd) return std::nullopt;  // refused: the type is left out
  std::optional<std::string> data = readToEnd(*fd, deadline);
  ::close(*fd);
  if (!data) stalled = true;
  return data;
}

dbus::Reply SessionClipboard::readCall(const std::string& session, const std::string& mime) {
  DBusMessage* message = sessionCall(session, "SelectionRead");
  const char* name = mime.c_str();
  if (message) dbus_message_append_args(message, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
  return thread_.call(message, kClipboardCallMs);
}

bool SessionClipboard::own(const std::string& session, PasteboardItem item) {
  std::vector<std::string> mimes = offeredMimes(item);
  if (!enabled_ || mimes.empty()) return false;
  DBusMessage* message = sessionCall(session, "SetSelection");
  if (!dbus::appendOptions(message, {dbus::Option::strings("mime-types", mimes)})) {
    if (message) dbus_message_unref(message);
    return false;
  }
  owned_ = std::move(item);
  if (!thread_.call(message, kClipboardCallMs).ok()) {
    owned_.reset();
    return false;
  }
  sessionIsOwner_ = true;
  offered_ = std::move(mimes);
  return true;
}

}  // namespace tarnwick::mutter
