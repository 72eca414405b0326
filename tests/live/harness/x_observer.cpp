/*
 * Reads a display's state in two ways: held keys, held buttons and map state come straight from
 * the X server over an XCB connection, while window properties and geometry are parsed from the
 * text that xprop and xwininfo print. The text helpers turn missing output into empty lists or
 * zeros, so a failed tool run looks like an absent property. The await methods repeat these reads
 * through one polling loop until a condition holds or the deadline passes. The tools get the
 * stored environment and do not use the XCB connection, so they can answer even when it failed to
 * open.
 */
#include "tests/live/harness/x_observer.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <regex>
#include <thread>

namespace tarnwick::live {
namespace {

// The window ids an xprop line lists ("window id # 0x400007, 0x600007").
std::vector<uint32_t> windowIds(const std::string& text) {
  std::vector<uint32_t> ids;
  static const std::regex hex("0x[0-9a-fA-F]+");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), hex); it != std::sregex_iterator(); ++it)
    ids.push_back(static_cast<uint32_t>(std::stoul(it->str(), nullptr, 16)));
  return ids;
}

// The integers after "=" in an xprop line ("_NET_FRAME_EXTENTS = 1, 1, 20, 5").
std::vector<int64_t> cardinals(const std::string& text) {
  // Only text after the equals sign is scanned, so digits in a property's name are not taken for
  // values. A line without one gives an empty list.
  std::vector<int64_t> values;
  size_t eq = text.find('=');
  if (eq == std::string::npos) return values;
  static const std::regex number("-?[0-9]+");
  std::string rest = text.substr(eq + 1);
  for (auto it = std::sregex_iterator(rest.begin(), rest.end(), number); it != std::sregex_iterator(); ++it)
    values.push_back(std::stoll(it->str()));
  return values;
}

// The quoted strings of an xprop line, in order.
std::vector<std::string> quoted(const std::string& text) {
  std::vector<std::string> strings;
  // Escaped quotes do not end a string, and the captured text keeps its backslashes as printed.
  static const std::regex string("\"((?:[^\"\\\\]|\\\\.)*)\"");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), string); it != std::sregex_iterator(); ++it)
    strings.push_back((*it)[1].str());
  return strings;
}

// One "Label:  value" number from xwininfo's report.
int64_t xwininfoField(const std::string& report, const std::string& label) {
  // The colon is part of the search, and stoll skips the blanks after it: "Width: 800" gives 800.
  // A missing label gives 0.
  size_t at = report.find(label + ":");
  return at == std::string::npos ? 0 : std::stoll(report.substr(at + label.size() + 1));
}

template <typename F>
bool pollUntil(F done) {
  // The condition is tested before the clock, so it runs at least once even if the deadline has
  // already passed.
  auto deadline = deadlineIn();
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

}  // namespace

XObserver::XObserver(const EnvMap& desktopEnv) : env_(desktopEnv) {
  xcb_connection_t* c = xcb_connect(env_.at("DISPLAY").c_str(), nullptr);
  // xcb_connect returns an object even on failure, and that object must still be disconnected.
  // connection_ then stays null, which the other methods test.
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return;
  }
  connection_ = c;
}

XObserver::~XObserver() {
  if (connection_) xcb_disconnect(connection_);
}

std::vector<int> XObserver::heldKeys() {
  std::vector<int> held;
  if (!connection_) return held;
  // XCB replies are allocated with malloc, hence free as the deleter.
  std::unique_ptr<xcb_query_keymap_reply_t, decltype(&std::free)> reply(
      xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr), &std::free);
  if (!reply) return held;
  // The keymap is 256 bits, eight codes to a byte, lowest bit first: code 38 is bit 6 of byte 4.
  for (int code = 0; code < 256; ++code)
    if (reply->keys[code / 8] & (1 << (code % 8))) held.push_back(code);
  return held;
}

