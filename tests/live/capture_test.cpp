// Screen capture through the built tarnwick-companion on a private desktop:
// frames against the X server's own pixels (a GetImage of the root by this
// test's own connection), windows covered by others against the colour their
// application paints, and the windows that cannot be captured.

#include <spng.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/live/harness/live_test.h"

namespace tarnwick::live {
namespace {

const std::string kColorApp = (std::filesystem::path(__FILE__).parent_path() / "apps/color_app.py").string();
const std::string kNoWindowMessage = "no capturable on-screen window for the app";

// An opaque 8-bit RGB colour.
struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

std::string hex(Rgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

// Colours whose channels all differ, so a swap of channels shows.
constexpr Rgb kUnder{0xd0, 0x3a, 0x1c};
constexpr Rgb kOver{0x1f, 0x6b, 0xb0};

// An image as rows of RGB pixels, whatever it came from.
struct Pixels {
  int64_t width = 0, height = 0;
  std::vector<Rgb> rgb;

  Rgb at(int64_t x, int64_t y) const { return rgb[static_cast<size_t>(y * width + x)]; }
  bool operator==(const Pixels&) const = default;
};

std::ostream& operator<<(std::ostream& out, Rgb c) { return out << "#" << hex(c); }

std::optional<std::string> base64Decode(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::array<int, 256> value;
  value.fill(-1);
  for (size_t i = 0; i < alphabet.size(); ++i) value[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  if (text.size() % 4 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  uint32_t bits = 0;
  int held = 0;
  size_t end = text.find_last_not_of('=') + 1;
  if (text.size() - end > 2) return std::nullopt;
  for (size_t i = 0; i < end; ++i) {
    int v = value[static_cast<unsigned char>(text[i])];
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes.push_back(static_cast<char>((bits >> held) & 0xff));
    }
  }
  return bytes;
}

// The PNG of a capture result, decoded; a failure of the test and nothing
// when it is not one.
std::optional<Pixels> decodeCapture(const Json& result) {
  std::optional<std::string> png = base64Decode(result.value("bytesBase64", ""));
  if (!png) {
    ADD_FAILURE() << "bytesBase64 is not base64";
    return std::nullopt;
  }
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  spng_ihdr header{};
  size_t size = 0;
  if (spng_set_png_buffer(ctx.get(), png->data(), png->size()) || spng_get_ihdr(ctx.get(), &header) ||
      spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) {
    ADD_FAILURE() << "bytesBase64 is not a PNG";
    return std::nullopt;
  }
  std::vector<uint8_t> rgba(size);
  if (spng_decode_image(ctx.get(), rgba.data(), size, SPNG_FMT_RGBA8, 0)) {
    ADD_FAILURE() << "the PNG does not decode";
    return std::nullopt;
  }
  Pixels image{header.width, header.height, {}};
  image.rgb.resize(size / 4);
  bool opaque = true;
  for (size_t i = 0; i < image.rgb.size(); ++i) {
    opaque = opaque && rgba[i * 4 + 3] == 0xff;
    image.rgb[i] = {rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]};
  }
  EXPECT_TRUE(opaque) << "the captured image is not opaque";
  return image;
}

// A rectangle's intersection with another; empty when they do not meet.
Rect intersect(const Rect& a, const Rect& b) {
  int64_t x = std::max(a.x, b.x), y = std::max(a.y, b.y);
  int64_t right = std::min(a.x + a.w, b.x + b.w), bottom = std::min(a.y + a.h, b.y + b.h);
  return right > x && bottom > y ? Rect{x, y, right - x, bottom - y} : Rect{};
}

bool inside(const Rect& r, int64_t x, int64_t y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// Where two images differ first, outside `skip`: "" when nowhere.
std::string firstDifference(const Pixels& got, const Pixels& want, const Rect& skip = {}) {
  if (got.width != want.width || got.height != want.height) {
    return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + " against " +
           std::to_string(want.width) + "x" + std::to_string(want.height);
  }
  for (int64_t y = 0; y < got.height; ++y) {
    const Rgb* a = &got.rgb[static_cast<size_t>(y * got.width)];
    const Rgb* b = &want.rgb[static_cast<size_t>(y * want.width)];
    if (std::equal(a, a + got.width, b)) continue;
    for (int64_t x = 0; x < got.width; ++x) {
      if (a[x] == b[x] || inside(skip, x, y)) continue;
      std::ostringstream where;
      where << "(" << x << ", " << y << "): " << a[x] << " against " << b[x];
      return where.str();
    }
  }
  return "";
}

// Where the area of an image (in its own coordinates) first holds another
// colour than `want`: "" when nowhere.
std::string firstOtherColour(const Pixels& image, const Rect& area, Rgb want) {
  for (int64_t y = area.y; y < area.y + area.h; ++y) {
    for (int64_t x = area.x; x < area.x + area.w; ++x) {
      if (image.at(x, y) == want) continue;
      std::ostringstream where;
      where << "(" << x << ", " << y << ") is " << image.at(x, y) << ", not " << want;
      return where.str();
    }
  }
  return "";
}

// This test's own X connection to the desktop: the server's pixels, the
// pointer and window geometry, read without the companion.
class ScreenReader {
 public:
  explicit ScreenReader(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(c_)) return;
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
  }
  ~ScreenReader() { xcb_disconnect(c_); }
  ScreenReader(const ScreenReader&) = delete;
  ScreenReader& operator=(const ScreenReader&) = delete;

  bool connected() const { return screen_ != nullptr; }
  Rect rootRect() const { return {0, 0, screen_->width_in_pixels, screen_->height_in_pixels}; }

  // The root's pixels in the rectangle by a plain GetImage (32 bits a pixel,
  // blue lowest, as the test server sends them).
  std::optional<Pixels> read(const Rect& r) {
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(c_,
                            xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root, static_cast<int16_t>(r.x),
                                          static_cast<int16_t>(r.y), static_cast<uint16_t>(r.w),
                                          static_cast<uint16_t>(r.h), ~0u),
                            nullptr);
    if (!reply) return std::nullopt;
    std::unique_ptr<xcb_get_image_reply_t, void (*)(void*)> owned(reply, std::free);
    if (xcb_get_image_data_length(reply) != r.w * r.h * 4) return std::nullopt;
    const uint8_t* bytes = xcb_get_image_data(reply);
    Pixels image{r.w, r.h, std::vector<Rgb>(static_cast<size_t>(r.w * r.h))};
    for (size_t i = 0; i < image.rgb.size(); ++i) image.rgb[i] = {bytes[i * 4 + 2], bytes[i * 4 + 1], bytes[i * 4]};
    return image;
  }

  void warpPointer(int64_t x, int64_t y) {
    xcb_warp_pointer(c_, XCB_NONE, screen_->root, 0, 0, 0, 0, static_cast<int16_t>(x), static_cast<int16_t>(y));
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // a round trip: it has happened
  }

  // A window's own area (without the frame around it) in root pixels.
  Rect clientRect(uint32_t window) {
    auto geometry = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
    auto origin = xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window, screen_->root, 0, 0),
                                                  nullptr);
    Rect r;
    if (geometry && origin) r = {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
    std::free(geometry);
    std::free(origin);
    return r;
  }

