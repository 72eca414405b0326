// Two RandR monitors on one X screen, through the built tarnwick-companion:
// the X server (this test's own GetImage, xwininfo and xprop) and the probes'
// own reports are the oracle.

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

#include "tests/live/harness/capture_png.h"
#include "tests/live/harness/live_test.h"
#include "tests/live/harness/replies.h"

namespace tarnwick::live {
namespace {

// The monitors scripts/desktop start --displays makes.
constexpr Rect kMonitorA{0, 0, 1920, 1080};     // the primary one
constexpr Rect kMonitorB{1920, 0, 1280, 1080};  // beside it

std::string describe(const Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
}

bool inside(const Rect& inner, const Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

Rect centreOf(const Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2, 0, 0}; }

// This test's own X connection: the root's pixels and the pointer.
class RootPixels {
 public:
  explicit RootPixels(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    if (!xcb_connection_has_error(c_)) screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
  }
  ~RootPixels() { xcb_disconnect(c_); }
  RootPixels(const RootPixels&) = delete;
  RootPixels& operator=(const RootPixels&) = delete;

  bool connected() const { return screen_ != nullptr; }

  // The rectangle's pixels as 0xRRGGBB, rows top first (a plain GetImage:
  // 32 bits a pixel, blue lowest, as the test server sends them).
  std::optional<std::vector<uint32_t>> read(const Rect& r) {
    auto cookie = xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root, static_cast<int16_t>(r.x),
                                static_cast<int16_t>(r.y), static_cast<uint16_t>(r.w), static_cast<uint16_t>(r.h), ~0u);
    std::unique_ptr<xcb_get_image_reply_t, void (*)(void*)> reply(xcb_get_image_reply(c_, cookie, nullptr), std::free);
    if (!reply || xcb_get_image_data_length(reply.get()) != r.w * r.h * 4) return std::nullopt;
    const uint8_t* bytes = xcb_get_image_data(reply.get());
    std::vector<uint32_t> pixels(static_cast<size_t>(r.w * r.h));
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = uint32_t{bytes[i * 4 + 2]} << 16 | uint32_t{bytes[i * 4 + 1]} << 8 | bytes[i * 4];
    return pixels;
  }

  void warpPointer(int64_t x, int64_t y) {
    xcb_warp_pointer(c_, XCB_NONE, screen_->root, 0, 0, 0, 0, static_cast<int16_t>(x), static_cast<int16_t>(y));
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // a round trip: it has happened
  }

 private:
  xcb_connection_t* c_;
  xcb_screen_t* screen_ = nullptr;
};

// The pixels of an image that differ from both of the server's looks (one
// taken before the capture, one after).
size_t differing(const Decoded& image, const std::vector<uint32_t>& before, const std::vector<uint32_t>& after) {
  size_t count = 0;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      size_t i = static_cast<size_t>(y) * image.width + x;
      uint32_t mine = image.at(x, y);
      if (mine != before[i] && mine != after[i]) ++count;
    }
  }
  return count;
}

// A probe with its controls on each monitor, one companion.
class X11Displays : public X11DisplaysLiveTest {
 protected:
  void SetUp() override {
    X11DisplaysLiveTest::SetUp();
    if (HasFatalFailure()) return;
    screen = std::make_unique<RootPixels>(desktop().display());
    ASSERT_TRUE(screen->connected());
    first = startProbe("On the primary monitor", "org.example.FirstX", 100, 100);
    second = startProbe("On the second monitor", "org.example.SecondX", 2000, 100);
    ASSERT_TRUE(first && second);
    companion = startCompanion();
  }
  void TearDown() override {
    if (companion) expectCleanExit(*companion);
    if (first) first->end();
    if (second) second->end();
  }