std::vector<int> XObserver::heldButtons() {
  std::vector<int> held;
  if (!connection_) return held;
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
      xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root), nullptr), &std::free);
  if (!reply) return held;
  // The mask also carries modifier bits, so only the five button bits are tested; button 3 is the
  // first button's bit shifted left by 2.
  for (int button = 1; button <= 5; ++button)
    if (reply->mask & (XCB_BUTTON_MASK_1 << (button - 1))) held.push_back(button);
  return held;
}

bool XObserver::awaitNothingHeld() {
  return pollUntil([&] { return heldKeys().empty() && heldButtons().empty(); });
}

std::optional<std::string> XObserver::xprop(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xprop", "-notype"};
  argv.insert(argv.end(), args.begin(), args.end());
  return runTool(argv, env_);
}

std::optional<uint32_t> XObserver::activeWindow() {
  std::optional<std::string> line = xprop({"-root", "_NET_ACTIVE_WINDOW"});
  if (!line) return std::nullopt;
  std::vector<uint32_t> ids = windowIds(*line);
  // An id of 0 means that no window is active.
  if (ids.empty() || ids[0] == 0) return std::nullopt;
  return ids[0];
}

bool XObserver::awaitActive(uint32_t window) {
  return pollUntil([&] { return activeWindow() == window; });
}

bool XObserver::awaitIconified(uint32_t window) {
  const std::string id = std::to_string(window);
  return pollUntil([&] { return xprop({"-id", id, "WM_STATE"}).value_or("").find("Iconic") != std::string::npos; });
}

bool XObserver::awaitManaged(uint32_t window, bool managed) {
  return pollUntil([&] {
    std::vector<uint32_t> ids = stacking();
    return (std::find(ids.begin(), ids.end(), window) != ids.end()) == managed;
  });
}

bool XObserver::awaitViewable(uint32_t window) {
  if (!connection_) return false;
  return pollUntil([&] {
    // An unknown window yields a null reply, which counts as not viewable yet, so polling goes on.
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr), &std::free);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
  });
}

std::vector<uint32_t> XObserver::stacking() {
  return windowIds(xprop({"-root", "_NET_CLIENT_LIST_STACKING"}).value_or(""));
}

WindowFacts XObserver::facts(uint32_t window) {
  WindowFacts f;
  f.id = window;
  std::string id = std::to_string(window);
  std::vector<int64_t> pid = cardinals(xprop({"-id", id, "_NET_WM_PID"}).value_or(""));
  if (!pid.empty()) f.pid = pid[0];
  std::vector<std::string> name = quoted(xprop({"-id", id, "_NET_WM_NAME"}).value_or(""));
  if (!name.empty()) f.title = name[0];
  std::vector<std::string> appId = quoted(xprop({"-id", id, "_GTK_APPLICATION_ID"}).value_or(""));
  if (!appId.empty()) f.appId = appId[0];
  std::vector<std::string> wmClass = quoted(xprop({"-id", id, "WM_CLASS"}).value_or(""));
  // WM_CLASS holds the instance name, then the class; anything but two strings leaves the field
  // empty.
  if (wmClass.size() == 2) f.wmClass = wmClass[1];
  std::vector<int64_t> extents = cardinals(xprop({"-id", id, "_NET_FRAME_EXTENTS"}).value_or(""));
  // Absent extents become four zeros, making the frame equal to the client area.
  extents.resize(4, 0);  // left, right, top, bottom
  std::string info = runTool({"xwininfo", "-id", id}, env_).value_or("");
  // With extents 1, 1, 20, 5, a client at (101, 220) sized 800 by 600 gives a frame at (100, 200)
  // sized 802 by 625.
  f.frame = {xwininfoField(info, "Absolute upper-left X") - extents[0],
             xwininfoField(info, "Absolute upper-left Y") - extents[2],
             xwininfoField(info, "Width") + extents[0] + extents[1],
             xwininfoField(info, "Height") + extents[2] + extents[3]};
  return f;
}

}  // namespace tarnwick::live
