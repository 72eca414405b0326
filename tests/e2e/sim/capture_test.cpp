// Screen capture through tarnwick-companion-sim, over pipes.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "companion/testing/png_decode.h"
#include "tests/e2e/sim/sim_session.h"

namespace tarnwick::e2e {
namespace {

using tarnwick::testing::decodeImageResult;
using tarnwick::testing::decodePng;

// Keeps the order of the log, so an index into the result follows the order of the calls.
std::vector<Json> entriesOfType(const std::vector<Json>& log, const std::string& type) {
  std::vector<Json> out;
  for (const Json& entry : log) {
    if (entry["type"] == type) out.push_back(entry);
  }
  return out;
}

Image fixture() {
  std::ifstream in(TARNWICK_TEST_DATA_DIR "/desktop-1920x1080.png", std::ios::binary);
  // istreambuf_iterator passes on every byte, where istream_iterator would skip those that look
  // like white space and spoil the image.
  return *decodePng(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

TEST(SimCapture, FrameAndWindowOnTwoDisplays) {
  SimSession session(sceneDir() + "/capture/two-displays.json");
  Json frame = session.call("capture-frame");
  EXPECT_EQ(frame["width"], 1920);
  EXPECT_EQ(frame["height"], 1080);
  std::optional<Image> pixels = decodeImageResult(frame);
  ASSERT_TRUE(pixels);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would try to print the pixels on failure, and
  // there are 1920 x 1080 x 4 = 8294400 bytes.
  EXPECT_TRUE(pixels->rgba == fixture().rgba);

  // The menu-bar layer and a 39-point-wide window are passed over.
  Json window = session.call("capture-window", {{"bundleId", "org.example.Editor"}});
  EXPECT_EQ(window["windowId"], 92);
  EXPECT_EQ(window["bounds"], Json({{"x", 100.0}, {"y", 120.0}, {"width", 64.0}, {"height", 48.0}}));
  // The bounds are in points and the image is in pixels: 64 x 48 points become 128 x 96 pixels, a
  // scale of 2.
  EXPECT_EQ(window["width"], 128);
  EXPECT_EQ(window["height"], 96);
  std::optional<Image> windowPixels = decodeImageResult(window);
  ASSERT_TRUE(windowPixels);
  // Each pixel is four bytes. Red, green and blue are packed into one number so that a single
  // check covers them, and alpha is not compared. ASSERT stops at the first wrong pixel instead of
  // reporting up to 12288 of them.
  for (size_t i = 0; i < windowPixels->rgba.size(); i += 4) {
    ASSERT_EQ(windowPixels->rgba[i] << 16 | windowPixels->rgba[i + 1] << 8 | windowPixels->rgba[i + 2], 12 << 16 | 34 << 8 | 56);
  }

  // Listed by the window server but not shareable.
  Json missing = session.call("capture-window", {{"pid", 620}});
  EXPECT_EQ(missing["error"], Json({{"code", "capture-failed"}, {"message", "no capturable on-screen window for the app"}}));
  // A number given as a string is not converted; it counts as if no pid had been sent.
  Json bad = session.call("capture-window", {{"pid", "610"}});
  EXPECT_EQ(bad["error"], Json({{"code", "bad-params"}, {"message", "capture-window requires 'bundleId' or 'pid'"}}));

  EXPECT_EQ(session.finish(), 0);
  std::vector<Json> captures = entriesOfType(session.log(), "capture");
  // Only the two successful calls reached a capture; the two refused ones left no entry.
  ASSERT_EQ(captures.size(), 2u);
  EXPECT_EQ(captures[0]["display"], 1);
  EXPECT_EQ(captures[0]["showsCursor"], true);
  EXPECT_EQ(captures[1]["window"], 92);
  EXPECT_EQ(captures[1]["width"], 128);
  // The pointer is part of a whole frame but is left out of a window's image.
  EXPECT_EQ(captures[1]["showsCursor"], false);
  EXPECT_EQ(session.diagnostics().find("SCKit"), std::string::npos);
}

TEST(SimCapture, ErrorsAreLoggedAndAnsweredWithCaptureFailed) {
  // The reply names a different capture call from the one the diagnostics blame, so both texts
  // have to be checked. The dash is spelled as its three UTF-8 bytes.
  const std::string frameFailed =
      "CGWindowListCreateImage returned nil \xE2\x80\x94 Screen Recording permission may be denied";
  // The window is listed in both places so that it is found and the configured error is what fails
  // the capture. If it were not shareable, the code would be the same for another reason.
  SimSession session(Json{
      {"displays", {{{"id", 1}, {"width", 16}, {"height", 16}}}},
      {"windows", {{{"kCGWindowNumber", 5}, {"kCGWindowOwnerPID", 70}, {"kCGWindowBounds", {{"X", 0}, {"Y", 0}, {"Width", 50}, {"Height", 50}}}}}},
      {"shareableWindows", {{{"windowId", 5}, {"frame", {0, 0, 50, 50}}}}},
      {"captureErrors", {{"image", "The operation could not be completed"}}}});
  EXPECT_EQ(session.call("capture-frame")["error"], Json({{"code", "capture-failed"}, {"message", frameFailed}}));
  EXPECT_EQ(session.call("capture-window", {{"pid", 70}})["error"]["code"], "capture-failed");
  EXPECT_EQ(session.finish(), 0);
  // The underlying cause goes to the diagnostics only, one line for each failed capture, with the
  // trailing newline included in the match.
  EXPECT_NE(session.diagnostics().find(
                "[tarnwick-companion] captureFrameSCKit failed: The operation could not be completed\n"),
            std::string::npos);
  EXPECT_NE(session.diagnostics().find(
                "[tarnwick-companion] captureWindowSCKit failed: The operation could not be completed\n"),
            std::string::npos);
}

TEST(SimCapture, ServicesThatNeverAnswerDoNotHangTheCompanion) {
  SimSession session(Json{{"displays", {{{"id", 1}, {"width", 16}, {"height", 16}}}}, {"captureNeverAnswers", true}});
  EXPECT_EQ(session.call("capture-frame")["error"]["code"], "capture-failed");
  // A second call shows that the companion still serves requests after the capture was given up.
  EXPECT_EQ(session.call("info")["version"], "0.1.0");
  EXPECT_EQ(session.finish(), 0);
  std::vector<Json> waits = entriesOfType(session.log(), "wait-signal");
  // A single wait means that the capture was not waited for again. It is limited to 10 seconds and
  // ends without a signal, which is how silence becomes capture-failed.
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(waits[0]["seconds"], 10.0);
  EXPECT_EQ(waits[0]["signalled"], false);
}

}  // namespace
}  // namespace tarnwick::e2e
