#include "companion/platform/gnome/pipewire/screencast_capture.h"

#include <gtest/gtest.h>
#include <spa/param/video/raw.h>

#include <map>

namespace tarnwick::pipewire {
namespace {

// A stream whose frame is a 4x2 BGRx screen, pixel i having blue i.
class FakeFrames : public FrameSource {
 public:
  FakeFrames() {
    auto frame = std::make_shared<Frame>(Frame{4, 2, SPA_VIDEO_FORMAT_BGRx, {}});
    for (uint8_t i = 0; i < 8; ++i) frame->bytes.insert(frame->bytes.end(), {i, 0, 0, 0});
    frame_ = frame;
  }
  std::shared_ptr<const Frame> latest(Deadline, std::string& error) override {
    if (!frame_) error = "the screen cast sent no frame in time";
    return frame_;
  }
  Cursor cursor() override { return cursor_; }

  std::shared_ptr<const Frame> frame_;
  // A one-pixel opaque white cursor at (1, 0).
  Cursor cursor_{true, 1, 0, 0, 0, 1, 1, {0xFFFFFFFF}};
};

class FakeWindows : public WindowImages {
 public:
  std::vector<ShareableWindow> shareableWindows(bool) override { return windows_; }
  std::optional<Image> windowImage(uint32_t id, std::string& error) override {
    auto own = images_.find(id);
    if (own == images_.end()) {
      error = "no pixels of its own";
      return std::nullopt;
    }
    return own->second;
  }

  std::vector<ShareableWindow> windows_;
  std::map<uint32_t, Image> images_;
};

// What a capture handed back: the image, or the error.
struct Outcome {
  std::optional<Image> image;
  std::string error;
};

Outcome capture(ScreenCapture& service, const ContentFilter& filter, StreamConfiguration config) {
  Outcome outcome;
  service.captureImage(filter, config, [&](std::optional<Image> image, std::optional<std::string> error) {
    outcome.image = std::move(image);
    outcome.error = error.value_or("");
  });
  return outcome;
}

// The blue channel of each pixel, row by row.
std::vector<uint8_t> blues(const Image& image) {
  std::vector<uint8_t> out;
  for (size_t i = 2; i < image.rgba.size(); i += 4) out.push_back(image.rgba[i]);
  return out;
}

TEST(ScreenCastCapture, TheDisplayIsTheLatestFrameWithTheCursorOnlyWhenAsked) {
  FakeFrames frames;
  ScreenCastCapture service(&frames, nullptr);
  std::optional<ShareableContent> content;
  service.getShareableContent(false, true, [&](std::optional<ShareableContent> c, auto) { content = c; });
  ASSERT_TRUE(content);
  ASSERT_EQ(content->displays.size(), 1u);
  EXPECT_EQ(content->displays[0].width, 4);
  EXPECT_EQ(content->displays[0].height, 2);
  ContentFilter filter = service.filterForDisplay(content->displays[0]);

  Outcome plain = capture(service, filter, {4, 2, false});
  ASSERT_TRUE(plain.image) << plain.error;
  EXPECT_EQ(blues(*plain.image), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  Outcome withCursor = capture(service, filter, {4, 2, true});
  ASSERT_TRUE(withCursor.image);
  EXPECT_EQ(blues(*withCursor.image), (std::vector<uint8_t>{0, 255, 2, 3, 4, 5, 6, 7}));
  Outcome half = capture(service, filter, {2, 1, false});
  ASSERT_TRUE(half.image);
  EXPECT_EQ(half.image->width, 2);

  Outcome otherDisplay = capture(service, ContentFilter{Display{99, 4, 2}, std::nullopt, 1}, {4, 2, true});
  EXPECT_FALSE(otherDisplay.image);
  EXPECT_EQ(otherDisplay.error, "the display is gone");
}

TEST(ScreenCastCapture, AStreamWithoutFramesGivesItsReason) {
  FakeFrames frames;
  frames.frame_ = nullptr;
  ScreenCastCapture service(&frames, nullptr);
  std::optional<std::string> listError;
  service.getShareableContent(false, true, [&](auto, std::optional<std::string> e) { listError = e; });
  EXPECT_EQ(listError, "the screen cast sent no frame in time");
  Outcome outcome = capture(service, ContentFilter{Display{kScreenCastDisplayId, 4, 2}, std::nullopt, 1}, {4, 2, true});
  EXPECT_EQ(outcome.error, "the screen cast sent no frame in time");

  ScreenCastCapture none(nullptr, nullptr);
  EXPECT_FALSE(none.preflightAccess());
  EXPECT_EQ(capture(none, ContentFilter{Display{kScreenCastDisplayId, 4, 2}, std::nullopt, 1}, {4, 2, true}).error,
            "the desktop offers no screen cast");
}

TEST(ScreenCastCapture, AWindowIsItsOwnPixelsElseItsCurrentFrameCutFromTheScreen) {
  FakeFrames frames;
  FakeWindows windows;
  // Listed at the left; it has since moved to the screen's bottom-right.
  ShareableWindow listed{7, Rect{{0, 0}, {2, 1}}};
  windows.windows_ = {ShareableWindow{7, Rect{{2, 1}, {2, 1}}}};
  ScreenCastCapture service(&frames, &windows);
  ContentFilter filter = service.filterForWindow(listed);

  Outcome cut = capture(service, filter, {2, 1, true});
  ASSERT_TRUE(cut.image) << cut.error;
  EXPECT_EQ(blues(*cut.image), (std::vector<uint8_t>{6, 7}));

  windows.images_[7] = Image{1, 1, {1, 2, 3, 255}};
  Outcome own = capture(service, filter, {1, 1, true});
  ASSERT_TRUE(own.image) << own.error;
  EXPECT_EQ(own.image->rgba, (std::vector<uint8_t>{1, 2, 3, 255}));

  windows.windows_.clear();
  EXPECT_EQ(capture(service, filter, {2, 1, true}).error, "the window is gone");
  windows.windows_ = {ShareableWindow{8, Rect{{10, 10}, {2, 1}}}};
  EXPECT_EQ(capture(service, service.filterForWindow(windows.windows_[0]), {2, 1, true}).error,
            "the window is not on screen");
}

}  // namespace
}  // namespace tarnwick::pipewire
