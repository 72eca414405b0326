#include "tests/live/harness/sway_observer.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <thread>

namespace tarnwick::live {
namespace {

// i3-ipc framing: magic, payload length and message type (host order).
constexpr char kIpcMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr size_t kIpcHeader = sizeof kIpcMagic + 8;
constexpr uint32_t kRunCommand = 0, kGetOutputs = 3, kGetTree = 4, kGetVersion = 7;
// sway answers in milliseconds; a slow answer means it is gone or stuck.
constexpr milliseconds kIpcPatience{5000};

// Clamped at 0 because poll() takes a negative timeout as waiting forever.
int ipcTimeLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool sendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // The socket may take only part of the bytes, so the loop sends the rest. MSG_NOSIGNAL makes a
    // closed peer an error return instead of a SIGPIPE that would end the test program.
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// The deadline covers the whole size, not each read. A recv() of 0 means the peer closed the
// connection, and fails; a size of 0 succeeds at once.
bool receiveAll(int fd, char* into, size_t size, Clock::time_point deadline) {
  size_t got = 0;
  while (got < size) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ipcTimeLeft(deadline)) <= 0) return false;
    ssize_t n = ::recv(fd, into + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

int connectIpc(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave room for its terminating zero: with Linux's 108-byte sun_path, 107
  // characters fit and 108 are refused.
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

Rect swayRect(const nlohmann::json& r) {
  // A missing or null rectangle becomes all zeros.
  if (!r.is_object()) return {};
  return {r.value("x", int64_t{0}), r.value("y", int64_t{0}), r.value("width", int64_t{0}),
          r.value("height", int64_t{0})};
}

// Every view under the node (sway describes a pid for views only), tiled or
// floating.
void collectViews(const nlohmann::json& node, bool floating, std::vector<SwayWindow>& into) {
  if (!node.is_object()) return;
  if (node.contains("pid")) {
    SwayWindow w;
    w.id = node.value("id", int64_t{0});
    if (node.value("pid", int64_t{0}) > 0) w.pid = node["pid"].get<int64_t>();
    // sway can give null here, for instance app_id for an X11 window, so the field is set only
    // from a real string.
    if (node.contains("app_id") && node["app_id"].is_string()) w.appId = node["app_id"].get<std::string>();
    if (node.contains("name") && node["name"].is_string()) w.title = node["name"].get<std::string>();
    w.rect = swayRect(node.value("rect", nlohmann::json()));
    w.windowRect = swayRect(node.value("window_rect", nlohmann::json()));
    w.decoRect = swayRect(node.value("deco_rect", nlohmann::json()));
    w.focused = node.value("focused", false);
    w.floating = floating;
    into.push_back(std::move(w));
  }
  for (const char* key : {"nodes", "floating_nodes"}) {
    auto children = node.find(key);
    if (children == node.end() || !children->is_array()) continue;
    // Once below a floating_nodes list, everything deeper counts as floating, even children in a
    // plain nodes list.
    for (const nlohmann::json& child : *children) collectViews(child, floating || std::string(key) == "floating_nodes", into);
  }
}

// A binary PPM (P6, maxval 255) as grim writes it.
std::optional<GrimShot> parsePpm(const std::string& bytes) {
  std::istringstream in(bytes);
  std::string magic;
  int64_t width = 0, height = 0, maxval = 0;
  if (!(in >> magic >> width >> height >> maxval) || magic != "P6" || maxval != 255 || width <= 0 || height <= 0)
    return std::nullopt;
  // For "P6\n2 1\n255\n" the stream stands at 10 after maxval, so the pixels start at byte 11; 2 x
  // 1 x 3 makes 6 bytes, and at least 17 are needed in all.
  size_t start = static_cast<size_t>(in.tellg()) + 1;  // one white space after maxval
  size_t size = static_cast<size_t>(width * height * 3);
  if (bytes.size() < start + size) return std::nullopt;
  GrimShot shot{width, height, std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                                    bytes.begin() + static_cast<std::ptrdiff_t>(start + size))};
  return shot;
}

}  // namespace

uint32_t GrimShot::at(int64_t x, int64_t y) const {
  // Rows follow each other without padding, 3 bytes a pixel: at width 100, (5, 2) starts at byte
  // 615. The point must lie inside the image, as the index is not checked.
  size_t i = static_cast<size_t>((y * width + x) * 3);
  return uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2];
}

