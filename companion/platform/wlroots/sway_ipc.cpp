/*
 * Sends one framed message to sway over a Unix socket and waits for the matching answer. exchange
 * sets a deadline and calls attempt, which connects if needed, sends everything and reads header
 * and payload; ask parses the result and run checks each command's success. Closed, unlike Failed,
 * means that the peer hung up before any byte of an answer, and only that outcome on a reused
 * connection is tried again.
 */
#include "companion/platform/wlroots/sway_ipc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tarnwick::wlroots {
namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
// 6 bytes of magic and two 4-byte numbers: 14 bytes.
constexpr size_t kHeaderSize = sizeof kMagic + 2 * sizeof(uint32_t);
// A tree of thousands of windows is a few megabytes; more is not believed.
constexpr uint32_t kLongestAnswer = 64u << 20;
// Set in the type of an event and clear in an answer: 0x80000003 is an event, 4 is a tree.
constexpr uint32_t kEventBit = 0x80000000u;

using Clock = std::chrono::steady_clock;

// Waits until the socket is ready for `events`; false when the time is up.
bool ready(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    auto now = Clock::now();
    if (now >= deadline) return false;
    // Rounded up: 0.4 ms cut down to 0 would make poll return at once and the loop spin until the
    // deadline.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, static_cast<int>(left));
    // A hang-up or socket error also counts as ready; the send or recv that follows reports it.
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

bool hungUp(int error) { return error == EPIPE || error == ECONNRESET || error == ENOTCONN; }

}  // namespace

int connectSwaySocket() {
  const char* path = std::getenv("SWAYSOCK");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The length must stay below the size of sun_path to leave room for the zero that strcpy writes.
  if (!path || !*path || std::strlen(path) >= sizeof address.sun_path) return -1;
  std::strcpy(address.sun_path, path);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // A Unix socket connects at once or not at all (refused, or a full
  // backlog that a blocked sway never drains).
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

SwayIpc::SwayIpc() : SwayIpc(connectSwaySocket) {}

SwayIpc::SwayIpc(Opener opener, std::chrono::milliseconds wait) : opener_(std::move(opener)), wait_(wait) {}

SwayIpc::~SwayIpc() { close(); }

void SwayIpc::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

SwayIpc::Outcome SwayIpc::sendAll(std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE, which ends the process
    // by default; with it the call gives EPIPE.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && hungUp(errno)) return Outcome::Closed;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Outcome::Failed;
    if (!ready(fd_, POLLOUT, deadline)) return Outcome::Failed;
  }
  return Outcome::Answered;
}

SwayIpc::Outcome SwayIpc::readExactly(char* buffer, size_t size, Clock::time_point deadline) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::recv(fd_, buffer + got, size - got, MSG_DONTWAIT);
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    // A hang-up after 5 of 14 bytes is Failed, since part of an answer had come; at 0 bytes it is
    // Closed.
    if (n == 0 || (n < 0 && hungUp(errno))) return got == 0 ? Outcome::Closed : Outcome::Failed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Outcome::Failed;
    if (!ready(fd_, POLLIN, deadline)) return Outcome::Failed;
  }
  return Outcome::Answered;
}

SwayIpc::Outcome SwayIpc::attempt(SwayMessage type, std::string_view payload, Clock::time_point deadline,
                                  std::string& answer) {
  if (fd_ < 0) {
    fd_ = opener_ ? opener_() : -1;
    if (fd_ < 0) return Outcome::Failed;
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  // Both numbers go out in native byte order. GetTree without a payload sends the magic, 0 and 4.
  uint32_t header[2] = {static_cast<uint32_t>(payload.size()), static_cast<uint32_t>(type)};
  std::string message(kMagic, sizeof kMagic);
  message.append(reinterpret_cast<const char*>(header), sizeof header);
  message.append(payload);
  if (Outcome sent = sendAll(message, deadline); sent != Outcome::Answered) return sent;
  for (bool first = true;; first = false) {
    char head[kHeaderSize];
    Outcome read = readExactly(head, sizeof head, deadline);
    // Once an event has been read, a hang-up is Failed, so exchange does not send the message
    // again.
    if (read != Outcome::Answered) return first ? read : Outcome::Failed;
    uint32_t length = 0, answerType = 0;
    std::memcpy(&length, head + sizeof kMagic, sizeof length);
    std::memcpy(&answerType, head + sizeof kMagic + sizeof length, sizeof answerType);
    // Checked before the buffer is sized, so a wrong length cannot ask for gigabytes.
    if (std::memcmp(head, kMagic, sizeof kMagic) != 0 || length > kLongestAnswer) return Outcome::Failed;
    answer.assign(length, '\0');
    if (length > 0 && readExactly(answer.data(), length, deadline) != Outcome::Answered) return Outcome::Failed;
    // Events only come to subscribers; one that does come is passed over.
    if (answerType & kEventBit) continue;
    return answerType == static_cast<uint32_t>(type) ? Outcome::Answered : Outcome::Failed;
  }
}

std::optional<std::string> SwayIpc::exchange(SwayMessage type, std::string_view payload) {
  if (silent_) return std::nullopt;
  auto deadline = Clock::now() + wait_;
  // Noted before attempt opens a connection: a new one that closes at once is not tried again.
  bool reused = fd_ >= 0;
  std::string answer;
  Outcome outcome = attempt(type, payload, deadline, answer);
  if (outcome == Outcome::Closed && reused) {
    // The connection was from before sway restarted (or reloaded): once more
    // on a new one.
    close();
    outcome = attempt(type, payload, deadline, answer);
  }
  if (outcome != Outcome::Answered) {
    // A late answer must not be taken for the next one's.
    close();
    // Set only when the time ran out. A refused connection fails early, and the next exchange may
    // try again.
    silent_ = Clock::now() >= deadline;
    return std::nullopt;
  }
  return answer;
}

std::optional<Json> SwayIpc::ask(SwayMessage type, std::string_view payload) {
  std::optional<std::string> answer = exchange(type, payload);
  if (!answer) return std::nullopt;
  return parseJson(*answer);
}

bool SwayIpc::run(const std::string& commands) {
  std::optional<Json> results = ask(SwayMessage::RunCommand, commands);
  if (!results || !results->is_array() || results->empty()) return false;
  for (const Json& result : *results) {
    // For a non-object, end() only fills the variable; the check below returns before it is used.
    auto success = result.is_object() ? result.find("success") : result.end();
    if (!result.is_object() || success == result.end() || !success->is_boolean() || !success->get<bool>()) return false;
  }
  return true;
}

}  // namespace tarnwick::wlroots