  // A probe whose frame the window manager shows at (x, y), moved there
  // through xdotool.
  std::unique_ptr<ControlProbe> startProbe(const std::string& title, const std::string& appId, int64_t x, int64_t y) {
    auto probe = std::make_unique<ControlProbe>(desktop().env(), title, appId);
    EXPECT_TRUE(probe->ready()) << title << " reported no window";
    if (!probe->ready() || !observer().awaitActive(probe->window())) return nullptr;
    // openbox takes a client's move as its frame's (the window's gravity).
    EXPECT_TRUE(runTool({"xdotool", "windowmove", std::to_string(probe->window()), std::to_string(x), std::to_string(y)},
                        desktop().env()));
    if (!landsAt(*probe, x, y)) {
      ADD_FAILURE() << title << " shows at " << describe(observer().facts(probe->window()).frame);
      return nullptr;
    }
    return probe;
  }
  bool landsAt(const ControlProbe& probe, int64_t x, int64_t y) {
    for (auto deadline = deadlineIn(); Clock::now() < deadline;) {
      Rect frame = observer().facts(probe.window()).frame;
      if (frame.x == x && frame.y == y) return true;
      std::this_thread::sleep_for(milliseconds(50));  // the window manager's next move
    }
    return false;
  }
  // The probe's widgets where it is now.
  Rect widget(ControlProbe& probe, const std::string& name) {
    size_t from = probe.reports().size();
    EXPECT_TRUE(probe.send({{"cmd", "layout"}}));
    EXPECT_TRUE(probe.waitFor([](const Json& r) { return r.value("event", "") == "layout"; }, from));
    auto it = probe.widgets().find(name);
    return it == probe.widgets().end() ? Rect{} : it->second;
  }
  // Makes the monitors anew with the one named primary ("" for none): the
  // server then lists the second monitor first.
  bool setMonitors(const std::string& primary) {
    for (const char* name : {"A", "B"}) runTool({"xrandr", "--delmonitor", name}, desktop().env());
    auto monitor = [&](const char* name) { return (primary == name ? "*" : "") + std::string(name); };
    return runTool({"xrandr", "--setmonitor", monitor("B"), "1280/339x1080/286+1920+0", "none"}, desktop().env()) &&
           runTool({"xrandr", "--setmonitor", monitor("A"), "1920/508x1080/286+0+0", "screen"}, desktop().env());
  }

  // A capture with the server's pixels of the area just before and just
  // after it. When those two differ the screen changed meanwhile (a window
  // redrawing after a focus change), and the round is taken again.
  struct Look {
    std::optional<Decoded> image;
    std::vector<uint32_t> before, after;
  };
  Look look(const std::string& method, const Json& params, const Rect& area) {
    Look seen;
    for (int round = 0; round < 5; ++round) {
      std::optional<std::vector<uint32_t>> before = screen->read(area);
      Json result = companion->call(method, params);
      std::optional<std::vector<uint32_t>> after = screen->read(area);
      EXPECT_TRUE(before && after) << "GetImage of the root failed";
      seen.image = decodedCapture(result);
      EXPECT_TRUE(seen.image) << result.dump().substr(0, 300);
      if (!before || !after || !seen.image) return seen;
      seen.before = std::move(*before);
      seen.after = std::move(*after);
      if (seen.before == seen.after) break;
    }
    return seen;
  }

  std::unique_ptr<RootPixels> screen;
  std::unique_ptr<ControlProbe> first, second;
  std::unique_ptr<CompanionSession> companion;
};

TEST_F(X11Displays, BothWindowsAreListedWithTheServersFrames) {
  Json compact = companion->call("windows-list");
  for (ControlProbe* probe : {first.get(), second.get()}) {
    SCOPED_TRACE(probe->title());
    std::optional<Rect> listed = listedBounds(compact, probe->window());
    ASSERT_TRUE(listed) << compact.dump();
    EXPECT_EQ(*listed, observer().facts(probe->window()).frame) << describe(*listed);
  }
  EXPECT_TRUE(inside(observer().facts(second->window()).frame, kMonitorB));
}

TEST_F(X11Displays, AClickOnAButtonAndTypingReachTheWindowOnTheSecondMonitor) {
  Rect button = widget(*second, "button");
  ASSERT_TRUE(inside(button, kMonitorB)) << describe(button);
  size_t from = second->reports().size();
  Rect at = centreOf(button);
  EXPECT_EQ(companion->call("click", {{"x", at.x}, {"y", at.y}}), Json({{"ok", true}}));
  EXPECT_TRUE(second->waitFor([](const Json& r) { return r.value("event", "") == "clicked"; }, from))
      << "the button saw no click";

  ASSERT_TRUE(second->reset());
  Rect entry = centreOf(widget(*second, "entry"));
  EXPECT_EQ(companion->call("click", {{"x", entry.x}, {"y", entry.y}}), Json({{"ok", true}}));
  EXPECT_EQ(companion->call("type-text", {{"text", "here"}}).value("ok", false), true);
  EXPECT_TRUE(second->waitFor([](const Json& r) { return r.value("event", "") == "text" && r.value("text", "") == "here"; }))
      << "the entry never held the typed text";
}

