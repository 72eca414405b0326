// tarnwick-mcp's screenshot and observe on the simulated 2880x1800 desktop,
// in the same run, rounds interleaved, medians compared:
//   the screenshot round trip against the companion's own capture-frame
//   round trip plus the scaling down done here (budget 1.15), and
//   observe against screenshot (budget 1.5).
// Exits 1 when a ratio is over its budget.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mcp/companion_child.h"
#include "mcp/screen_views.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kScreenshotBudget = 1.15;
constexpr double kObserveBudget = 1.5;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// The reply line to one request line (every line carries id 1); exits when
// there is none or it is not the success expected.
std::string roundTrip(tarnwick::mcp::CompanionChild& child, const std::string& line, const char* expected) {
  tarnwick::mcp::CompanionReply reply = child.call(line, 1, std::chrono::seconds(30));
  if (!reply.error.empty() || reply.line.find(expected) == std::string::npos) {
    std::fprintf(stderr, "unexpected reply: %s%.300s\n", reply.error.c_str(), reply.line.c_str());
    std::exit(2);
  }
  return reply.line;
}

std::string toolCall(const char* name) {
  return std::string("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"") + name + "\"}}\n";
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
  signal(SIGPIPE, SIG_IGN);
  tarnwick::mcp::CompanionChild companion({TARNWICK_SIM_PATH, {BENCH_SCENE}});
  tarnwick::mcp::CompanionChild server({TARNWICK_MCP_PATH, {"--sim", BENCH_SCENE, "--companion", TARNWICK_SIM_PATH}});
  const std::string capture = "{\"id\":1,\"method\":\"capture-frame\"}\n";
  // Both start their processes (and the server its companion) before timing.
  roundTrip(companion, capture, "\"bytesBase64\"");
  roundTrip(server, toolCall("screenshot"), "\"image/png\"");

  std::vector<double> direct, screenshot, observe;
  for (int i = 0; i < rounds; ++i) {
    Clock::time_point start = Clock::now();
    tarnwick::mcp::Answer answer = tarnwick::mcp::readAnswer(roundTrip(companion, capture, "\"bytesBase64\""), true);
    std::string error;
    if (!tarnwick::mcp::prepareShot(answer, {}, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    direct.push_back(since(start));
    start = Clock::now();
    roundTrip(server, toolCall("screenshot"), "\"image/png\"");
    screenshot.push_back(since(start));
    start = Clock::now();
    roundTrip(server, toolCall("observe"), "\"elements\"");
    observe.push_back(since(start));
  }
  double shotRatio = median(screenshot) / median(direct);
  double observeRatio = median(observe) / median(screenshot);
  std::printf("capture-frame + scaling down   median %.2f ms\n", median(direct));
  std::printf("screenshot (tarnwick-mcp)      median %.2f ms\n", median(screenshot));
  std::printf("observe (tarnwick-mcp)         median %.2f ms\n", median(observe));
  std::printf("screenshot / (capture-frame + scaling) %.3f (budget %.2f)\n", shotRatio, kScreenshotBudget);
  std::printf("observe / screenshot                   %.3f (budget %.2f)\n", observeRatio, kObserveBudget);
  std::printf("over %d interleaved rounds, 2880x1800 desktop\n", rounds);
  return shotRatio <= kScreenshotBudget && observeRatio <= kObserveBudget ? 0 : 1;
}
