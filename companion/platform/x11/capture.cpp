#include "companion/platform/x11/capture.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <cmath>
#include <utility>

#include "companion/platform/linux/pixels.h"
#include "companion/platform/x11/top_levels.h"

namespace tarnwick::x11 {
namespace {

constexpr uint32_t kAllPlanes = ~0u;
constexpr const char* kConnectionLost = "the display connection is lost";

// The reply belongs to xcb's own cache and must not be freed, unlike the replies wrapped in
// ownReply.
bool present(xcb_connection_t* c, xcb_extension_t* extension) {
  const xcb_query_extension_reply_t* reply = xcb_get_extension_data(c, extension);
  return reply && reply->present;
}

// Whether the server sends 32-bit pixels, lowest byte first, for depth 24.
bool readablePixels(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
    // Depth 24 may also be packed into 3 bytes a pixel, which the strides of width * 4 further
    // down would misread.
    if (it.data->depth == 24) return it.data->bits_per_pixel == 32;
  }
  return false;
}

// The error is null when the request failed without an X error, as on a broken connection; the
// text then ends after "failed".
std::string describe(const xcb_generic_error_t* error, const char* call) {
  return std::string(call) + " failed" + (error ? " (X error " + std::to_string(error->error_code) + ")" : "");
}

}  // namespace

X11Capture::X11Capture(Connection& connection) : DesktopCapture(nullptr), connection_(connection) {
  xcb_connection_t* c = connection_.xcb();
  hasShm_ = present(c, &xcb_shm_id);
  hasRandr_ = present(c, &xcb_randr_id);
  hasXFixes_ = present(c, &xcb_xfixes_id);
  hasComposite_ = present(c, &xcb_composite_id);
  // Each extension wants its version asked before its first use.
  auto fixes = xcb_xfixes_query_version(c, 5, 0);
  auto composite = xcb_composite_query_version(c, 0, 4);
  auto randr = xcb_randr_query_version(c, 1, 5);
  if (hasXFixes_) hasXFixes_ = ownReply(xcb_xfixes_query_version_reply(c, fixes, nullptr)) != nullptr;
  if (hasComposite_) hasComposite_ = ownReply(xcb_composite_query_version_reply(c, composite, nullptr)) != nullptr;
  if (hasRandr_) {
    auto version = ownReply(xcb_randr_query_version_reply(c, randr, nullptr));
    hasRandr_ = version && (version->major_version > 1 || version->minor_version >= 5);
  }
  if (hasComposite_) {
    // Every top level keeps its own pixels from now on; redirecting only
    // when a capture asks would need ~20 ms before the pixels are there.
    xcb_composite_redirect_subwindows(c, connection_.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
  }
  connection_.flush("xcb_composite_redirect_subwindows");
}

// The segment is detached through the connection, which therefore has to outlive this object.
X11Capture::~X11Capture() { dropSegment(); }

bool X11Capture::preflightAccess() {
  // The connection is tested first because xcb_get_setup gives null on a broken one, and
  // readablePixels dereferences it.
  return connection_.alive("checking screen capture") && readablePixels(connection_.xcb());
}

std::vector<Monitor> X11Capture::readMonitors() {
  xcb_connection_t* c = connection_.xcb();
  std::vector<Monitor> monitors;
  if (hasRandr_) {
    auto reply = ownReply(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, connection_.root(), 1), nullptr));
    if (reply) {
      for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
        monitors.push_back(
            Monitor{it.data->name, it.data->x, it.data->y, it.data->width, it.data->height, it.data->primary != 0});
      }
    }
  }
  if (monitors.empty()) monitors.push_back(Monitor{1, 0, 0, connection_.width(), connection_.height()});
  putFirstDisplayFirst(monitors);
  return monitors;
}

std::optional<std::string> X11Capture::cannotList() {
  if (connection_.alive("listing shareable content")) return std::nullopt;
  return kConnectionLost;
}

std::optional<std::string> X11Capture::cannotCapture() {
  if (connection_.alive("capturing")) return std::nullopt;
  return kConnectionLost;
}

std::optional<std::vector<Display>> X11Capture::listDisplays(std::string&) {
  monitors_ = readMonitors();
  std::vector<Display> displays;
  for (const Monitor& m : monitors_) displays.push_back(Display{m.id, m.width, m.height});
  return displays;
}

std::optional<std::vector<ShareableWindow>> X11Capture::listWindows(bool excludeDesktopWindows, bool onScreenOnly,
                                                                    std::string& error) {
  std::vector<ShareableWindow> windows;
  for (const TopLevel& w : readTopLevels(connection_).frontFirst) {
    if (onScreenOnly && !w.onScreen) continue;
    if (excludeDesktopWindows && w.desktopElement) continue;
    windows.push_back(ShareableWindow{w.id, Rect{{w.x, w.y}, {w.width, w.height}}});
  }
  // The connection may have been lost while the windows were read.
  if (std::optional<std::string> why = cannotList()) {
    error = *why;
    return std::nullopt;
  }
  return windows;
}

std::optional<Image> X11Capture::captureDisplay(const Display& display, bool withCursor, std::string& error) {
  const Monitor* monitor = nullptr;
  for (const Monitor& m : monitors_) {
    if (m.id == display.displayID) monitor = &m;
  }
  if (!monitor) {
    error = "the display is gone";
    return std::nullopt;
  }
  std::optional<Image> image = grab(connection_.root(), monitor->x, monitor->y, monitor->width, monitor->height, error);
  if (!image) return std::nullopt;
  if (withCursor) drawCursorOver(*image, monitor->x, monitor->y);
  return image;
}

