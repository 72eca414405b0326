// Screen capture through the built companion against scrot writing the same
// pixels to a PNG file, both measured in the same run: the whole screen
// ("capture-frame" against `scrot --pointer`) and the front application's
// window ("capture-window" against `scrot --focused --border`, the window
// with its frame, as the companion captures it). Prints the median time of
// several interleaved rounds of each and the ratios of times and of PNG sizes
// (targets: the companion at least 5 times faster, its PNG at most 1.1 times
// the size of scrot's).
// Run it in a private desktop with an application on the screen:
//   scripts/desktop run --app gtk3-widget-factory -- build-bench/bench/bench_x11_capture

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/x11/companion_pipe.h"
#include "common/json.h"

extern char** environ;

namespace tarnwick::bench {
namespace {

constexpr int kRounds = 11;
constexpr int kCapturesPerRound = 5;
constexpr double kSpeedTarget = 5.0;
constexpr double kSizeTarget = 1.1;

// One kind of capture, done by both sides.
struct Contest {
  const char* name;
  std::string request;             // the companion's request line
  std::vector<std::string> scrot;  // scrot's options, before the file name
  std::vector<double> ours, theirs;
  size_t ourBytes = 0;
};

// Checks a reply outside the timing: a fast wrong answer measures nothing.
// The PNG's size in bytes.
size_t checkImage(const std::string& line) {
  std::optional<Json> reply = parseJson(line);
  if (!reply || !reply->is_object() || !reply->contains("result")) fail("capture: " + line.substr(0, 200));
  const Json& result = (*reply)["result"];
  std::string png = result.value("bytesBase64", "");
  if (result.value("format", "") != "png" || result.value("width", 0) <= 0 || result.value("height", 0) <= 0 ||
      png.size() < 1000)
    fail("capture gave no image: " + line.substr(0, 200));
  size_t padding = png.ends_with("==") ? 2 : png.ends_with("=") ? 1 : 0;
  return png.size() / 4 * 3 - padding;
}

// The pid of the frontmost application, as the companion sees it.
int64_t frontmostPid(CompanionPipe& companion) {
  std::optional<Json> reply = parseJson(companion.call(R"({"id":1,"method":"frontmost-app"})"));
  if (!reply || !(*reply)["result"].is_object() || !(*reply)["result"]["pid"].is_number_integer())
    fail("no frontmost application to capture a window of");
  return (*reply)["result"]["pid"].get<int64_t>();
}

// Seconds per reply, over one round.
double companionRound(CompanionPipe& companion, const std::string& request) {
  auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < kCapturesPerRound; ++i) companion.call(request);
  return secondsSince(begin) / kCapturesPerRound;
}

// Runs scrot once, writing to `file`; fails the run unless it exits 0 and
// leaves a PNG.
void runScrot(const std::vector<std::string>& options, const std::string& file) {
  std::filesystem::remove(file);
  std::vector<std::string> args = {"scrot", "--overwrite"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(file);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int spawned = ::posix_spawnp(&pid, "scrot", nullptr, nullptr, argv.data(), environ);
  if (spawned != 0) fail(std::string("scrot: ") + std::strerror(spawned) + " (scripts/install-deps installs it)");
  registerChild(pid);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  forgetChild(pid);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("scrot did not exit with status 0");
  std::error_code error;
  if (std::filesystem::file_size(file, error) < 1000 || error) fail("scrot wrote no image to " + file);
}

// Seconds per scrot run, over one round.
double scrotRound(const std::vector<std::string>& options, const std::string& file) {
  auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < kCapturesPerRound; ++i) runScrot(options, file);
  return secondsSince(begin) / kCapturesPerRound;
}

// Prints one contest's figures; whether both targets are met.
bool report(const Contest& contest, size_t scrotBytes) {
  double ours = median(contest.ours), theirs = median(contest.theirs);
  double speed = theirs / ours;
  double size = static_cast<double>(contest.ourBytes) / static_cast<double>(scrotBytes);
  bool met = speed >= kSpeedTarget && size <= kSizeTarget;
  std::printf("%s\n", contest.name);
  std::printf("  companion reply   %8.2f ms  PNG %7zu bytes\n", ours * 1e3, contest.ourBytes);
  std::printf("  scrot to a file   %8.2f ms  PNG %7zu bytes\n", theirs * 1e3, scrotBytes);
  std::printf("  %.1fx faster, %.3fx the size%s\n", speed, size, met ? "" : "  BELOW TARGET");
  return met;
}

}  // namespace
}  // namespace tarnwick::bench

int main(int, char** argv) {
  using namespace tarnwick::bench;
  requireDisplay(argv[0]);
  ::signal(SIGPIPE, SIG_IGN);
  char dir[] = "/tmp/tarnwick-bench-capture-XXXXXX";
  if (!::mkdtemp(dir)) fail(std::string("mkdtemp: ") + std::strerror(errno));
  const std::string file = std::string(dir) + "/capture.png";

  CompanionPipe companion(TARNWICK_COMPANION_PATH);
  int64_t pid = frontmostPid(companion);
  Contest contests[] = {
      {"whole screen (capture-frame, scrot --pointer)", R"({"id":1,"method":"capture-frame"})", {"--pointer"}, {}, {}},
      {"front window (capture-window, scrot --focused --border)",
       R"({"id":1,"method":"capture-window","params":{"pid":)" + std::to_string(pid) + "}}",
       {"--focused", "--border"},
       {},
       {}},
  };
  // The first capture sets up what later ones keep; scrot's first run warms
  // the file cache. Neither counts.
  for (Contest& contest : contests) {
    contest.ourBytes = checkImage(companion.call(contest.request));
    runScrot(contest.scrot, file);
  }
  // The sides alternate round by round, so that drift in the machine's load
  // falls on both alike.
  for (int round = 0; round < kRounds; ++round) {
    for (Contest& contest : contests) {
      contest.ours.push_back(companionRound(companion, contest.request));
      checkImage(companion.call(contest.request));
      contest.theirs.push_back(scrotRound(contest.scrot, file));
    }
  }
  std::vector<size_t> scrotBytes;
  for (Contest& contest : contests) {
    runScrot(contest.scrot, file);
    scrotBytes.push_back(std::filesystem::file_size(file));
  }
  if (int status = companion.finish(); status != 0) fail("the companion exited with status " + std::to_string(status));
  std::filesystem::remove_all(dir);

  std::printf("median of %d interleaved rounds of %d captures each; targets: at least %.0fx faster, at most %.1fx "
              "the size\n",
              kRounds, kCapturesPerRound, kSpeedTarget, kSizeTarget);
  bool met = true;
  for (size_t i = 0; i < std::size(contests); ++i) met = report(contests[i], scrotBytes[i]) && met;
  return met ? 0 : 1;
}
