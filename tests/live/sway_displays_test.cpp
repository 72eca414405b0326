// Several outputs, one at scale 2 and one at negative coordinates, through
// the built tarnwick-companion on a headless sway: sway's tree and outputs,
// grim's pixels of each output and the probes' own reports are the oracle.

#include <cmath>
#include <cstdlib>
#include <thread>

#include "tests/live/harness/capture_png.h"
#include "tests/live/harness/live_test.h"
#include "tests/live/harness/replies.h"

namespace tarnwick::live {
namespace {

// The outputs scripts/desktop start --sway --displays makes, in points.
constexpr Rect kFirst{0, 0, 1920, 1080};      // HEADLESS-1, scale 1
constexpr Rect kScaled{1920, 0, 1280, 800};   // HEADLESS-2, scale 2
constexpr Rect kLeft{-1024, -400, 1024, 768};  // HEADLESS-3, scale 1

// sway's frame of a view: the container with the title bar sway draws.
Rect frameOf(const SwayWindow& w) { return {w.rect.x, w.rect.y - w.decoRect.h, w.rect.w, w.rect.h + w.decoRect.h}; }

std::string describe(const Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
}

bool inside(const Rect& inner, const Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

class SwayDisplays : public SwayDisplaysLiveTest {
 protected:
  void SetUp() override {
    SwayDisplaysLiveTest::SetUp();
    if (HasFatalFailure()) return;
    scaled = startProbe("On the scaled output", "org.example.ScaledSway");
    left = startProbe("On the left output", "org.example.LeftSway");
    ASSERT_TRUE(scaled->ready() && left->ready());
    ASSERT_TRUE(place(*scaled, 2000, 100));
    ASSERT_TRUE(place(*left, -1000, -380));
    companion = startCompanion();
  }
  void TearDown() override {
    if (companion) expectCleanExit(*companion);
    if (scaled) scaled->end();
    if (left) left->end();
  }

  // Puts the window's frame at the layout point through sway itself.
  bool place(const Probe& probe, int64_t x, int64_t y) {
    std::string error;
    std::string command = "[con_id=" + std::to_string(probe.window()) + "] move absolute position " +
                          std::to_string(x) + " " + std::to_string(y);
    EXPECT_TRUE(observer().command(command, &error)) << error;
    bool landed = landsAt(probe, x, y);
    EXPECT_TRUE(landed) << "sway shows it at " << describe(frame(probe));
    return landed;
  }
  bool landsAt(const Probe& probe, int64_t x, int64_t y) {
    return observer().waitFor([&](const std::vector<SwayWindow>&) {
      std::optional<SwayWindow> w = observer().window(probe.window());
      return w && frameOf(*w).x == x && frameOf(*w).y == y;
    });
  }
  Rect frame(const Probe& probe) {
    std::optional<SwayWindow> w = observer().window(probe.window());
    return w ? frameOf(*w) : Rect{};
  }
  // The output's pixels once two looks agree (a window that lost the focus
  // redraws a moment later), or as they are at the deadline.
  std::optional<GrimShot> settled(const std::string& output) {
    std::optional<GrimShot> last = observer().grabOutput(output);
    for (auto deadline = deadlineIn(); last && Clock::now() < deadline;) {
      std::this_thread::sleep_for(milliseconds(100));  // the next look
      std::optional<GrimShot> next = observer().grabOutput(output);
      if (next && next->rgb == last->rgb) return next;
      last = next;
    }
    return last;
  }
  bool scaleFirstOutput(double scale) {
    std::string error;
    EXPECT_TRUE(observer().command("output HEADLESS-1 scale " + std::to_string(scale), &error)) << error;
    return observer().waitFor([&](const std::vector<SwayWindow>&) {
      for (const Json& o : observer().outputs())
        if (o.value("name", "") == "HEADLESS-1") return o["rect"].value("width", 0) == std::lround(1920 / scale);
      return false;
    });
  }

  std::unique_ptr<Probe> scaled, left;
  std::unique_ptr<CompanionSession> companion;
};

// The pixels of an image against grim's, each pixel of the image against
// the block of grim's that it stands for (averaged), as what either look
// saw; the count of those further apart than the tolerance in any channel.
size_t differing(const Decoded& image, const GrimShot& a, const GrimShot& b, int64_t left, int64_t top, int factor,
                 int tolerance) {
  auto block = [&](const GrimShot& g, int64_t x, int64_t y, int channel) {
    int sum = 0;
    for (int dy = 0; dy < factor; ++dy)
      for (int dx = 0; dx < factor; ++dx) sum += (g.at(x * factor + dx, y * factor + dy) >> (16 - 8 * channel)) & 0xFF;
    return (sum + factor * factor / 2) / (factor * factor);
  };
  size_t count = 0;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      bool near = true;
      for (const GrimShot* g : {&a, &b}) {
        near = true;
        for (int c = 0; c < 3 && near; ++c) {
          int mine = (image.at(x, y) >> (16 - 8 * c)) & 0xFF;
          near = std::abs(mine - block(*g, left + x, top + y, c)) <= tolerance;
        }
        if (near) break;
      }
      if (!near) ++count;
    }
  }
  return count;
}

TEST_F(SwayDisplays, BothWindowsAreListedWithSwaysBounds) {
  Json compact = companion->call("windows-list");
  for (Probe* probe : {scaled.get(), left.get()}) {
    SCOPED_TRACE(probe->title());
    std::optional<Rect> listed = listedBounds(compact, probe->window());
    ASSERT_TRUE(listed) << compact.dump();
    EXPECT_EQ(*listed, frame(*probe)) << describe(*listed);
  }
}

TEST_F(SwayDisplays, ClicksAndTypingReachWindowsOnTheScaledAndTheLeftOutput) {
  for (Probe* probe : {scaled.get(), left.get()}) {
    SCOPED_TRACE(probe->title());
    ASSERT_TRUE(probe->reset());
    Rect entry = probe->state().widgets.at("entry");
    EXPECT_EQ(companion->call("click", {{"x", entry.x + entry.w / 2}, {"y", entry.y + entry.h / 2}}),
              Json({{"ok", true}}));
    EXPECT_TRUE(probe->waitFor([](const ProbeState& s) { return !s.clicks.empty(); })) << "no press reached it";
    EXPECT_EQ(probe->state().clicks, std::vector<int64_t>{1});
    EXPECT_EQ(companion->call("type-text", {{"text", "here"}}).value("ok", false), true);
    EXPECT_TRUE(probe->waitFor([](const ProbeState& s) { return s.text == "here"; }))
        << "the entry holds \"" << probe->state().text << "\"";
  }
}

TEST_F(SwayDisplays, WindowCapturesHaveTheirOutputsScaleAndGrimsPixels) {
  struct Case {
    Probe* probe;
    const char* output;
    Rect place;
    int scale;
  } cases[] = {{scaled.get(), "HEADLESS-2", kScaled, 2}, {left.get(), "HEADLESS-3", kLeft, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    Rect f = frame(*c.probe);
    ASSERT_TRUE(inside(f, c.place)) << describe(f);
    std::optional<GrimShot> before = settled(c.output);
    ASSERT_TRUE(before);
    Json result = companion->call("capture-window", {{"pid", c.probe->pid()}});
    std::optional<Decoded> image = decodedCapture(result);
    ASSERT_TRUE(image) << result.dump().substr(0, 300);
    std::optional<GrimShot> after = observer().grabOutput(c.output);
    ASSERT_TRUE(after);
    ASSERT_EQ(image->width, static_cast<uint32_t>(f.w * c.scale));
    ASSERT_EQ(image->height, static_cast<uint32_t>(f.h * c.scale));
    // The same pixels grim has of the output where the window lies.
    EXPECT_EQ(differing(*image, *before, *after, (f.x - c.place.x) * c.scale, (f.y - c.place.y) * c.scale, 1, 0), 0u);
  }
}

TEST_F(SwayDisplays, FrameIsTheFirstOutputInPointsAndFollowsItsScale) {
  // The pointer away on another output: nothing of it shows on the first.
  ASSERT_EQ(companion->call("click", {{"x", -10}, {"y", -10}}), Json({{"ok", true}}));
  for (int scale : {1, 2, 1}) {
    SCOPED_TRACE(scale);
    ASSERT_TRUE(scaleFirstOutput(scale));
    std::optional<GrimShot> before = settled("HEADLESS-1");
    ASSERT_TRUE(before);
    std::optional<Decoded> image = decodedCapture(companion->call("capture-frame"));
    ASSERT_TRUE(image);
    std::optional<GrimShot> after = observer().grabOutput("HEADLESS-1");
    ASSERT_TRUE(after);
    ASSERT_EQ(image->width, 1920u / scale);
    ASSERT_EQ(image->height, 1080u / scale);
    // Scaled down by averaging: within rounding of grim's pixels averaged
    // the same way.
    EXPECT_EQ(differing(*image, *before, *after, 0, 0, scale, scale == 1 ? 0 : 1), 0u);
  }
}

TEST_F(SwayDisplays, AccessibilityFramesLieInsideTheWindowOnTheScaledOutput) {
  EXPECT_EQ(companion->call("request-permission", {{"kind", "accessibility"}}),
            Json({{"kind", "accessibility"}, {"state", "granted"}}));
  ASSERT_TRUE(observer().command("[con_id=" + std::to_string(scaled->window()) + "] focus"));
  ASSERT_TRUE(observer().awaitFocused(scaled->window()));
  Json tree = companion->call("ax-tree");
  ASSERT_EQ(tree.value("status", ""), "ok") << tree.dump().substr(0, 300);
  Rect f = frame(*scaled);
  size_t framed = 0;
  for (const Json& e : tree["elements"]) {
    if (!e.contains("frame")) continue;
    const Json& r = e["frame"];
    Rect at{std::llround(r.value("x", -1e9)), std::llround(r.value("y", -1e9)), std::llround(r.value("w", 0.0)),
            std::llround(r.value("h", 0.0))};
    if (at.w == 0 || at.h == 0) continue;
    ++framed;
    EXPECT_TRUE(inside(at, f)) << e.dump() << " outside " << describe(f);
  }
  EXPECT_GE(framed, 2u) << tree.dump().substr(0, 300);
  // The entry where the probe itself reports it, and found there by a hit test.
  ASSERT_TRUE(scaled->reset());
  Rect entry = scaled->state().widgets.at("entry");
  bool found = false;
  for (const Json& e : tree["elements"]) {
    if (e.value("role", "") != "AXTextField") continue;
    const Json& r = e["frame"];
    found = true;
    EXPECT_EQ((Rect{std::llround(r.value("x", -1e9)), std::llround(r.value("y", -1e9)), std::llround(r.value("w", 0.0)),
                    std::llround(r.value("h", 0.0))}),
              entry)
        << describe(entry);
  }
  EXPECT_TRUE(found) << tree.dump().substr(0, 300);
  Json at = companion->call("ax-focused", {{"x", entry.x + entry.w / 2.0}, {"y", entry.y + entry.h / 2.0}});
  EXPECT_EQ(at["at"].value("role", ""), "AXTextField") << at.dump();
}

TEST_F(SwayDisplays, WindowOpMoveTakesLayoutCoordinatesOnEveryOutput) {
  for (auto [x, y] : {std::pair<int64_t, int64_t>{2100, 200}, {-1000, -380}, {300, 200}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    Json moved = companion->call(
        "window-op", {{"pid", left->pid()}, {"windowId", left->window()}, {"op", "move"}, {"x", x}, {"y", y}});
    EXPECT_EQ(moved.value("ok", false), true) << moved.dump();
    EXPECT_TRUE(landsAt(*left, x, y)) << "sway shows it at " << describe(frame(*left));
  }
}

}  // namespace
}  // namespace tarnwick::live