std::optional<Image> X11Capture::captureWindow(const ShareableWindow& window, std::string& error) {
  xcb_connection_t* c = connection_.xcb();
  // The frame the window manager put around the window is the top level
  // that holds the pixels of both.
  xcb_window_t frame = window.windowID;
  for (int depth = 0; depth < 32; ++depth) {
    auto tree = ownReply(xcb_query_tree_reply(c, xcb_query_tree(c, frame), nullptr));
    if (!tree) {
      error = "the window is gone";
      return std::nullopt;
    }
    if (tree->parent == connection_.root()) break;
    frame = tree->parent;
  }
  auto geometry = ownReply(xcb_get_geometry_reply(c, xcb_get_geometry(c, frame), nullptr));
  if (!geometry) {
    error = "the window is gone";
    return std::nullopt;
  }
  uint32_t drawable = frame;
  xcb_pixmap_t pixmap = XCB_NONE;
  if (hasComposite_) {
    pixmap = xcb_generate_id(c);
    auto named = xcb_composite_name_window_pixmap_checked(c, frame, pixmap);
    if (auto failure = ownReply(xcb_request_check(c, named))) {
      error = describe(failure.get(), "xcb_composite_name_window_pixmap") + ": the window is not on screen";
      return std::nullopt;
    }
    drawable = pixmap;
  }
  std::optional<Image> image = grab(drawable, 0, 0, geometry->width, geometry->height, error);
  if (pixmap != XCB_NONE) xcb_free_pixmap(c, pixmap);
  return image;
}

std::optional<Image> X11Capture::grab(uint32_t drawable, int x, int y, int width, int height, std::string& error) {
  if (!readablePixels(connection_.xcb())) {
    error = "the display's pixel format is not supported";
    return std::nullopt;
  }
  if (std::optional<Image> image = grabShared(drawable, x, y, width, height)) return image;
  xcb_connection_t* c = connection_.xcb();
  xcb_generic_error_t* failure = nullptr;
  auto reply = ownReply(xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, x, y, width, height, kAllPlanes), &failure));
  auto ownedFailure = ownReply(failure);
  if (!reply || height <= 0) {
    error = describe(failure, "xcb_get_image");
    return std::nullopt;
  }
  int stride = xcb_get_image_data_length(reply.get()) / height;
  if (stride < width * 4) {
    error = "xcb_get_image gave a short image";
    return std::nullopt;
  }
  return pixels::toRgba(pixels::Rows{width, height, stride, xcb_get_image_data(reply.get())}, pixels::kBgrx);
}

std::optional<Image> X11Capture::grabShared(uint32_t drawable, int x, int y, int width, int height) {
  size_t bytes = static_cast<size_t>(width) * height * 4;
  if (!hasShm_ || !ensureSegment(bytes)) return std::nullopt;
  xcb_connection_t* c = connection_.xcb();
  auto reply = ownReply(xcb_shm_get_image_reply(
      c, xcb_shm_get_image(c, drawable, x, y, width, height, kAllPlanes, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_.xid, 0),
      nullptr));
  if (!reply || reply->size < bytes) return std::nullopt;
  return pixels::toRgba(pixels::Rows{width, height, width * 4, static_cast<const uint8_t*>(segment_.address)},
                        pixels::kBgrx);
}

// Keeps one segment for reuse and replaces it only when it is too small. A false result also
// clears hasShm_, so grabShared does not try again for the life of this object.
bool X11Capture::ensureSegment(size_t bytes) {
  if (segment_.address && segment_.size >= bytes) return true;
  dropSegment();
  // At least a full screen is reserved: a 400 by 300 window needs 480000 bytes, but on a 1920 by
  // 1080 screen 8294400 are taken, and later captures up to that size fit.
  size_t size = std::max(bytes, static_cast<size_t>(connection_.width()) * connection_.height() * 4);
  int id = ::shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (id < 0) return hasShm_ = false;
  void* address = ::shmat(id, nullptr, 0);
  xcb_connection_t* c = connection_.xcb();
  uint32_t xid = xcb_generate_id(c);
  bool attached = false;
  if (address != reinterpret_cast<void*>(-1)) {
    // The check waits until the server has attached. That has to happen before the removal mark
    // below, after which a new attach may be refused.
    auto failure = ownReply(xcb_request_check(c, xcb_shm_attach_checked(c, xid, id, 0)));
    attached = !failure;
  }
  // Marked for removal at once: it goes away with the last process using it.
  ::shmctl(id, IPC_RMID, nullptr);
  if (!attached) {
    // shmat reports failure as -1, not null, and only a real mapping may be undone. With the
    // removal mark set, the kernel then frees the memory.
    if (address != reinterpret_cast<void*>(-1)) ::shmdt(address);
    return hasShm_ = false;  // a server that cannot share memory with us: plain requests from now on
  }
  segment_ = Segment{xid, address, size};
  return true;
}

void X11Capture::dropSegment() {
  if (!segment_.address) return;
  // The server can be told only over a live connection; our own mapping is undone either way.
  // Clearing segment_ at the end makes a second call do nothing.
  if (connection_.alive()) {
    xcb_shm_detach(connection_.xcb(), segment_.xid);
    connection_.flush("xcb_shm_detach");
  }
  ::shmdt(segment_.address);
  segment_ = Segment{};
}

void X11Capture::drawCursorOver(Image& image, int originX, int originY) {
  if (!hasXFixes_) return;
  xcb_connection_t* c = connection_.xcb();
  auto cursor = ownReply(xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
  if (!cursor) return;
  pixels::CursorImage picture{cursor->x - cursor->xhot - originX, cursor->y - cursor->yhot - originY, cursor->width,
                              cursor->height, xcb_xfixes_get_cursor_image_cursor_image(cursor.get())};
  pixels::drawCursor(image, picture);
}

}  // namespace tarnwick::x11
