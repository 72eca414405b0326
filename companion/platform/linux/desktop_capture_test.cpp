#include "companion/platform/linux/desktop_capture.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// A desktop of one 2x1 display whose pixels are white and black, and a
// window list; what it refuses is set by the test.
class FakeDesktop : public DesktopCapture, public CaptureWindows {
 public:
  FakeDesktop() : DesktopCapture(this) {}
  bool preflightAccess() override { return true; }
  std::vector<ShareableWindow> shareableWindows(bool) override { return windows_; }

  std::optional<std::string> refuseList, refuseCapture;
  std::vector<ShareableWindow> windows_;

 private:
  std::optional<std::string> cannotList() override { return refuseList; }
  std::optional<std::string> cannotCapture() override { return refuseCapture; }
  std::optional<std::vector<Display>> listDisplays(std::string&) override { return std::vector<Display>{{1, 2, 1}}; }
  std::optional<Image> captureDisplay(const Display&, bool, std::string&) override { return screen(); }
  std::optional<Image> captureWindow(const ShareableWindow& window, std::string& error) override {
    std::optional<Rect> frame = frameNow(window.windowID, error);
    return frame ? cutOut(screen(), *frame, error) : std::nullopt;
  }
  static Image screen() { return Image{2, 1, {255, 255, 255, 255, 0, 0, 0, 255}}; }
};

// The image a capture handed back, or its error.
std::pair<std::optional<Image>, std::string> capture(ScreenCapture& service, const ContentFilter& filter,
                                                     StreamConfiguration config) {
  std::pair<std::optional<Image>, std::string> outcome;
  service.captureImage(filter, config, [&](std::optional<Image> image, std::optional<std::string> error) {
    outcome = {std::move(image), error.value_or("")};
  });
  return outcome;
}

TEST(DesktopCapture, ChecksTheSizeThenTheDesktopAndScalesWhatItTakes) {
  FakeDesktop desktop;
  ContentFilter display = desktop.filterForDisplay(Display{1, 2, 1});
  auto [wide, none] = capture(desktop, display, {4, 2, true});
  ASSERT_TRUE(wide) << none;
  EXPECT_EQ(wide->width, 4);
  EXPECT_EQ(wide->rgba[12], 0) << "the right half is the black pixel";

  desktop.refuseCapture = "the compositor is gone";
  EXPECT_EQ(capture(desktop, display, {0, 2, true}).second, "the requested size is empty");
  EXPECT_EQ(capture(desktop, display, {2, 1, true}).second, "the compositor is gone");
  desktop.refuseCapture.reset();
  EXPECT_EQ(capture(desktop, ContentFilter{}, {2, 1, true}).second, "nothing to capture");
}

TEST(DesktopCapture, AWindowIsCutWhereItIsNowOrSaidGoneOrOffScreen) {
  FakeDesktop desktop;
  ShareableWindow listed{5, Rect{{0, 0}, {1, 1}}};
  desktop.windows_ = {ShareableWindow{5, Rect{{1, 0}, {1, 1}}}};  // moved right since
  auto [part, error] = capture(desktop, desktop.filterForWindow(listed), {1, 1, true});
  ASSERT_TRUE(part) << error;
  EXPECT_EQ(part->rgba, (std::vector<uint8_t>{0, 0, 0, 255}));

  desktop.windows_ = {ShareableWindow{5, Rect{{7, 7}, {1, 1}}}};
  EXPECT_EQ(capture(desktop, desktop.filterForWindow(listed), {1, 1, true}).second, "the window is not on screen");
  desktop.windows_.clear();
  EXPECT_EQ(capture(desktop, desktop.filterForWindow(listed), {1, 1, true}).second, "the window is gone");
}

TEST(DesktopCapture, ListsTheDisplaysAndWindowsUnlessTheDesktopRefuses) {
  FakeDesktop desktop;
  desktop.windows_ = {ShareableWindow{5, Rect{{0, 0}, {1, 1}}}};
  std::optional<ShareableContent> content;
  std::optional<std::string> error;
  auto list = [&] {
    desktop.getShareableContent(false, true, [&](std::optional<ShareableContent> c, std::optional<std::string> e) {
      content = std::move(c);
      error = std::move(e);
    });
  };
  list();
  ASSERT_TRUE(content);
  EXPECT_EQ(content->displays.size(), 1u);
  EXPECT_EQ(content->windows.size(), 1u);
  desktop.refuseList = "the display connection is lost";
  list();
  EXPECT_FALSE(content);
  EXPECT_EQ(error, "the display connection is lost");
}

}  // namespace
}  // namespace tarnwick
