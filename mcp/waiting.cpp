#include "mcp/waiting.h"

#include <thread>

#include "mcp/screen_views.h"
#include "mcp/tool_results.h"
#include "mcp/tool_runs.h"

namespace tarnwick::mcp {
namespace {

using SteadyClock = std::chrono::steady_clock;

int64_t millisecondsSince(SteadyClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

// Search results that waiting longer cannot change.
bool hopeless(const Json& result) {
  std::string reason = result.value("reason", "");
  return reason == "permission_denied" || reason == "bad_params";
}

}  // namespace

CallResult settledResult(Session& session, const std::string& tool, const Json& actionResult) {
  const CompanionRequest capture{"capture-frame", Json::object()};
  std::string done = tool + " done: " + actionResult.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  auto until = SteadyClock::now() + kSettleTime;
  Answer last = session.ask(capture);
  int captures = 1;
  bool settled = false;
  while (last.ok() && SteadyClock::now() < until && !session.late()) {
    std::this_thread::sleep_for(kSettlePause);
    Answer next = session.ask(capture);
    ++captures;
    settled = next.ok() && next.base64 == last.base64;
    last = std::move(next);
    if (settled) break;
  }
  if (!last.ok()) return errorResult(done + "but the screen could not be captured afterwards: " + last.error);
  std::string how = settled ? "The screen settled (" + std::to_string(captures) + " captures).\n"
                            : "The screen was still changing after " + std::to_string(captures) + " captures; this is the last.\n";
  Json extra = actionResult.is_object() ? actionResult : Json{{"result", actionResult}};
  extra["settled"] = settled;
  return observeResult(session, last, kDefaultObserveElements, done + how, extra);
}

CallResult runWaitFor(Session& session, const ToolJob& job) {
  auto start = SteadyClock::now();
  auto deadline = start + std::chrono::milliseconds(integerOr(job.arguments, "timeoutMs", 5000));
  std::string text = job.request.params.value("text", "");
  while (true) {
    Answer search = session.ask(job.request);
    if (!search.ok()) return errorResult(search.error);
    if (search.result.value("found", false)) {
      Json out = {{"found", true}, {"waitedMs", millisecondsSince(start)}};
      if (search.result.contains("role")) out["role"] = search.result["role"];
      return textResult("found a " + search.result.value("role", "control") + " with \"" + text + "\" after " +
                            std::to_string(out["waitedMs"].get<int64_t>()) + " ms",
                        out);
    }
    if (hopeless(search.result)) return errorResult("cannot search the controls: " + search.result.dump());
    auto now = SteadyClock::now();
    if (now >= deadline) break;
    // Past the deadline only by the pause, and never short of it.
    std::this_thread::sleep_for(std::min<SteadyClock::duration>(kWaitForPause, deadline - now));
    if (session.late()) return errorResult("wait_for ran out of its time");
  }
  Json out = {{"found", false}, {"waitedMs", millisecondsSince(start)}};
  return textResult("no control with \"" + text + "\" appeared within " + std::to_string(out["waitedMs"].get<int64_t>()) + " ms", out);
}

}  // namespace tarnwick::mcp
