// The screenshot tool's round trip through tarnwick-mcp, as a ratio to the
// companion's own capture-frame round trip, on the same simulated 1920x1080
// desktop in the same run: rounds interleaved, medians compared. Exits 1
// when the ratio is above 1.15.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mcp/companion_child.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kBudget = 1.15;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Milliseconds for one request line's reply (every line carries id 1);
// exits when there is none or it is not the success expected.
double roundTrip(tarnwick::mcp::CompanionChild& child, const std::string& line, const char* expected) {
  Clock::time_point start = Clock::now();
  tarnwick::mcp::CompanionReply reply = child.call(line, 1, std::chrono::seconds(30));
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!reply.error.empty() || reply.line.find(expected) == std::string::npos) {
    std::fprintf(stderr, "unexpected reply: %s%.200s\n", reply.error.c_str(), reply.line.c_str());
    std::exit(2);
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 40;
  signal(SIGPIPE, SIG_IGN);
  tarnwick::mcp::CompanionChild companion({TARNWICK_SIM_PATH, {BENCH_SCENE}});
  tarnwick::mcp::CompanionChild server({TARNWICK_MCP_PATH, {"--sim", BENCH_SCENE, "--companion", TARNWICK_SIM_PATH}});
  const std::string capture = "{\"id\":1,\"method\":\"capture-frame\"}\n";
  const std::string screenshot =
      "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"screenshot\"}}\n";
  // Both start their processes (and the server its companion) before timing.
  roundTrip(companion, capture, "\"bytesBase64\"");
  roundTrip(server, screenshot, "\"image/png\"");

  std::vector<double> direct, viaMcp;
  for (int i = 0; i < rounds; ++i) {
    direct.push_back(roundTrip(companion, capture, "\"bytesBase64\""));
    viaMcp.push_back(roundTrip(server, screenshot, "\"image/png\""));
  }
  double ratio = median(viaMcp) / median(direct);
  std::printf("capture-frame (companion)   median %.2f ms\n", median(direct));
  std::printf("screenshot (tarnwick-mcp)   median %.2f ms\n", median(viaMcp));
  std::printf("ratio %.3f (budget %.2f) over %d interleaved rounds, 1920x1080 desktop\n", ratio, kBudget, rounds);
  return ratio <= kBudget ? 0 : 1;
}
