// Screen-cast frames on a headless gnome-shell, taken through libpipewire
// from a cast the test starts itself over the session bus: a GTK window's
// known colour found in a frame where the shell says the window is, a colour
// change arriving in a later frame, the cursor the test moved, and a cast
// that ends. The application, the shell's window list and the pointer the
// test moved are the oracle.

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "common/json.h"
#include "companion/platform/gnome/pipewire/pipewire_frames.h"
#include "companion/platform/gnome/pipewire/pixels.h"
#include "companion/platform/gnome/pipewire/record_monitor.h"
#include "tests/live/harness/live_test.h"

namespace tarnwick::live {
namespace {

using pipewire::PipewireFrames;
using pipewire::RecordMonitor;

const std::string kRecolorApp = (std::filesystem::path(__FILE__).parent_path() / "apps/recolor_app.py").string();
constexpr int kWindowWidth = 400, kWindowHeight = 300;

// Where a colour lies in a frame: its bounding box and how many pixels.
struct ColourArea {
  int left = 0, top = 0, right = -1, bottom = -1;
  size_t pixels = 0;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
  bool solid() const { return pixels > 0 && pixels == static_cast<size_t>(width()) * height(); }
};

ColourArea areaOf(const Image& image, uint32_t rgb) {
  ColourArea area{image.width, image.height, -1, -1, 0};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
      if ((uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]) != rgb) continue;
      ++area.pixels;
      area.left = std::min(area.left, x), area.right = std::max(area.right, x);
      area.top = std::min(area.top, y), area.bottom = std::max(area.bottom, y);
    }
  }
  return area;
}

// The first frame, within the patience, in which the colour covers a
// solid rectangle the window's width wide; its area then (empty if none).
ColourArea awaitColour(PipewireFrames& frames, uint32_t rgb) {
  ColourArea area;
  for (auto deadline = deadlineIn(); Clock::now() < deadline; std::this_thread::sleep_for(milliseconds(50))) {
    std::string error;
    std::shared_ptr<const pipewire::Frame> frame = frames.latest(deadline, error);
    if (!frame) {
      ADD_FAILURE() << error;
      return {};
    }
    std::optional<Image> image = pipewire::rgbaOf(*frame);
    if (!image) {
      ADD_FAILURE() << "frame format " << frame->format << " not converted";
      return {};
    }
    area = areaOf(*image, rgb);
    if (area.solid() && area.width() == kWindowWidth) return area;
  }
  return area;
}

// Reads the app's reports until one satisfies the predicate; that report,
// or null when none came in time.
nlohmann::json awaitReport(LiveProcess& app, const std::function<bool(const nlohmann::json&)>& wanted) {
  for (auto deadline = deadlineIn(); std::optional<std::string> line = app.readLine(deadline);) {
    nlohmann::json report = nlohmann::json::parse(*line, nullptr, false);
    if (report.is_object() && wanted(report)) return report;
  }
  return nullptr;
}

bool paintedIn(const nlohmann::json& report, const std::string& colour) {
  return report.value("event", "") == "painted" && report.value("color", "") == colour;
}

// Moves the pointer through the cast's remote-desktop session.
void movePointer(RecordMonitor& cast, double x, double y) {
  EXPECT_TRUE(cast.session().notifyMotionAbsolute(tarnwick::Point{x, y})) << "NotifyPointerMotionAbsolute was not taken";
}

// A cast of the shared GNOME desktop for each test; this process talks to
// the desktop's session bus and PipeWire daemon itself.
class GnomeCapture : public GnomeLiveTest {
 protected:
  void SetUp() override {
    GnomeLiveTest::SetUp();
    if (HasFatalFailure()) return;
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"})
      ::setenv(name, desktop().env().at(name).c_str(), 1);
    std::string error;
    cast_ = RecordMonitor::start(error);
    ASSERT_TRUE(cast_) << error;
    frames_ = PipewireFrames::connect(cast_->nodeId(), error);
    ASSERT_TRUE(frames_) << error;
  }

  // The recolour app, started in the desktop and painted in its first colour.
  static GnomeApp startRecolorApp(const std::string& colour) {
    GnomeApp app = startApp({kRecolorApp, "Screen-cast colour", colour, std::to_string(kWindowWidth),
                             std::to_string(kWindowHeight)});
    EXPECT_NE(app.id(), 0u) << "the shell listed no window of the app";
    EXPECT_TRUE(awaitReport(*app.process, [&](const auto& r) { return paintedIn(r, colour); }).is_object())
        << "the app never painted " << colour;
    return app;
  }

