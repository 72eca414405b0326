#include "companion/capture/capture.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "companion/core/dispatcher.h"
#include "companion/method_table.h"
#include "companion/platform/diagnostics.h"
#include "companion/platform/sim/sim_desktop.h"
#include "companion/platform/sim/sim_pixels.h"
#include "companion/testing/captured_wire.h"
#include "companion/testing/png_decode.h"

namespace tarnwick {
namespace {

using testing::decodeImageResult;

// The two failure messages must equal those of the method rows byte for byte, the escaped dash
// included.
const char* const kFrameFailed =
    "CGWindowListCreateImage returned nil \xE2\x80\x94 Screen Recording permission may be denied";
const char* const kWindowFailed = "no capturable on-screen window for the app";

// A desktop and a wire, with the companion's diagnostics going to the wire.
class CaptureTest : public ::testing::Test {
 protected:
  void TearDown() override { setDiagnosticFd(STDERR_FILENO); }

  void load(const Json& scene) {
    std::string error;
    desktop_ = sim::SimDesktop::load(scene, TARNWICK_TEST_DATA_DIR, error);
    ASSERT_TRUE(desktop_) << error;
    wire_ = std::make_unique<testing::CapturedWire>();
    setDiagnosticFd(wire_->err.fd());
  }

  // The reply's result, or the whole reply when it is an error.
  Json call(const std::string& method, const Json& params = nullptr) {
    Platform platform = desktop_->platform();
    size_t before = wire_->out.lines().size();
    dispatch(companionMethodTable(), platform, wire_->wire, 1, method, params.is_null() ? nullptr : &params);
    std::vector<std::string> lines = wire_->out.lines();
    EXPECT_EQ(lines.size(), before + 1);
    Json reply = Json::parse(lines.back());
    return reply.value("ok", false) ? reply["result"] : reply;
  }

  std::vector<Json> logOf(const std::string& type) const {
    std::vector<Json> out;
    for (const Json& entry : desktop_->log()) {
      if (entry["type"] == type) out.push_back(entry);
    }
    return out;
  }

  std::string diagnostics() const { return wire_->err.contents(); }

