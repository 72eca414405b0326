#pragma once
// The companion's connection to an X server: opening it, the atoms and
// extensions the services use, and what happens when the server goes away.

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::x11 {

// The atoms the services read or send, interned once in one batch.
struct Atoms {
  xcb_atom_t netClientList = 0;
  xcb_atom_t netClientListStacking = 0;
  xcb_atom_t netActiveWindow = 0;
  xcb_atom_t netCurrentDesktop = 0;
  xcb_atom_t netSupportingWmCheck = 0;
  xcb_atom_t netWmPid = 0;
  xcb_atom_t netWmName = 0;
  xcb_atom_t netWmDesktop = 0;
  xcb_atom_t netWmState = 0;
  xcb_atom_t netWmStateHidden = 0;
  xcb_atom_t netWmStateSkipTaskbar = 0;
  xcb_atom_t netWmWindowType = 0;
  xcb_atom_t netFrameExtents = 0;
  xcb_atom_t netMoveresizeWindow = 0;
  xcb_atom_t utf8String = 0;
  xcb_atom_t wmState = 0;
  xcb_atom_t gtkApplicationId = 0;
  // Window types, in the order of kWindowTypeNames.
  std::vector<xcb_atom_t> windowTypes;
};

// Window types, as the suffix after _NET_WM_WINDOW_TYPE_.
inline constexpr const char* kWindowTypeNames[] = {
    "DESKTOP", "DOCK",          "TOOLBAR",      "MENU",    "UTILITY", "SPLASH", "DIALOG",
    "NORMAL",  "DROPDOWN_MENU", "POPUP_MENU",   "TOOLTIP", "NOTIFICATION", "COMBO", "DND"};

// An open connection with its screen, atoms and extensions. Once the server
// is gone every call is answered as for an empty desktop.
class Connection {
 public:
  // Opens the display named by DISPLAY; nothing when no server answers.
  static std::unique_ptr<Connection> open();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  xcb_connection_t* xcb() const { return conn_; }
  xcb_window_t root() const { return screen_->root; }
  uint16_t width() const { return screen_->width_in_pixels; }
  uint16_t height() const { return screen_->height_in_pixels; }
  const Atoms& atoms() const { return atoms_; }
  bool hasXTest() const { return hasXTest_; }
  bool hasXRes() const { return hasXRes_; }

  // Whether the server can still be reached. The first time it cannot, a
  // diagnostic names the call that found out.
  bool alive(std::string_view during = {});
  // Sends what is queued and reports whether the server is still there.
  bool flush(std::string_view during);
  // Sends the window manager a request about a window (an EWMH client
  // message to the root) and reports whether the server is still there.
  bool askWindowManager(xcb_window_t window, xcb_atom_t type, const uint32_t (&data)[5]);
  // A round trip: every request sent before has been processed by the
  // server when it returns true.
  bool sync(std::string_view during);
  // The same round trip, given up after timeoutMillis: false then, or when
  // the server is gone.
  bool syncWithin(int timeoutMillis, std::string_view during);

 private:
  Connection(xcb_connection_t* conn, xcb_screen_t* screen);
  void internAtoms();

  xcb_connection_t* conn_;
  xcb_screen_t* screen_;
  Atoms atoms_;
  bool hasXTest_ = false;
  bool hasXRes_ = false;
  bool lost_ = false;
};

// A reply owned by the caller and freed with free().
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> ownReply(T* reply) {
  return Reply<T>(reply, &std::free);
}

// The 32-bit items of a property reply (CARDINAL, WINDOW, ATOM lists).
std::vector<uint32_t> propertyValues32(const xcb_get_property_reply_t* reply);
// The bytes of a property reply (strings).
std::string propertyBytes(const xcb_get_property_reply_t* reply);

}  // namespace tarnwick::x11
