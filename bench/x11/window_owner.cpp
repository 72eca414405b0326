#include "window_owner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "companion_pipe.h"

namespace tarnwick::bench {
namespace {

constexpr int kSide = 100;       // window width and height
constexpr int kCellWidth = 120;  // grid cell, room for the frame
constexpr int kCellHeight = 150;
constexpr auto kManagedPatience = std::chrono::seconds(30);
constexpr auto kNudgeAfter = std::chrono::seconds(1);
constexpr uint32_t kUserPosition = 1;     // WM_SIZE_HINTS flags: USPosition
constexpr uint32_t kUserSize = 2;         // USSize
constexpr int kAnswerPatienceMs = 35000;  // a little more than the child's own patience
constexpr int kCommandFd = 3;             // the child's ends of the pipes
constexpr int kAnswerFd = 4;

// The atoms the child sets and reads.
struct OwnerAtoms {
  xcb_atom_t pid, name, utf8, clientList, type, typeNormal;
};

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
  auto* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

OwnerAtoms internAll(xcb_connection_t* c) {
  return {intern(c, "_NET_WM_PID"),      intern(c, "_NET_WM_NAME"),        intern(c, "UTF8_STRING"),
          intern(c, "_NET_CLIENT_LIST"), intern(c, "_NET_WM_WINDOW_TYPE"), intern(c, "_NET_WM_WINDOW_TYPE_NORMAL")};
}

void setText(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type, const std::string& text) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, 8, static_cast<uint32_t>(text.size()), text.data());
}

// One normal top level, not yet mapped, in the next free cell of a grid over the screen, so
// that the windows lie side by side on screen.
xcb_window_t createWindow(xcb_connection_t* c, const xcb_screen_t* screen, const OwnerAtoms& a, int index) {
  int columns = std::max(1, screen->width_in_pixels / kCellWidth);
  int rows = std::max(1, screen->height_in_pixels / kCellHeight);
  int cell = index % (columns * rows);
  int16_t x = static_cast<int16_t>((cell % columns) * kCellWidth + 10);
  int16_t y = static_cast<int16_t>((cell / columns) * kCellHeight + 30);
  xcb_window_t w = xcb_generate_id(c);
  uint32_t values[] = {screen->white_pixel};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, x, y, kSide, kSide, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, XCB_CW_BACK_PIXEL, values);
  uint32_t pid = static_cast<uint32_t>(::getpid());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, a.pid, XCB_ATOM_CARDINAL, 32, 1, &pid);
  static const char wmClass[] = "bench-window\0BenchWindow";
  setText(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, std::string(wmClass, sizeof wmClass));
  std::string title = "Benchmark window " + std::to_string(index + 1);
  setText(c, w, a.name, a.utf8, title);
  setText(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, title);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, a.type, XCB_ATOM_ATOM, 32, 1, &a.typeNormal);
  uint32_t hints[18] = {kUserPosition | kUserSize, static_cast<uint32_t>(x), static_cast<uint32_t>(y), kSide, kSide};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
  return w;
}

xcb_get_property_cookie_t askClientList(xcb_connection_t* c, xcb_window_t root, const OwnerAtoms& a) {
  return xcb_get_property(c, 0, root, a.clientList, XCB_ATOM_WINDOW, 0, 1 << 16);
}

std::vector<xcb_window_t> windowsOf(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  std::vector<xcb_window_t> windows;
  if (auto* list = xcb_get_property_reply(c, cookie, nullptr)) {
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
    windows.assign(ids, ids + xcb_get_property_value_length(list) / 4);
    std::free(list);
  }
  return windows;
}

// The windows the window manager manages.
std::vector<xcb_window_t> clientList(xcb_connection_t* c, xcb_window_t root, const OwnerAtoms& a) {
  return windowsOf(c, askClientList(c, root, a));
}

// How the window manager has taken the windows.
struct Managed {
  int listed = 0;    // of the windows: in _NET_CLIENT_LIST
  int viewable = 0;  // of the windows: viewable
  int shown = 0;     // of the windows: both
  int stale = 0;     // of the windows destroyed: still listed
};

Managed managedCount(xcb_connection_t* c, xcb_window_t root, const OwnerAtoms& a,
                     const std::vector<xcb_window_t>& windows, const std::vector<xcb_window_t>& destroyed) {
  auto cookie = askClientList(c, root, a);
  std::vector<xcb_get_window_attributes_cookie_t> attributes;
  for (xcb_window_t w : windows) attributes.push_back(xcb_get_window_attributes(c, w));
  Managed count;
  std::vector<bool> viewable;
  for (auto k : attributes) {
    auto* reply = xcb_get_window_attributes_reply(c, k, nullptr);
    viewable.push_back(reply && reply->map_state == XCB_MAP_STATE_VIEWABLE);
    std::free(reply);
  }
  std::vector<xcb_window_t> managed = windowsOf(c, cookie);
  auto isListed = [&](xcb_window_t w) { return std::find(managed.begin(), managed.end(), w) != managed.end(); };
  for (size_t i = 0; i < windows.size(); ++i) {
    bool listed = isListed(windows[i]);
    count.listed += listed;
    count.viewable += viewable[i];
    count.shown += listed && viewable[i];
  }
  count.stale = static_cast<int>(std::count_if(destroyed.begin(), destroyed.end(), isListed));
  return count;
}

