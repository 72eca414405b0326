#pragma once
// A client of sway's IPC socket ($SWAYSOCK): one message out, its answer
// back, with a bounded wait on every exchange.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

namespace tarnwick::wlroots {

// The message types the companion sends.
enum class SwayMessage : uint32_t {
  RunCommand = 0,
  GetWorkspaces = 1,
  Subscribe = 2,
  GetOutputs = 3,
  GetTree = 4,
  GetVersion = 7,
  GetInputs = 100,
};

// How long one exchange may take before the companion gives up on it.
inline constexpr std::chrono::milliseconds kSwayAnswerWait{2000};

// The connection to sway, opened on first use and again after any failure:
// a socket that stops answering costs one bounded wait per request (it is
// not asked again until the request is done), and a restarted sway is
// reached again at the next exchange. Used from one thread.
class SwayIpc {
 public:
  // Makes a connected socket, or -1 when there is nothing to connect to.
  using Opener = std::function<int()>;

  // The socket named by SWAYSOCK; every exchange answers nothing when it is
  // unset or nobody listens there.
  SwayIpc();
  explicit SwayIpc(Opener opener, std::chrono::milliseconds wait = kSwayAnswerWait);
  ~SwayIpc();
  SwayIpc(const SwayIpc&) = delete;
  SwayIpc& operator=(const SwayIpc&) = delete;

  // The payload of sway's answer; nothing when there was no answer in time
  // or the connection failed.
  std::optional<std::string> exchange(SwayMessage type, std::string_view payload = {});
  // The answer as JSON; nothing also when it does not parse.
  std::optional<Json> ask(SwayMessage type, std::string_view payload = {});
  // Runs a command list; whether sway ran every command in it.
  bool run(const std::string& commands);
  // After every request: a sway that did not answer in time is asked again.
  void requestDone() { silent_ = false; }
  // Hands the connection over (to read a subscription's events from it);
  // -1 when there is none.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  // What became of one attempt at an exchange.
  enum class Outcome { Answered, Closed, Failed };
  Outcome attempt(SwayMessage type, std::string_view payload, std::chrono::steady_clock::time_point deadline,
                  std::string& answer);
  Outcome sendAll(std::string_view bytes, std::chrono::steady_clock::time_point deadline);
  // Reads exactly size bytes; Closed when the peer hung up before the first.
  Outcome readExactly(char* buffer, size_t size, std::chrono::steady_clock::time_point deadline);
  void close();

  Opener opener_;
  std::chrono::milliseconds wait_;
  int fd_ = -1;
  bool silent_ = false;  // an exchange of this request ran out of time
};

// The socket named by SWAYSOCK, connected; -1 when unset or dead.
int connectSwaySocket();

}  // namespace tarnwick::wlroots