// Keeps a reference, so the desktop must outlive the observer. No connection is made until the
// first ask().
SwayObserver::SwayObserver(LiveDesktop& desktop) : desktop_(desktop) {}

SwayObserver::~SwayObserver() {
  dropCopier();
  if (socket_ >= 0) ::close(socket_);
}

// Does a version round trip on each call, so it tells whether sway answers now, not whether a
// socket was once opened.
bool SwayObserver::connected() { return ask(kGetVersion, "").has_value(); }

std::optional<nlohmann::json> SwayObserver::ask(uint32_t type, const std::string& payload) {
  // One connection kept; a broken one (sway restarted, killed) is opened again once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (socket_ < 0) socket_ = connectIpc(desktop_.env().count("SWAYSOCK") ? desktop_.env().at("SWAYSOCK") : "");
    if (socket_ < 0) return std::nullopt;
    std::string message(kIpcMagic, sizeof kIpcMagic);
    uint32_t header[2] = {static_cast<uint32_t>(payload.size()), type};
    message.append(reinterpret_cast<const char*>(header), sizeof header);
    message += payload;
    // Set anew for each attempt, so the two together can wait about 10 seconds for replies.
    auto deadline = deadlineIn(kIpcPatience);
    char reply[kIpcHeader];
    if (sendAll(socket_, message) && receiveAll(socket_, reply, sizeof reply, deadline) &&
        std::memcmp(reply, kIpcMagic, sizeof kIpcMagic) == 0) {
      uint32_t length = 0;
      // The length is the first field after the magic; memcpy reads it without relying on the
      // buffer's alignment.
      std::memcpy(&length, reply + sizeof kIpcMagic, sizeof length);
      std::string body(length, '\0');
      if (receiveAll(socket_, body.data(), length, deadline)) {
        nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
        if (!parsed.is_discarded()) return parsed;
      }
    }
    ::close(socket_);
    // Reached after any failure to send, receive or parse. The socket is given up because leftover
    // bytes of a half-read reply would be taken for the next header.
    socket_ = -1;
  }
  return std::nullopt;
}

nlohmann::json SwayObserver::tree() { return ask(kGetTree, "").value_or(nullptr); }

nlohmann::json SwayObserver::outputs() { return ask(kGetOutputs, "").value_or(nullptr); }

// When sway does not answer, the tree is null and the list is empty, the same as with no windows
// open.
std::vector<SwayWindow> SwayObserver::windows() {
  std::vector<SwayWindow> all;
  collectViews(tree(), false, all);
  return all;
}

std::optional<SwayWindow> SwayObserver::window(int64_t id) {
  for (SwayWindow& w : windows())
    if (w.id == id) return w;
  return std::nullopt;
}

std::optional<SwayWindow> SwayObserver::focused() {
  for (SwayWindow& w : windows())
    if (w.focused) return w;
  return std::nullopt;
}