  std::unique_ptr<RecordMonitor> cast_;
  std::unique_ptr<PipewireFrames> frames_;
};

TEST_F(GnomeCapture, AWindowsColourAndThenItsChangeArriveInFrames) {
  GnomeApp app = startRecolorApp("2a9d5c");
  ColourArea first = awaitColour(*frames_, 0x2a9d5c);
  EXPECT_TRUE(first.solid() && first.width() == kWindowWidth)
      << "best area " << first.width() << "x" << first.height() << ", " << first.pixels << " pixels";
  // Where the shell has the window: the colour fills its frame's width
  // below the title bar.
  nlohmann::json listed = shell().window(app.id()).value("frame", nlohmann::json::object());
  EXPECT_EQ(first.left, listed.value("x", -1));
  EXPECT_EQ(first.width(), listed.value("width", -1));
  EXPECT_EQ(first.bottom + 1, listed.value("y", -1) + listed.value("height", -1));
  EXPECT_GT(first.top, listed.value("y", -1));

  // Frames come only when the screen changes: the new colour must arrive
  // in a later frame, where the old one has gone.
  ASSERT_TRUE(app.process->write("color 9d2a5c\n"));
  ASSERT_TRUE(awaitReport(*app.process, [](const auto& r) { return paintedIn(r, "9d2a5c"); }).is_object())
      << "the app never painted the new colour";
  ColourArea second = awaitColour(*frames_, 0x9d2a5c);
  EXPECT_TRUE(second.solid() && second.width() == kWindowWidth);
  EXPECT_EQ(second.left, first.left);
  EXPECT_EQ(second.top, first.top);
  std::string error;
  auto frame = frames_->latest(deadlineIn(), error);
  ASSERT_TRUE(frame) << error;
  EXPECT_EQ(areaOf(*pipewire::rgbaOf(*frame), 0x2a9d5c).pixels, 0u);
  app.process->end();
}

// The shell shows no cursor until a surface sets one, so the pointer goes
// over the test's window, found by its colour.
TEST_F(GnomeCapture, TheCursorOverAWindowComesAsMetadata) {
  GnomeApp app = startRecolorApp("5c2a9d");
  ColourArea window = awaitColour(*frames_, 0x5c2a9d);
  ASSERT_TRUE(window.solid()) << "the window never showed";
  // The session's first motion gives the seat its pointer and reaches no
  // client (mutter 48), so it goes beside the window; the window is pointed
  // at once the app has bound that pointer, or it never sets its cursor.
  movePointer(*cast_, window.left / 2, window.top / 2);
  EXPECT_TRUE(awaitReport(*app.process, [](const auto& r) {
                return r.value("event", "") == "input" && r.value("pointer", false);
              }).is_object())
      << "the app never had the seat's pointer";
  int centreX = window.left + window.width() / 2, centreY = window.top + window.height() / 2;
  for (auto [x, y] : {std::pair{centreX, centreY}, std::pair{centreX + 50, centreY + 30}}) {
    movePointer(*cast_, x, y);
    pipewire::Cursor cursor;
    for (auto deadline = deadlineIn(); Clock::now() < deadline; std::this_thread::sleep_for(milliseconds(20))) {
      cursor = frames_->cursor();
      if (cursor.visible && cursor.x == x && cursor.y == y) break;
    }
    EXPECT_TRUE(cursor.visible);
    EXPECT_EQ(cursor.x, x);
    EXPECT_EQ(cursor.y, y);
    EXPECT_GT(cursor.width, 0);
    EXPECT_EQ(cursor.argb.size(), static_cast<size_t>(cursor.width) * cursor.height);
  }
  app.process->end();
}

TEST_F(GnomeCapture, AnEndedCastOrAnUnknownNodeGivesAnErrorNotAHang) {
  std::string error;
  ASSERT_TRUE(frames_->latest(deadlineIn(), error)) << error;
  cast_.reset();  // the shell ends the cast with its session
  std::shared_ptr<const pipewire::Frame> frame;
  for (auto deadline = deadlineIn(); Clock::now() < deadline && (frame = frames_->latest(deadline, error));)
    std::this_thread::sleep_for(milliseconds(20));
  EXPECT_FALSE(frame);
  EXPECT_EQ(error, "the screen-cast node is gone");

  auto unknown = PipewireFrames::connect(999999, error);
  ASSERT_TRUE(unknown) << error;
  EXPECT_FALSE(unknown->latest(deadlineIn(), error));
  EXPECT_EQ(error, "the PipeWire daemon has no node 999999");
}

}  // namespace
}  // namespace tarnwick::live
