#pragma once
// What a tool call has on the worker's side: the companion, bounded call by
// call and by the tool call's deadline; the last screenshot's geometry, for
// coordinates given in its pixels; and the safety options.

#include <chrono>
#include <optional>
#include <string>

#include "common/json.h"
#include "mcp/call_bounds.h"
#include "mcp/companion_child.h"
#include "mcp/options.h"
#include "mcp/tool_requests.h"

namespace tarnwick::mcp {

using Deadline = std::chrono::steady_clock::time_point;

// A tool call that makes several companion requests ends within this.
inline constexpr auto kToolCallBudget = std::chrono::seconds(30);

// The companion's answer to one request: its result (with a capture's
// base64 cut out beside it), or why there is none.
struct Answer {
  Json result;
  std::string base64;
  std::string error;  // "" on success
  bool ok() const { return error.empty(); }
};

// Where the last screenshot or observe image lies on the screen: a pixel
// (x, y) of it is the point (originX + x * scale, originY + y * scale).
struct View {
  double originX = 0;
  double originY = 0;
  double scale = 1;
};

// The worker's state across tool calls.
class Session {
 public:
  Session(CompanionCommand command, CallBoundRule bounds, Safety safety)
      : companion_(std::move(command)), bounds_(bounds), safety_(std::move(safety)) {}

  // Starts one tool call: its companion requests share the deadline.
  void begin(const CompanionRequest& main);
  // One companion request within its own bound and the call's deadline.
  Answer ask(const CompanionRequest& request);
  // Whether the call's deadline has passed.
  bool late() const { return std::chrono::steady_clock::now() >= deadline_; }

  std::optional<View> view;  // set by screenshot and observe
  const Safety& safety() const { return safety_; }
  CompanionChild& companion() { return companion_; }

 private:
  CompanionChild companion_;
  CallBoundRule bounds_;
  Safety safety_;
  Deadline deadline_{};
  int64_t nextId_ = 1;
};

// The companion's reply line read into an answer.
Answer readAnswer(std::string line, bool image);

}  // namespace tarnwick::mcp