 private:
  xcb_connection_t* c_;
  xcb_screen_t* screen_ = nullptr;
};

// A window of one colour (tests/live/apps/color_app.py) run as the test's
// own child, at a requested place and client size.
class ColorApp {
 public:
  ColorApp(const EnvMap& env, const std::string& appId, Rgb colour, const Rect& where) : appId_(appId) {
    process_ = std::make_unique<LiveProcess>(
        std::vector<std::string>{"/usr/bin/python3", kColorApp, appId, appId, hex(colour), std::to_string(where.x),
                                 std::to_string(where.y), std::to_string(where.w), std::to_string(where.h)},
        env);
    if (std::optional<Json> ready = nextReport("ready")) window_ = ready->value("window", uint32_t{0});
  }

  pid_t pid() const { return process_->pid(); }
  uint32_t window() const { return window_; }
  const std::string& appId() const { return appId_; }

  // Asks the window manager to iconify the window; true once the
  // application says it is.
  bool iconify() {
    if (!process_->write("iconify\n")) return false;
    std::optional<Json> state = nextReport("state");
    return state && state->value("iconified", false);
  }
  void end() { process_->end(); }

 private:
  std::optional<Json> nextReport(const std::string& event) {
    auto deadline = deadlineIn();
    while (std::optional<std::string> line = process_->readLine(deadline)) {
      Json report = Json::parse(*line, nullptr, false);
      if (report.is_object() && report.value("event", "") == event) return report;
    }
    return std::nullopt;
  }