// Maps again every window that the window manager has not taken: right
// after it starts, it can leave map requests queued until some other event
// wakes it.
void nudge(xcb_connection_t* c, xcb_window_t root, const OwnerAtoms& a, const std::vector<xcb_window_t>& windows) {
  std::vector<xcb_window_t> managed = clientList(c, root, a);
  for (xcb_window_t w : windows) {
    if (std::find(managed.begin(), managed.end(), w) == managed.end()) xcb_map_window(c, w);
  }
  xcb_flush(c);
}

// Waits until the window manager lists and shows every window and lists none
// of those destroyed.
bool awaitManaged(xcb_connection_t* c, xcb_window_t root, const OwnerAtoms& a, const std::vector<xcb_window_t>& windows,
                  const std::vector<xcb_window_t>& destroyed) {
  auto start = std::chrono::steady_clock::now();
  auto nextNudge = start + kNudgeAfter;
  for (;;) {
    Managed count = managedCount(c, root, a, windows, destroyed);
    if (count.shown == static_cast<int>(windows.size()) && count.stale == 0) return true;
    auto now = std::chrono::steady_clock::now();
    if (xcb_connection_has_error(c) || now - start > kManagedPatience) {
      std::fprintf(stderr,
                   "window owner: of %zu windows, %d listed in _NET_CLIENT_LIST, %d viewable; %d destroyed "
                   "still listed\n",
                   windows.size(), count.listed, count.viewable, count.stale);
      return false;
    }
    if (now > nextNudge) {
      nudge(c, root, a, windows);
      nextNudge = now + kNudgeAfter;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The child: keeps as many windows as each count read says, creating or
// destroying the last ones, until its input ends. Surplus windows are
// destroyed rather than hidden: a hidden window would still cost every
// window-list call a look at it.
[[noreturn]] void serveWindows() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) ::_exit(3);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  OwnerAtoms atoms = internAll(c);
  std::vector<xcb_window_t> windows;
  int32_t count = 0;
  while (::read(kCommandFd, &count, sizeof count) == sizeof count) {
    size_t wanted = static_cast<size_t>(std::max(count, 0));
    std::vector<xcb_window_t> destroyed;
    while (windows.size() > wanted) {
      xcb_destroy_window(c, windows.back());
      destroyed.push_back(windows.back());
      windows.pop_back();
    }
    while (windows.size() < wanted) {
      windows.push_back(createWindow(c, screen, atoms, static_cast<int>(windows.size())));
      xcb_map_window(c, windows.back());
    }
    xcb_flush(c);
    char answer = awaitManaged(c, screen->root, atoms, windows, destroyed) ? 'y' : 'n';
    if (::write(kAnswerFd, &answer, 1) != 1) break;
  }
  xcb_disconnect(c);
  ::_exit(0);
}

}  // namespace

WindowOwner::WindowOwner() {
  int commands[2], answers[2];
  if (::pipe2(commands, O_CLOEXEC) < 0 || ::pipe2(answers, O_CLOEXEC) < 0)
    fail(std::string("pipe2: ") + std::strerror(errno));
  pid_ = ::fork();
  if (pid_ < 0) fail(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    // Only its own ends of the pipes stay open in the child.
    if (::dup2(commands[0], kCommandFd) < 0 || ::dup2(answers[1], kAnswerFd) < 0) ::_exit(3);
    ::closefrom(kAnswerFd + 1);
    serveWindows();
  }
  registerChild(pid_);
  ::close(commands[0]);
  ::close(answers[1]);
  commands_ = commands[1];
  answers_ = answers[0];
}

WindowOwner::~WindowOwner() {
  ::close(commands_);
  ::close(answers_);
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  forgetChild(pid_);
}

bool WindowOwner::show(int count) {
  int32_t wanted = count;
  if (::write(commands_, &wanted, sizeof wanted) != sizeof wanted) return false;
  pollfd answer{answers_, POLLIN, 0};
  if (::poll(&answer, 1, kAnswerPatienceMs) != 1) return false;
  char managed = 0;
  return ::read(answers_, &managed, 1) == 1 && managed == 'y';
}

}  // namespace tarnwick::bench