TEST_F(X11Displays, FrameIsThePrimaryMonitorWithTheServersPixelsAndFollowsItsChange) {
  struct Case {
    const char* primary;
    Rect monitor;
  } cases[] = {{"A", kMonitorA}, {"B", kMonitorB}, {"", kMonitorA}, {"A", kMonitorA}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("primary ") + (*c.primary ? c.primary : "none"));
    ASSERT_TRUE(setMonitors(c.primary));
    // The pointer on the other monitor: none of it shows in the frame.
    screen->warpPointer(c.monitor.x == 0 ? 3000 : 100, 1000);
    Look seen = look("capture-frame", Json::object(), c.monitor);
    ASSERT_TRUE(seen.image);
    ASSERT_EQ(seen.image->width, static_cast<uint32_t>(c.monitor.w));
    ASSERT_EQ(seen.image->height, static_cast<uint32_t>(c.monitor.h));
    EXPECT_EQ(differing(*seen.image, seen.before, seen.after), 0u);
  }
}

TEST_F(X11Displays, AWindowOnTheSecondMonitorIsCapturedAtItsFrameWithTheServersPixels) {
  screen->warpPointer(100, 1000);  // away from the window
  ASSERT_TRUE(observer().awaitActive(second->window()));
  Rect frame = observer().facts(second->window()).frame;
  ASSERT_TRUE(inside(frame, kMonitorB)) << describe(frame);
  Look seen = look("capture-window", {{"pid", second->pid()}}, frame);
  ASSERT_TRUE(seen.image);
  ASSERT_EQ(seen.image->width, static_cast<uint32_t>(frame.w));
  ASSERT_EQ(seen.image->height, static_cast<uint32_t>(frame.h));
  EXPECT_EQ(differing(*seen.image, seen.before, seen.after), 0u);
}

TEST_F(X11Displays, AccessibilityFramesOnTheSecondMonitorLieInsideItsWindow) {
  EXPECT_EQ(companion->call("request-permission", {{"kind", "accessibility"}}),
            Json({{"kind", "accessibility"}, {"state", "granted"}}));
  ASSERT_TRUE(observer().awaitActive(second->window()));
  Rect frame = observer().facts(second->window()).frame;
  Json tree = companion->call("ax-tree");
  ASSERT_EQ(tree.value("status", ""), "ok") << tree.dump().substr(0, 300);
  ASSERT_EQ(tree.value("windowTitle", ""), second->title());
  Rect button = widget(*second, "button");
  size_t framed = 0;
  bool buttonFound = false;
  for (const Json& e : tree["elements"]) {
    if (!e.contains("frame")) continue;
    const Json& f = e["frame"];
    Rect at{std::llround(f.value("x", -1e9)), std::llround(f.value("y", -1e9)), std::llround(f.value("w", 0.0)),
            std::llround(f.value("h", 0.0))};
    if (at.w == 0 || at.h == 0) continue;
    ++framed;
    EXPECT_TRUE(inside(at, frame)) << e.dump() << " outside " << describe(frame);
    if (e.value("role", "") == "AXButton" && e.value("title", "") == "Press me") {
      buttonFound = true;
      EXPECT_EQ(at, button) << describe(at) << " where the probe has " << describe(button);
    }
  }
  EXPECT_GE(framed, 5u) << tree.dump().substr(0, 300);
  EXPECT_TRUE(buttonFound) << tree.dump().substr(0, 300);
  Rect at = centreOf(button);
  Json hit = companion->call("ax-focused", {{"x", at.x}, {"y", at.y}});
  EXPECT_EQ(hit["at"].value("role", ""), "AXButton") << hit.dump();
}

TEST_F(X11Displays, AWindowMovedOntoTheSecondMonitorLandsWhereAsked) {
  for (auto [x, y] : {std::pair<int64_t, int64_t>{2300, 250}, {150, 120}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    Json moved = companion->call(
        "window-op", {{"pid", first->pid()}, {"windowId", first->window()}, {"op", "move"}, {"x", x}, {"y", y}});
    EXPECT_EQ(moved.value("ok", false), true) << moved.dump();
    EXPECT_TRUE(landsAt(*first, x, y)) << "the server shows it at " << describe(observer().facts(first->window()).frame);
  }
}

}  // namespace
}  // namespace tarnwick::live