bool SwayObserver::waitFor(const std::function<bool(const std::vector<SwayWindow>&)>& done,
                           Clock::time_point deadline) {
  for (;;) {
    // Tested before the clock, so the condition is looked at once even if the deadline has passed.
    if (done(windows())) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

std::optional<SwayWindow> SwayObserver::awaitWindowOf(pid_t pid, Clock::time_point deadline) {
  std::optional<SwayWindow> found;
  waitFor(
      [&](const std::vector<SwayWindow>& all) {
        // Keeps the first match in tree order when a process has several windows.
        for (const SwayWindow& w : all)
          if (!found && w.pid == pid) found = w;
        return found.has_value();
      },
      deadline);
  return found;
}

// A window not in the tree yet counts as not focused, so this also waits for it to appear.
bool SwayObserver::awaitFocused(int64_t id) {
  return waitFor([&](const std::vector<SwayWindow>& all) {
    for (const SwayWindow& w : all)
      if (w.id == id) return w.focused;
    return false;
  });
}

bool SwayObserver::awaitGone(int64_t id) {
  return waitFor([&](const std::vector<SwayWindow>& all) {
    for (const SwayWindow& w : all)
      if (w.id == id) return false;
    return true;
  });
}

bool SwayObserver::command(const std::string& commands, std::string* error) {
  std::optional<nlohmann::json> results = ask(kRunCommand, commands);
  if (!results || !results->is_array()) {
    if (error) *error = "sway did not answer";
    return false;
  }
  // sway answers with one result per command in the string. The first failed one decides, and
  // error, which may be null, is written only on failure.
  for (const nlohmann::json& r : *results) {
    if (r.value("success", false)) continue;
    if (error) *error = r.value("error", "failed");
    return false;
  }
  return true;
}

std::optional<std::string> SwayObserver::runInDesktop(const std::vector<std::string>& argv) {
  return runTool(desktop_.command(argv), desktop_.env());
}

std::optional<GrimShot> SwayObserver::grab(std::optional<Rect> region) {
  std::vector<std::string> argv{"grim", "-t", "ppm"};
  if (region) {
    // grim takes the region as "x,y wxh": a Rect of 10, 20, 300, 200 becomes "10,20 300x200".
    // Without a region it captures everything.
    argv.insert(argv.end(), {"-g", std::to_string(region->x) + "," + std::to_string(region->y) + " " +
                                       std::to_string(region->w) + "x" + std::to_string(region->h)});
  }
  // Sends the image to standard output, which is what runInDesktop() returns.
  argv.push_back("-");
  std::optional<std::string> ppm = runInDesktop(argv);
  return ppm ? parsePpm(*ppm) : std::nullopt;
}

std::optional<GrimShot> SwayObserver::grabOutput(const std::string& name) {
  std::optional<std::string> ppm = runInDesktop({"grim", "-t", "ppm", "-o", name, "-"});
  return ppm ? parsePpm(*ppm) : std::nullopt;
}

std::vector<std::string> SwayObserver::clipboardTypes() {
  std::vector<std::string> types;
  // A failed wl-paste gives an empty list, just like an empty clipboard.
  std::istringstream lines(runInDesktop({"wl-paste", "--list-types"}).value_or(""));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) types.push_back(line);
  return types;
}

std::optional<std::string> SwayObserver::clipboardRead(const std::string& type) {
  // Without --no-newline, wl-paste may add a line break that is not part of the data.
  return runInDesktop({"wl-paste", "--no-newline", "--type", type});
}

bool SwayObserver::clipboardWrite(const std::string& type, const std::string& bytes) {
  // Cleared first, so that the type showing up means the new data is there.
  dropCopier();
  if (!runInDesktop({"wl-copy", "--clear"})) return false;
  // --foreground keeps wl-copy from forking away, so copier_ stays the process that serves the
  // data and can be ended later.
  copier_ = std::make_unique<LiveProcess>(desktop_.command({"wl-copy", "--foreground", "--type", type}),
                                          desktop_.env());
  if (!copier_->write(bytes)) return false;
  // wl-copy reads its input to the end before it offers anything, so the loop below would not see
  // the type without this.
  copier_->closeStdin();
  auto deadline = deadlineIn();
  for (;;) {
    for (const std::string& offered : clipboardTypes())
      if (offered == type) return true;
    // Asks with a deadline of now, so it does not wait. A wl-copy that has exited no longer offers
    // the data, so waiting on would be pointless.
    if (Clock::now() >= deadline || copier_->waitExit(Clock::now())) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

void SwayObserver::dropCopier() {
  // Makes a call with nothing to drop harmless, as in the destructor when no write took place.
  if (!copier_) return;
  // It serves until another client owns the clipboard: end it outright.
  if (!copier_->waitExit(Clock::now())) ::kill(copier_->pid(), SIGTERM);
  copier_->end();
  copier_.reset();
}

// window is read and written: while it is 0 the view is awaited by pid and its id stored, and
// afterwards it is looked up by that id. With no sway, or no view found, the origin is (0, 0) and
// window is left as it was.
Point surfaceOrigin(SwayObserver* sway, pid_t pid, uint32_t& window) {
  if (!sway) return {};
  std::optional<SwayWindow> w = window ? sway->window(window) : sway->awaitWindowOf(pid);
  if (!w) return {};
  window = static_cast<uint32_t>(w->id);
  return {w->surface().x, w->surface().y};
}

}  // namespace tarnwick::live
