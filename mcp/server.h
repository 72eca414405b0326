#pragma once
// The server's two threads: one reads the client's lines and answers what
// needs no companion at once; the other runs tool calls on the companion,
// one at a time, and writes their results unless they were cancelled.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "mcp/audit.h"
#include "mcp/call_bounds.h"
#include "mcp/companion_child.h"
#include "mcp/messages.h"
#include "mcp/session.h"

namespace tarnwick::mcp {

// At most this many tool calls wait behind the one in flight.
inline constexpr size_t kMaxWaitingCalls = 64;

// One MCP session on two file descriptors.
class Server {
 public:
  Server(int in, int out, CompanionCommand command, CallBoundRule bounds = callBound, Safety safety = {})
      : in_(in), out_(out), safety_(safety), audit_(safety.auditPath), session_(std::move(command), bounds, safety) {}

  // Why the server cannot serve (the audit file cannot be opened), or "".
  const std::string& error() const { return audit_.error(); }

  // Serves until the input ends (or the output is gone); the calls already
  // taken are finished first. Returns the exit status.
  int run();

 private:
  void handle(std::string_view line);
  void enqueue(ToolJob job);
  void cancel(const std::string& key);
  void work();
  void write(const std::string& line);

  int in_;
  int out_;
  Safety safety_;
  AuditLog audit_;
  Session session_;  // used by the worker thread only

  std::mutex mutex_;  // guards everything below
  std::condition_variable wake_;
  std::deque<ToolJob> waiting_;
  std::string current_;  // key of the call in flight, "" when none
  bool currentCancelled_ = false;
  bool closing_ = false;
  bool outputGone_ = false;

  std::mutex outputMutex_;  // one line at a time on the output
};

}  // namespace tarnwick::mcp