  std::unique_ptr<sim::SimDesktop> desktop_;
  std::unique_ptr<testing::CapturedWire> wire_;
};

// An entry in the form of the system's window list; bounds are given as x, y, width, height, and
// the layer is the ordinary one unless stated.
Json window(int64_t number, int pid, Json bounds, int layer = 0) {
  return {{"kCGWindowNumber", number},
          {"kCGWindowOwnerPID", pid},
          {"kCGWindowLayer", layer},
          {"kCGWindowBounds", {{"X", bounds[0]}, {"Y", bounds[1]}, {"Width", bounds[2]}, {"Height", bounds[3]}}}};
}

// The pixels that the simulator makes up for a given size when the scene describes none, to
// compare captures with. The result is dereferenced unchecked, so the size must be one it accepts.
Image pattern(int width, int height) {
  std::string error;
  return *sim::makePixels(Json(), width, height, "", error);
}

// The second display differs in size and color, so taking the wrong one would show. The unknown
// parameter must make no difference.
TEST_F(CaptureTest, FrameTakesTheFirstDisplayWithTheCursor) {
  load({{"wallClockMs", 1700000000123},
        {"displays",
         {{{"id", 5}, {"width", 64}, {"height", 40}}, {{"id", 6}, {"width", 32}, {"height", 16}, {"pixels", {{"fill", {9, 9, 9, 255}}}}}}}});
  Json result = call("capture-frame", {{"ignored", true}});
  EXPECT_EQ(result["format"], "png");
  EXPECT_EQ(result["width"], 64);
  EXPECT_EQ(result["height"], 40);
  EXPECT_EQ(result["at"], 1700000000123);
  std::optional<Image> image = decodeImageResult(result);
  ASSERT_TRUE(image);
  // Compared inside EXPECT_TRUE, so a mismatch does not print the whole pixel buffer.
  EXPECT_TRUE(image->rgba == pattern(64, 40).rgba);
  std::vector<Json> captures = logOf("capture");
  ASSERT_EQ(captures.size(), 1u);
  EXPECT_EQ(captures[0]["display"], 5);
  EXPECT_EQ(captures[0]["width"], 64);
  EXPECT_EQ(captures[0]["height"], 40);
  EXPECT_EQ(captures[0]["showsCursor"], true);
  EXPECT_EQ(diagnostics(), "");
}

// Takes an image from a file through capture, encoding and decoding, and expects the same bytes as
// reading that file directly.
TEST_F(CaptureTest, FrameOfTheDesktopFixtureKeepsEveryPixel) {
  load({{"displays", {{{"id", 1}, {"width", 1920}, {"height", 1080}, {"pixels", {{"png", "desktop-1920x1080.png"}}}}}}});
  Platform platform = desktop_->platform();
  std::optional<Json> result = captureFrame(platform);
  ASSERT_TRUE(result);
  std::optional<Image> image = decodeImageResult(*result);
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->rgba == sim::readPng(TARNWICK_TEST_DATA_DIR "/desktop-1920x1080.png")->rgba);
}

// The reply is the same whatever went wrong; only the diagnostics tell the cases apart. Having no
// display is not an error of the service, so it logs nothing.
TEST_F(CaptureTest, FrameFailuresAndTheirDiagnostics) {
  struct Case {
    const char* name;
    Json scene;
    const char* diagnostic;
  };
  const Json display = {{{"id", 1}, {"width", 8}, {"height", 8}}};
  const Case cases[] = {
      {"no display", Json::object(), ""},
      {"content error", {{"displays", display}, {"captureErrors", {{"content", "The user declined TCCs"}}}},
       "[tarnwick-companion] captureFrameSCKit failed: The user declined TCCs\n"},
      {"image error", {{"displays", display}, {"captureErrors", {{"image", "Stream stopped"}}}},
       "[tarnwick-companion] captureFrameSCKit failed: Stream stopped\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(c.scene);
    Json reply = call("capture-frame");
    EXPECT_EQ(reply["error"]["code"], "capture-failed");
    EXPECT_EQ(reply["error"]["message"], kFrameFailed);
    EXPECT_EQ(diagnostics(), c.diagnostic);
  }
}

// The window is in both lists and is large enough, so the second request gets as far as waiting
// for the capture instead of being refused earlier.
TEST_F(CaptureTest, ServicesThatNeverAnswerGiveUpAfterTenSeconds) {
  load({{"displays", {{{"id", 1}, {"width", 8}, {"height", 8}}}},
        {"applications", {{{"pid", 300}}}},
        {"windows", {window(10, 300, {0, 0, 100, 100})}},
        {"shareableWindows", {{{"windowId", 10}, {"frame", {0, 0, 100, 100}}}}},
        {"captureNeverAnswers", true}});
  EXPECT_EQ(call("capture-frame")["error"]["message"], kFrameFailed);
  EXPECT_EQ(call("capture-window", {{"pid", 300}})["error"]["message"], kWindowFailed);
  std::vector<Json> waits = logOf("wait-signal");
  ASSERT_EQ(waits.size(), 2u);
  for (const Json& wait : waits) {
    EXPECT_EQ(wait["seconds"], 10.0);
    EXPECT_EQ(wait["signalled"], false);
  }
  // The waits run on the simulated clock: two of 10 s make 20,000,000 microseconds. Giving up is
  // not logged.
  EXPECT_EQ(desktop_->nowMicros(), 20'000'000);
  EXPECT_EQ(diagnostics(), "");
}

// Windows are listed front to back, and 1 to 4 each fail one test, so 5 is taken. Window 6 would
// qualify too but lies behind it. The pid is given as a string and ignored, so the processes 300
// and 301 both come from the bundle identifier.
TEST_F(CaptureTest, WindowOfTheFrontmostQualifyingWindow) {
  load({{"applications", {{{"pid", 300}, {"bundleId", "org.example.Editor"}}, {{"pid", 301}, {"bundleId", "org.example.Editor"}}, {{"pid", 400}}}},
        {"windows",
         {window(1, 400, {0, 0, 500, 500}),        // another application
          window(2, 300, {0, 0, 39, 300}),         // too narrow
          window(3, 301, {0, 0, 300, 39}),         // too low
          window(4, 300, {0, 0, 300, 300}, 25),    // not on the ordinary layer
          window(5, 301, {10.5, 20, 60, 40}),      // the one
          window(6, 300, {0, 0, 200, 150})}},
        {"shareableWindows",
         {{{"windowId", 5}, {"frame", {10.5, 20, 60, 40}}, {"pointPixelScale", 2}},
          {{"windowId", 6}, {"frame", {0, 0, 200, 150}}}}}});
  Json result = call("capture-window", {{"bundleId", "org.example.Editor"}, {"pid", "300"}});
  EXPECT_EQ(result["windowId"], 5);
  EXPECT_EQ(result["bounds"], Json({{"x", 10.5}, {"y", 20.0}, {"width", 60.0}, {"height", 40.0}}));
  // JSON numbers compare equal across types, 20 with 20.0, so the comparison above would not
  // notice an integer here.
  EXPECT_TRUE(result["bounds"]["y"].is_number_float());
  // 60 by 40 points at a scale of 2.
  EXPECT_EQ(result["width"], 120);
  EXPECT_EQ(result["height"], 80);
  std::optional<Image> image = decodeImageResult(result);
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->rgba == pattern(120, 80).rgba);
  std::vector<Json> captures = logOf("capture");
  ASSERT_EQ(captures.size(), 1u);
  EXPECT_EQ(captures[0]["window"], 5);
  EXPECT_EQ(captures[0]["showsCursor"], false);

  // Either the pid or the bundle identifier makes a window a candidate.
  EXPECT_EQ(call("capture-window", {{"pid", 300}})["windowId"], 6);
  // 300.0 is accepted as an integer, and a bundleId that is no string is ignored.
  EXPECT_EQ(call("capture-window", {{"pid", 300.0}, {"bundleId", 7}})["windowId"], 6);
}

// Two sources are at work: the 100 by 100 bounds of the window list pass the 40-point minimum,
// while the shareable frame sets the image size. Its 0.3 points become 0.6 and then 1 pixel, its
// 50.9 become 101.8 and then 101.
TEST_F(CaptureTest, WindowConfigurationSizeIsScaledTruncatedAndAtLeastOne) {
  load({{"windows", {window(7, 300, {0, 0, 100, 100})}},
        {"shareableWindows", {{{"windowId", 7}, {"frame", {0, 0, 0.3, 50.9}}, {"pointPixelScale", 2}}}}});
  Json result = call("capture-window", {{"pid", 300}});
  EXPECT_EQ(result["width"], 1);
  EXPECT_EQ(result["height"], 101);
  EXPECT_EQ(logOf("capture").at(0)["width"], 1);
}

// Window 8 belongs to pid 5, the number that would remain if 2^32 + 5 were cut to 32 bits; the
// request must fail instead of capturing it.
TEST_F(CaptureTest, WindowRefusals) {
  load({{"applications", {{{"pid", 300}, {"bundleId", "org.example.Editor"}}}},
        {"windows", {window(7, 300, {0, 0, 100, 100}), window(8, 5, {0, 0, 100, 100})}},
        {"shareableWindows", Json::array()}});
  struct Case {
    Json params;
    const char* code;
    const char* message;
  };
  const char* needs = "capture-window requires 'bundleId' or 'pid'";
  const Case cases[] = {
      {nullptr, "bad-params", needs},
      {{{"bundleId", 5}, {"pid", 2.5}}, "bad-params", needs},
      {{{"pid", 0}}, "capture-failed", kWindowFailed},
      {{{"pid", -300}}, "capture-failed", kWindowFailed},
      {{{"pid", int64_t{1} << 32 | 5}}, "capture-failed", kWindowFailed},  // not cut down to pid 5
      {{{"bundleId", "org.example.Missing"}}, "capture-failed", kWindowFailed},
      {{{"bundleId", ""}}, "capture-failed", kWindowFailed},
      {{{"pid", 300}}, "capture-failed", kWindowFailed},  // listed, but not shareable
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    Json reply = call("capture-window", c.params);
    EXPECT_EQ(reply["error"]["code"], c.code);
    EXPECT_EQ(reply["error"]["message"], c.message);
  }
  // Of these requests only the last, with pid 300, finds a window and asks for the shareable
  // content. That content lists no window, so an image is never requested.
  EXPECT_EQ(desktop_->calls().count("captureImage"), 0u);
  EXPECT_EQ(desktop_->calls().at("getShareableContent"), 1u);
  EXPECT_EQ(diagnostics(), "");
}

// A failure in either step gives the same reply and the same log line. The scene has no
// applications, since a pid is used as it is without being looked up.
TEST_F(CaptureTest, WindowErrorsAreLogged) {
  const Json base = {{"windows", {window(7, 300, {0, 0, 100, 100})}},
                     {"shareableWindows", {{{"windowId", 7}, {"frame", {0, 0, 100, 100}}}}}};
  for (const char* step : {"content", "image"}) {
    SCOPED_TRACE(step);
    // A fresh copy for each step, so that just one of the two errors is set.
    Json scene = base;
    scene["captureErrors"][step] = "Failed to find any displays or windows";
    load(scene);
    EXPECT_EQ(call("capture-window", {{"pid", 300}})["error"]["code"], "capture-failed");
    EXPECT_EQ(diagnostics(), "[tarnwick-companion] captureWindowSCKit failed: Failed to find any displays or windows\n");
  }
}

}  // namespace
}  // namespace tarnwick
