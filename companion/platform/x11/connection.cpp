#include "companion/platform/x11/connection.h"

#include <algorithm>
#include <iterator>

#include <poll.h>
#include <xcb/res.h>
#include <xcb/xcbext.h>
#include <xcb/xtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "companion/platform/diagnostics.h"

namespace tarnwick::x11 {

std::unique_ptr<Connection> Connection::open() {
  int screenNumber = 0;
  xcb_connection_t* conn = xcb_connect(nullptr, &screenNumber);
  // xcb_connect reports failure through a connection in an error state, and that object still has
  // to be disconnected.
  if (!conn || xcb_connection_has_error(conn)) {
    if (conn) xcb_disconnect(conn);
    return nullptr;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
  // The server's screens form a list without random access, so the preferred one is reached by
  // stepping. Running out of screens counts as a failure to open.
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    xcb_disconnect(conn);
    return nullptr;
  }
  return std::unique_ptr<Connection>(new Connection(conn, it.data));
}

// The screen pointer points into the connection's setup data, so it is valid only until the
// destructor disconnects.
Connection::Connection(xcb_connection_t* conn, xcb_screen_t* screen) : conn_(conn), screen_(screen) {
  // Both extension queries are sent before the atom requests, so their answers can arrive during
  // the same wait instead of costing a round trip each.
  xcb_prefetch_extension_data(conn_, &xcb_test_id);
  xcb_prefetch_extension_data(conn_, &xcb_res_id);
  internAtoms();
  const xcb_query_extension_reply_t* test = xcb_get_extension_data(conn_, &xcb_test_id);
  hasXTest_ = test && test->present;
  const xcb_query_extension_reply_t* res = xcb_get_extension_data(conn_, &xcb_res_id);
  hasXRes_ = res && res->present;
}

Connection::~Connection() { xcb_disconnect(conn_); }

void Connection::internAtoms() {
  struct Wanted {
    const char* name;
    xcb_atom_t* slot;
  };
  std::vector<Wanted> wanted = {
      {"_NET_CLIENT_LIST", &atoms_.netClientList},
      {"_NET_CLIENT_LIST_STACKING", &atoms_.netClientListStacking},
      {"_NET_ACTIVE_WINDOW", &atoms_.netActiveWindow},
      {"_NET_CURRENT_DESKTOP", &atoms_.netCurrentDesktop},
      {"_NET_SUPPORTING_WM_CHECK", &atoms_.netSupportingWmCheck},
      {"_NET_WM_PID", &atoms_.netWmPid},
      {"_NET_WM_NAME", &atoms_.netWmName},
      {"_NET_WM_DESKTOP", &atoms_.netWmDesktop},
      {"_NET_WM_STATE", &atoms_.netWmState},
      {"_NET_WM_STATE_HIDDEN", &atoms_.netWmStateHidden},
      {"_NET_WM_STATE_SKIP_TASKBAR", &atoms_.netWmStateSkipTaskbar},
      {"_NET_WM_WINDOW_TYPE", &atoms_.netWmWindowType},
      {"_NET_FRAME_EXTENTS", &atoms_.netFrameExtents},
      {"_NET_MOVERESIZE_WINDOW", &atoms_.netMoveresizeWindow},
      {"UTF8_STRING", &atoms_.utf8String},
      {"WM_STATE", &atoms_.wmState},
      {"_GTK_APPLICATION_ID", &atoms_.gtkApplicationId},
  };
  std::vector<std::string> typeNames;
  for (const char* type : kWindowTypeNames) typeNames.push_back(std::string("_NET_WM_WINDOW_TYPE_") + type);
  // The slots taken below are pointers into windowTypes and into the strings of typeNames, so both
  // vectors must have their final size by now; growing either later would leave them dangling.
  atoms_.windowTypes.resize(typeNames.size());
  for (size_t i = 0; i < typeNames.size(); ++i) wanted.push_back({typeNames[i].c_str(), &atoms_.windowTypes[i]});

  // All requests first, then all replies: one round trip.
  std::vector<xcb_intern_atom_cookie_t> cookies;
  for (const Wanted& w : wanted) cookies.push_back(xcb_intern_atom(conn_, 0, std::strlen(w.name), w.name));
  // A failed request leaves XCB_ATOM_NONE in its slot, and the remaining replies are still
  // collected.
  for (size_t i = 0; i < wanted.size(); ++i) {
    auto reply = ownReply(xcb_intern_atom_reply(conn_, cookies[i], nullptr));
    *wanted[i].slot = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
}

bool Connection::alive(std::string_view during) {
  if (lost_) return false;
  if (xcb_connection_has_error(conn_) == 0) return true;
  // Setting the flag before logging keeps the message to one per connection, however many calls
  // fail afterwards.
  lost_ = true;
  log("display connection lost" + (during.empty() ? std::string() : " during " + std::string(during)) +
      "; answering as a desktop that offers nothing");
  return false;
}

bool Connection::flush(std::string_view during) {
  if (lost_) return false;
  xcb_flush(conn_);
  return alive(during);
}

bool Connection::askWindowManager(xcb_window_t window, xcb_atom_t type, const uint32_t (&data)[5]) {
  if (lost_) return false;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = type;
  std::copy(std::begin(data), std::end(data), message.data.data32);
  // The event goes to the root with the substructure masks because that is where a window manager
  // listens for EWMH requests. True means only that the connection survived the flush, not that
  // the request was honoured.
  xcb_send_event(conn_, 0, root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  return flush("asking the window manager");
}

bool Connection::sync(std::string_view during) {
  if (lost_) return false;
  // GetInputFocus is used only for having a reply: the server handles a client's requests in
  // order, so its answer shows that the earlier ones are done.
  auto reply = ownReply(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
  return alive(during) && reply != nullptr;
}

bool Connection::syncWithin(int timeoutMillis, std::string_view during) {
  if (lost_) return false;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMillis);
  xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(conn_);
  xcb_flush(conn_);
  while (alive(during)) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(conn_, cookie.sequence, &reply, &error)) {
      std::free(error);
      std::free(reply);
      return alive(during) && reply != nullptr;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd fd{xcb_get_file_descriptor(conn_), POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
  }
  // A server that answers later must not leave its reply queued for ever.
  xcb_discard_reply(conn_, cookie.sequence);
  if (!lost_) log("the display did not answer in time" + (during.empty() ? std::string() : " during " + std::string(during)));
  return false;
}

std::vector<uint32_t> propertyValues32(const xcb_get_property_reply_t* reply) {
  if (!reply || reply->format != 32) return {};
  auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
  // The length is in bytes, so a reply of 12 bytes holds 3 values. A missing property has format 0
  // and was turned away above.
  int count = xcb_get_property_value_length(reply) / 4;
  return std::vector<uint32_t>(data, data + count);
}

std::string propertyBytes(const xcb_get_property_reply_t* reply) {
  if (!reply || reply->format != 8) return {};
  auto* data = static_cast<const char*>(xcb_get_property_value(reply));
  return std::string(data, xcb_get_property_value_length(reply));
}

}  // namespace tarnwick::x11
