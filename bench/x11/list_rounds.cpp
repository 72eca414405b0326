#include "list_rounds.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"

namespace tarnwick::bench {
namespace {

constexpr int kFewWindows = 10;
constexpr int kManyWindows = 100;
constexpr size_t kWindowsListCap = 40;  // windows-list names at most this many windows
constexpr int kRounds = 7;
constexpr double kRoundSeconds = 0.4;  // aimed length of one round
constexpr int kMinRequests = 3;
constexpr int kMaxRequests = 500;
constexpr double kTarget = 2.0;
constexpr auto kSettle = std::chrono::milliseconds(300);

// A method under measurement, with what its reply must say about the windows.
struct ListMethod {
  const char* name;
  // Whether the result names the owner's windows as it should; if not, why.
  bool (*check)(const Json& result, pid_t owner, int windows, std::string& problem);
};

bool checkWindowsList(const Json& result, pid_t owner, int windows, std::string& problem) {
  Json listed = result.value("windows", Json::array());
  size_t ours = std::count_if(listed.begin(), listed.end(), [&](const Json& w) { return w.value("pid", 0) == owner; });
  size_t want = std::min<size_t>(static_cast<size_t>(windows), kWindowsListCap);
  bool truncated = result.value("truncated", false);
  bool wantTruncated = static_cast<size_t>(windows) > kWindowsListCap;
  if (ours == want && listed.size() == want && truncated == wantTruncated) return true;
  problem = "listed " + std::to_string(listed.size()) + " windows, " + std::to_string(ours) +
            " of the owner, truncated " + (truncated ? "true" : "false") + "; expected " + std::to_string(want);
  return false;
}

bool checkListWindows(const Json& result, pid_t owner, int windows, std::string& problem) {
  if (!result.is_array()) {
    problem = "no array";
    return false;
  }
  auto ours =
      std::count_if(result.begin(), result.end(), [&](const Json& w) { return w.value("ownerPid", 0) == owner; });
  if (ours == windows) return true;
  problem = "listed " + std::to_string(ours) + " windows of the owner; expected " + std::to_string(windows);
  return false;
}

constexpr ListMethod kMethods[] = {{"windows-list", checkWindowsList}, {"list-windows", checkListWindows}};

std::string request(const char* method) { return std::string("{\"id\":1,\"method\":\"") + method + "\"}"; }

// Checks a reply outside the timing and fails the run when it is wrong: a
// fast wrong answer measures nothing.
void checkReply(CompanionPipe& companion, const ListMethod& method, pid_t owner, int windows) {
  std::optional<Json> reply = parseJson(companion.call(request(method.name)));
  if (!reply || !reply->is_object() || !reply->contains("result")) fail(std::string(method.name) + ": no result");
  std::string problem;
  if (!method.check((*reply)["result"], owner, windows, problem)) {
    fail(std::string(method.name) + " with " + std::to_string(windows) + " windows: " + problem);
  }
}

// How many requests fill about kRoundSeconds, from the time of one.
int requestsPerRound(CompanionPipe& companion, const std::string& line) {
  auto begin = std::chrono::steady_clock::now();
  companion.call(line);
  double once = std::max(secondsSince(begin), 1e-6);
  return std::clamp(static_cast<int>(kRoundSeconds / once), kMinRequests, kMaxRequests);
}

// One method with one number of windows: the seconds per request of each
// round, and how many requests a round makes.
struct Series {
  int requests = 0;
  std::vector<double> rounds;
};

void timeRound(CompanionPipe& companion, const char* method, Series& series) {
  const std::string line = request(method);
  if (series.requests == 0) series.requests = requestsPerRound(companion, line);
  auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < series.requests; ++i) companion.call(line);
  series.rounds.push_back(secondsSince(begin) / series.requests);
}

constexpr int kWindowCounts[] = {kFewWindows, kManyWindows};

}  // namespace

int measureWindowLists(CompanionPipe& companion, pid_t owner, const ShowWindows& show) {
  // series[w][m]: kWindowCounts[w] windows, kMethods[m]. The numbers of
  // windows alternate round by round, so that drift in the machine's load
  // falls on both alike.
  Series series[std::size(kWindowCounts)][std::size(kMethods)];
  for (int round = 0; round < kRounds; ++round) {
    for (size_t w = 0; w < std::size(kWindowCounts); ++w) {
      int windows = kWindowCounts[w];
      if (!show(windows))
        fail("the window manager did not take " + std::to_string(windows) + " windows in time (is one running?)");
      // The window manager is still busy a moment after taking new windows.
      std::this_thread::sleep_for(kSettle);
      for (size_t m = 0; m < std::size(kMethods); ++m) {
        checkReply(companion, kMethods[m], owner, windows);
        // The first round after the windows change ran up to twice as slow
        // as the next ones on sway, however long the settle: it is run and
        // dropped, so that the rounds measure the steady state.
        Series warmUp;
        warmUp.requests = series[w][m].requests;
        timeRound(companion, kMethods[m].name, warmUp);
        if (series[w][m].requests == 0) series[w][m].requests = warmUp.requests;
        timeRound(companion, kMethods[m].name, series[w][m]);
      }
    }
  }
  std::printf("time per request, median of %d rounds; target ratio (%d windows / %d) at most %.1f\n", kRounds,
              kManyWindows, kFewWindows, kTarget);
  bool withinTarget = true;
  for (size_t m = 0; m < std::size(kMethods); ++m) {
    double few = median(series[0][m].rounds);
    double many = median(series[1][m].rounds);
    double ratio = many / few;
    std::printf("%-13s %3d windows %8.2f ms  %3d windows %8.2f ms  ratio %5.2f%s\n", kMethods[m].name, kFewWindows,
                few * 1e3, kManyWindows, many * 1e3, ratio, ratio > kTarget ? "  ABOVE TARGET" : "");
    withinTarget = withinTarget && ratio <= kTarget;
  }
  return withinTarget ? 0 : 1;
}

}  // namespace tarnwick::bench

