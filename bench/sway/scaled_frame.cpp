// "capture-frame" of one output at scale 2 (its pixels averaged down to its
// size in points) against the same output at scale 1, through the built
// companion, the two alternating round by round in the same run: the median
// of several rounds each and their ratio (target: scale 2 at most 1.5 times
// the time of scale 1). Run it in a private sway desktop with something on
// the screen:
//   scripts/desktop run --sway --app gtk3-widget-factory -- build-bench/bench/bench_sway_scaled_frame

#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/sway/run_tool.h"
#include "bench/x11/checked_requests.h"
#include "bench/x11/companion_pipe.h"
#include "common/base64.h"
#include "common/json.h"

namespace tarnwick::bench {
namespace {

constexpr int kRounds = 9;
constexpr int kCapturesPerRound = 3;
constexpr double kMostRatio = 1.5;
const std::string kRequest = R"({"id":1,"method":"capture-frame"})";

// The width of the reply's PNG, from its header (bytes 16 to 19).
uint32_t pngWidth(const std::string& line) {
  Json reply = Json::parse(line, nullptr, false);
  std::string text = reply.is_object() ? reply["result"].value("bytesBase64", "") : "";
  std::optional<std::string> head = base64DecodeStrict(text.substr(0, 32));
  if (!head || head->size() < 24) fail("the reply holds no PNG: " + line.substr(0, 200));
  auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>((*head)[i])); };
  return byte(16) << 24 | byte(17) << 16 | byte(18) << 8 | byte(19);
}

// Sets the output's scale and waits until the companion's frame has the
// width that scale gives (the change reaches it as the compositor's events).
void scaleTo(CompanionPipe& companion, int scale) {
  if (!runTool({"swaymsg", "output HEADLESS-1 scale " + std::to_string(scale)})) fail("swaymsg did not set the scale");
  for (int tries = 0; tries < 200; ++tries) {
    if (pngWidth(companion.call(kRequest)) == 1920u / scale) return;
  }
  fail("the frame never took the width of scale " + std::to_string(scale));
}

}  // namespace
}  // namespace tarnwick::bench

int main(int, char** argv) {
  using namespace tarnwick::bench;
  requireDisplay(argv[0], "WAYLAND_DISPLAY");
  ::signal(SIGPIPE, SIG_IGN);
  CompanionPipe companion(TARNWICK_COMPANION_PATH);
  std::vector<double> one, two;
  for (int round = 0; round < kRounds; ++round) {
    scaleTo(companion, 1);
    checkFrame(companion.call(kRequest));
    one.push_back(timeRepeated(companion, kRequest, kCapturesPerRound));
    scaleTo(companion, 2);
    checkFrame(companion.call(kRequest));
    two.push_back(timeRepeated(companion, kRequest, kCapturesPerRound));
  }
  scaleTo(companion, 1);
  if (int status = companion.finish(); status != 0) fail("the companion exited with status " + std::to_string(status));
  double a = median(one), b = median(two), ratio = b / a;
  std::printf("capture-frame of a 1920x1080 output, median of %d rounds of %d; target: scale 2 at most %.1fx\n",
              kRounds, kCapturesPerRound, kMostRatio);
  std::printf("scale 1 (1920x1080 image)   %8.2f ms\n", a * 1e3);
  std::printf("scale 2 (960x540 image)     %8.2f ms\n", b * 1e3);
  std::printf("time ratio %.2fx%s\n", ratio, ratio > kMostRatio ? "  ABOVE TARGET" : "");
  return ratio <= kMostRatio ? 0 : 1;
}
