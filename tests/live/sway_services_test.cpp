// Capture, the clipboard and a compositor that goes away, through the built
// tarnwick-companion on a headless sway, read back with grim, wl-paste and a
// clipboard owner of the test's own.


#include <cstdio>
#include <fstream>
#include <thread>
#include <tuple>

#include "tests/live/harness/capture_png.h"
#include "tests/live/harness/live_test.h"

namespace tarnwick::live {
namespace {

// A file in the desktop's state directory, readable by its user.
std::string writeShared(LiveDesktop& desktop, const std::string& name, const std::string& bytes) {
  std::string path = desktop.stateDir() + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return desktop.share(path);
}

std::string someBinary(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  return bytes;
}

class SwayServices : public SwayLiveTest {
 protected:
  void SetUp() override {
    SwayLiveTest::SetUp();
    if (HasFatalFailure()) return;
    probe = startProbe("Sway services probe", "org.example.SwayServicesProbe");
    ASSERT_TRUE(probe->ready());
    companion = startCompanion();
  }
  void TearDown() override {
    if (!probe) return;
    expectCleanExit(*companion);
    probe->end();
  }

  std::unique_ptr<Probe> probe;
  std::unique_ptr<CompanionSession> companion;
};

// The output's pixels once they stop changing (a window that lost the focus
// redraws itself a moment later), or as they are at the deadline.
std::optional<GrimShot> settledPixels(SwayObserver& sway) {
  std::optional<GrimShot> last = sway.grab();
  for (auto deadline = deadlineIn(); last && Clock::now() < deadline;) {
    std::this_thread::sleep_for(milliseconds(100));  // the next look
    std::optional<GrimShot> next = sway.grab();
    if (next && next->rgb == last->rgb) return next;
    last = next;
  }
  return last;
}

TEST_F(SwayServices, FrameEqualsGrimsPixels) {
  // The pointer goes to a bare corner of the desktop first. A compositor
  // that draws the pointer into the output itself shows it to every
  // capture: only there may the two images differ.
  const uint32_t pointerX = 1900, pointerY = 1060;
  ASSERT_EQ(companion->call("click", {{"x", pointerX}, {"y", pointerY}}), Json({{"ok", true}}));
  // A text caret blinks: grim looks before and after, and each pixel
  // must be what one of the two saw.
  std::optional<GrimShot> before = settledPixels(observer());
  ASSERT_TRUE(before);
  Json result = companion->call("capture-frame");
  std::optional<GrimShot> grim = observer().grab();
  ASSERT_TRUE(grim);
  std::optional<Decoded> frame = decodedCapture(result);
  ASSERT_TRUE(frame) << "the capture is no PNG";
  ASSERT_EQ(frame->width, 1920u);
  ASSERT_EQ(frame->height, 1080u);
  ASSERT_EQ(grim->width, 1920);
  size_t different = 0, differentNearPointer = 0;
  for (uint32_t y = 0; y < frame->height; ++y) {
    for (uint32_t x = 0; x < frame->width; ++x) {
      if (frame->at(x, y) == grim->at(x, y) || frame->at(x, y) == before->at(x, y)) continue;
      bool nearPointer = x + 4 >= pointerX && x < pointerX + 64 && y + 4 >= pointerY && y < pointerY + 64;
      ++(nearPointer ? differentNearPointer : different);
    }
  }
  EXPECT_EQ(different, 0u) << "pixels away from the pointer differ from grim's (" << differentNearPointer
                            << " near it)";
}

TEST_F(SwayServices, AWindowsCaptureIsItsFrameCutOutOfTheOutput) {
  std::optional<SwayWindow> window = observer().window(probe->window());
  ASSERT_TRUE(window);
  std::optional<GrimShot> before = settledPixels(observer());
  ASSERT_TRUE(before);
  Json result = companion->call("capture-window", {{"pid", probe->pid()}});
  std::optional<Decoded> image = decodedCapture(result);
  ASSERT_TRUE(image) << result.dump().substr(0, 300);
  std::optional<GrimShot> grim = observer().grab();
  ASSERT_TRUE(grim);
  // Where the image sits on the output: the frame the window list gives.
  Json listed = companion->call("windows-list");
  Rect frame;
  for (const Json& w : listed["windows"])
    if (w.value("pid", 0) == probe->pid()) frame = Rect{w["x"], w["y"], w["w"], w["h"]};
  ASSERT_EQ(image->width, static_cast<uint32_t>(frame.w)) << listed.dump().substr(0, 400);
  ASSERT_EQ(image->height, static_cast<uint32_t>(frame.h));
  size_t different = 0;
  Rect where{1 << 30, 1 << 30, 0, 0};
  for (uint32_t y = 0; y < image->height; ++y) {
    for (uint32_t x = 0; x < image->width; ++x) {
      int64_t sx = static_cast<int64_t>(frame.x) + x, sy = static_cast<int64_t>(frame.y) + y;
      if (image->at(x, y) == grim->at(sx, sy) || image->at(x, y) == before->at(sx, sy)) continue;
      ++different;
      where = {std::min<int64_t>(where.x, x), std::min<int64_t>(where.y, y), std::max<int64_t>(where.w, x),
               std::max<int64_t>(where.h, y)};
    }
  }
  EXPECT_EQ(different, 0u) << "between " << where.x << "," << where.y << " and " << where.w << "," << where.h;
}

TEST_F(SwayServices, PastingGivesTheUserTheirClipboardBackByteForByte) {
  const std::map<std::string, std::string> before = {
      {"text/plain;charset=utf-8", "what the user copied \xE2\x9C\x93"},
      {"text/html", "<b>bold</b>"},
      {"image/png", someBinary(300 * 1024)},
      {"application/x-test-private", std::string("raw\0bytes", 9)},
  };
  std::vector<std::string> argv = {desktop().share(TARNWICK_LIVE_CLIP_OWNER)};
  int n = 0;
  for (const auto& [type, bytes] : before) argv.push_back(type + "=" + writeShared(desktop(), "clip" + std::to_string(n++), bytes));
  LiveProcess owner(desktop().command(argv), desktop().env());
  ASSERT_EQ(owner.readLine(deadlineIn()), std::optional<std::string>("owned"));

  ASSERT_TRUE(probe->reset());
  const std::string pasted = "pasted \xC3\xA9 words";
  EXPECT_EQ(companion->call("paste-text", {{"text", pasted}}), Json({{"ok", true}, {"restored", true}}));
  EXPECT_TRUE(probe->waitFor([&](const ProbeState& s) { return s.text == pasted; }))
      << "the entry holds \"" << probe->state().text << "\"";
  // The owner lost the clipboard to the companion, which now serves the
  // saved contents.
  EXPECT_TRUE(owner.waitExit(deadlineIn())) << "the first owner never lost the clipboard";
  for (const auto& [type, bytes] : before) {
    std::optional<std::string> after = observer().clipboardRead(type);
    ASSERT_TRUE(after) << type << " is missing afterwards";
    EXPECT_TRUE(*after == bytes) << type << ": " << after->size() << " bytes instead of " << bytes.size();
  }
}

TEST_F(SwayServices, AnOwnerThatNeverAnswersCostsABoundedWaitAndKeepsItsClipboard) {
  // A client that offers a type and never writes: the stopped owner.
  std::vector<std::string> argv = {desktop().share(TARNWICK_LIVE_CLIP_OWNER),
                                   "text/plain;charset=utf-8=" + writeShared(desktop(), "kept", "kept")};
  LiveProcess owner(desktop().command(argv), desktop().env());
  ASSERT_EQ(owner.readLine(deadlineIn()), std::optional<std::string>("owned"));
  ::kill(owner.pid(), SIGSTOP);
  auto started = Clock::now();
  EXPECT_EQ(companion->call("paste-text", {{"text", "x"}}), Json({{"ok", false}, {"restored", false}}));
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
  ::kill(owner.pid(), SIGCONT);
  EXPECT_EQ(observer().clipboardRead("text/plain;charset=utf-8"), std::optional<std::string>("kept"));
}

// The requests a host may send at any time, answered after the compositor is
// gone exactly as the headless companion answers them.
const std::vector<std::pair<std::string, Json>> kAnyTimeRequests = {
    {"list-windows", Json::object()},
    {"windows-list", Json::object()},
    {"list-applications", Json::object()},
    {"click", {{"x", 100}, {"y", 100}, {"clickCount", 2}}},
    {"type-text", {{"text", "abc \u00e9"}}},
    {"press-key", {{"keyCode", 0}, {"modifiers", {"cmd"}}}},
    {"scroll", {{"x", 100}, {"y", 100}, {"deltaY", -120}}},
    {"capture-frame", Json::object()},
    {"paste-text", {{"text", "x"}}},
    {"input-source", Json::object()},
};

TEST(SwayCompositorLoss, TheCompanionAnswersAsForAnEmptyDesktopUntilEndOfInput) {
  LiveDesktop doomed(DesktopKind::Sway);
  std::string reason;
  ASSERT_TRUE(doomed.start(reason)) << "the second desktop did not start: " << reason;
  CompanionSession lost(doomed);
  ASSERT_TRUE(lost.call("capture-frame").contains("bytesBase64")) << "the companion does not serve sway";
  ASSERT_TRUE(doomed.killCompositor());
  CompanionSession headless(currentEnvironment({}, {"DISPLAY", "WAYLAND_DISPLAY"}));
  for (const auto& [method, params] : kAnyTimeRequests) {
    SCOPED_TRACE(method);
    Json expected = headless.request(method, params);
    Json got = lost.request(method, params);
    expected.erase("id");
    got.erase("id");
    EXPECT_EQ(got, expected);
  }
  std::optional<int> status = lost.finish();
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << lost.diagnostics();
  headless.finish();
  doomed.stop();
}

// Input counts as done only once the compositor has taken it. The first
// request after the compositor's end has seen no failure yet: its events go
// into a socket nobody reads, and it must not be told they arrived.
TEST(SwayCompositorLoss, InputSentAfterTheCompositorEndedIsNotReportedDone) {
  const std::tuple<std::string, Json, Json> requests[] = {
      {"type-text", {{"text", "x"}}, {{"ok", false}, {"typed", 0}}},
      {"click", {{"x", 100}, {"y", 100}}, {{"ok", false}}},
  };
  for (const auto& [method, params, expected] : requests) {
    SCOPED_TRACE(method);
    LiveDesktop doomed(DesktopKind::Sway);
    std::string reason;
    ASSERT_TRUE(doomed.start(reason)) << "the desktop did not start: " << reason;
    CompanionSession lost(doomed);
    ASSERT_EQ(lost.call("input-source").value("id", ""), "us") << "the companion does not serve sway";
    ASSERT_TRUE(doomed.killCompositor());
    EXPECT_EQ(lost.call(method, params), expected);
    lost.finish();
    doomed.stop();
  }
}

}  // namespace
}  // namespace tarnwick::live