  std::string appId_;
  std::unique_ptr<LiveProcess> process_;
  uint32_t window_ = 0;
};

// Where the two colour windows go: the second covers the first's lower right.
constexpr Rect kUnderPlace{100, 100, 400, 300};
constexpr Rect kOverPlace{300, 250, 400, 300};

// A window covered by another, both of this test's own colour app; one
// companion; and the test's own view of the screen.
class LiveCapture : public LiveTest {
 protected:
  void SetUp() override {
    LiveTest::SetUp();
    if (HasFatalFailure()) return;
    screen = std::make_unique<ScreenReader>(desktop().display());
    ASSERT_TRUE(screen->connected());
    under = startColorApp("org.example.ColorUnder", kUnder, kUnderPlace);
    over = startColorApp("org.example.ColorOver", kOver, kOverPlace);
    if (HasFatalFailure()) return;
    companion = startCompanion();
  }
  void TearDown() override {
    if (!companion) return;
    expectCleanExit(*companion);
  }

  std::unique_ptr<ColorApp> startColorApp(const std::string& appId, Rgb colour, const Rect& where) {
    auto app = std::make_unique<ColorApp>(desktop().env(), appId, colour, where);
    EXPECT_NE(app->window(), 0u) << appId << " reported no window";
    if (app->window() != 0) {
      EXPECT_TRUE(observer().awaitActive(app->window())) << appId << " never active";
    }
    return app;
  }

  // The error reply of a capture that must fail.
  void expectCaptureFailed(const Json& params) {
    Json reply = companion->request("capture-window", params);
    EXPECT_EQ(reply.value("ok", true), false) << reply.dump().substr(0, 300);
    EXPECT_EQ(reply.value("error", Json()), Json({{"code", "capture-failed"}, {"message", kNoWindowMessage}}));
  }

  std::unique_ptr<ScreenReader> screen;
  std::unique_ptr<ColorApp> under, over;
  std::unique_ptr<CompanionSession> companion;
};

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

TEST_F(LiveCapture, FrameEqualsTheServersPixelsWithTheCursorDrawnIn) {
  Rect overClient = screen->clientRect(over->window());
  // The pointer over the middle of a plain colour, so its image shows.
  int64_t px = overClient.x + overClient.w / 2, py = overClient.y + overClient.h / 2;
  screen->warpPointer(px, py);
  const Rect cursorArea{px - 64, py - 64, 128, 128};
  const Rect root = screen->rootRect();

  // The server's pixels before and after the capture: the same pixels both
  // times, or the screen changed meanwhile and the round is taken again.
  std::optional<Pixels> server, captured;
  Json result;
  for (int round = 0; round < 5; ++round) {
    server = screen->read(root);
    int64_t before = nowMs();
    result = companion->call("capture-frame");
    int64_t after = nowMs();
    std::optional<Pixels> again = screen->read(root);
    ASSERT_TRUE(server && again) << "GetImage of the root failed";
    ASSERT_TRUE(result.is_object()) << result.dump();
    EXPECT_EQ(result["format"], "png");
    EXPECT_EQ(result["width"], root.w);
    EXPECT_EQ(result["height"], root.h);
    EXPECT_TRUE(result["at"].is_number_integer() && result["at"] >= before && result["at"] <= after) << result["at"];
    captured = decodeCapture(result);
    ASSERT_TRUE(captured);
    if (*server == *again) break;
  }
  EXPECT_EQ(firstDifference(*captured, *server, cursorArea), "");
  // Without the cursor the pointer's surroundings are one colour; the
  // capture must show something else there.
  ASSERT_EQ(firstOtherColour(*server, cursorArea, kOver), "") << "the premise: the pointer is over a plain colour";
  EXPECT_NE(firstOtherColour(*captured, cursorArea, kOver), "") << "no cursor drawn at " << px << ", " << py;
}

TEST_F(LiveCapture, ACoveredWindowShowsItsOwnPixelsWithoutTheCursor) {
  const WindowFacts facts = observer().facts(under->window());
  const Rect client = screen->clientRect(under->window());
  const Rect covered = intersect(client, screen->clientRect(over->window()));
  ASSERT_GT(covered.w * covered.h, 0) << "the windows do not overlap";
  std::optional<Pixels> coveredOnScreen = screen->read(covered);
  ASSERT_TRUE(coveredOnScreen);
  ASSERT_EQ(firstOtherColour(*coveredOnScreen, {0, 0, covered.w, covered.h}, kOver), "")
      << "the premise: the covering window is in front";
  // The pointer over the window's uncovered part: it must not be drawn in.
  screen->warpPointer(client.x + 40, client.y + 40);
  // The frame's top edge left of the covering window, as the screen shows it.
  const Rect top{facts.frame.x, facts.frame.y, covered.x - facts.frame.x, client.y - facts.frame.y};
  std::optional<Pixels> topOnScreen = screen->read(top);
  ASSERT_TRUE(topOnScreen);

  const Json cases[] = {{{"pid", under->pid()}}, {{"bundleId", under->appId()}}};
  for (const Json& params : cases) {
    SCOPED_TRACE(params.dump());
    Json result = companion->call("capture-window", params);
    ASSERT_TRUE(result.is_object()) << result.dump();
    EXPECT_EQ(result["windowId"], under->window());
    EXPECT_EQ(result["bounds"],
              Json({{"x", facts.frame.x}, {"y", facts.frame.y}, {"width", facts.frame.w}, {"height", facts.frame.h}}));
    std::optional<Pixels> image = decodeCapture(result);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, facts.frame.w);
    ASSERT_EQ(image->height, facts.frame.h);
    EXPECT_EQ(result["width"], image->width);
    EXPECT_EQ(result["height"], image->height);
    // The whole client area, the covered part too, is the window's colour.
    Rect own{client.x - facts.frame.x, client.y - facts.frame.y, client.w, client.h};
    EXPECT_EQ(firstOtherColour(*image, own, kUnder), "");
    Pixels imageTop{top.w, top.h, {}};
    for (int64_t y = 0; y < top.h; ++y)
      for (int64_t x = 0; x < top.w; ++x) imageTop.rgb.push_back(image->at(x, y));
    EXPECT_EQ(firstDifference(imageTop, *topOnScreen), "") << "the frame's top edge";
  }
}

TEST_F(LiveCapture, WindowsThatAreIconifiedGoneOrNeverWereCannotBeCaptured) {
  ASSERT_TRUE(under->iconify()) << "the window was not iconified";
  expectCaptureFailed({{"pid", under->pid()}});
  expectCaptureFailed({{"bundleId", under->appId()}});

  uint32_t goneWindow = over->window();
  pid_t gonePid = over->pid();
  over->end();
  observer().awaitManaged(goneWindow, false);
  expectCaptureFailed({{"pid", gonePid}});
  expectCaptureFailed({{"bundleId", "org.example.ColorOver"}});
  // Processes without any window: this test and the companion itself.
  expectCaptureFailed({{"pid", ::getpid()}});
  expectCaptureFailed({{"pid", companion->pid()}});
}

}  // namespace
}  // namespace tarnwick::live
