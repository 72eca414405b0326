#include "tests/live/harness/live_desktop.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tarnwick::live {
namespace {

const std::string kDesktopScript = TARNWICK_LIVE_DESKTOP_SCRIPT;

// What would lead a program to another display, compositor or bus than the
// desktop's own.
const std::vector<std::string> kForeignVariables = {
    "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SWAYSOCK", "I3SOCK",
    "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "GDK_BACKEND", "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"};

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Field 22 of /proc/PID/stat (start time) and field 3 (state); nothing when
// the process is gone.
std::optional<std::pair<std::string, char>> processStart(pid_t pid) {
  std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
  // The program name stands in parentheses and may itself hold spaces or a parenthesis, so the
  // last ") " marks its end; what follows begins with field 3.
  size_t close = stat.rfind(") ");
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 2));
  std::string field, state;
  fields >> state;
  // The condition does the reading: i runs from 4 to 22, so `field` ends up holding field 22.
  for (int i = 4; i <= 22 && fields >> field; ++i) {
  }
  return std::make_pair(field, state.empty() ? '?' : state[0]);
}

// Runs the script to its end; its diagnostics land in `reason`, its output
// in `output` when asked for.
bool runScript(const std::vector<std::string>& args, std::string& reason, std::string* output = nullptr,
               const EnvMap& extra = {}) {
  std::string errPath = std::filesystem::temp_directory_path() / ("tarnwick-live-desktop-" + std::to_string(::getpid()));
  std::filesystem::remove(errPath);
  std::vector<std::string> argv{kDesktopScript};
  argv.insert(argv.end(), args.begin(), args.end());
  std::optional<int> status;
  {
    LiveProcess script(argv, currentEnvironment(extra), errPath);
    script.closeStdin();
    auto deadline = deadlineIn(std::chrono::minutes(2));
    std::string out = script.readAll(deadline);
    if (output) *output = out;
    status = script.waitExit(deadline);
  }
  reason = fileText(errPath);
  std::filesystem::remove(errPath);
  bool ok = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  if (!ok && reason.empty()) reason = kDesktopScript + " " + args.at(0) + " failed without a word";
  return ok;
}

}  // namespace

LiveDesktop::~LiveDesktop() { stop(); }

bool LiveDesktop::start(std::string& reason) {
  char dir[] = "/tmp/tarnwick-live.XXXXXX";
  if (!::mkdtemp(dir)) {
    reason = "cannot create a state directory";
    return false;
  }
  std::vector<std::string> args{"start", dir};
  if (kind_ == DesktopKind::Sway) args.insert(args.begin() + 1, "--sway");
  if (kind_ == DesktopKind::Sway && displays_) args.insert(args.begin() + 2, "--displays");
  if (kind_ == DesktopKind::X11 && displays_) args.insert(args.begin() + 1, "--displays");
  if (kind_ == DesktopKind::Gnome) args.insert(args.begin() + 1, gnome48Flavour() ? "--gnome48" : "--gnome");
  if (kind_ == DesktopKind::Gnome && displays_) args.insert(args.begin() + 2, "--displays");
  // KWin grants the companion its fake input only by a grant it read at
  // its start (a later one reaches it only seconds later).
  EnvMap extra;
  if (kind_ == DesktopKind::Kde) {
    args.insert(args.begin() + 1, "--kde");
    extra["TARNWICK_KDE_GRANT"] = TARNWICK_LIVE_COMPANION;
    extra["TARNWICK_KDE_LAYOUTS"] = "us,de";  // the layout tests switch between them
  }
  if (!runScript(args, reason, nullptr, extra)) {
    std::filesystem::remove_all(dir);
    return false;
  }
  stateDir_ = dir;
  EnvMap own;
  std::istringstream lines(fileText(stateDir_ + "/env"));
  for (std::string line; std::getline(lines, line);) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) own[line.substr(0, eq)] = line.substr(eq + 1);
  }
  if (kind_ != DesktopKind::X11) {
    // Marks what runs in the desktop, so that stopping it ends leftovers.
    std::istringstream token(fileText(stateDir_ + "/token"));
    token >> own["TARNWICK_DESKTOP"];
    std::istringstream words(fileText(stateDir_ + "/runas"));
    for (std::string word; std::getline(words, word);)
      if (!word.empty()) runAs_.push_back(word);
    std::istringstream inRoot(fileText(stateDir_ + "/inroot"));
    for (std::string word; std::getline(inRoot, word);)
      if (!word.empty()) appAs_.push_back(word);
  }
  env_ = currentEnvironment(own, kForeignVariables);
  std::vector<const char*> needed{"DISPLAY"};
  if (kind_ == DesktopKind::Sway) needed = {"WAYLAND_DISPLAY", "SWAYSOCK"};
  if (kind_ == DesktopKind::Gnome || kind_ == DesktopKind::Kde) needed = {"WAYLAND_DISPLAY", "DBUS_SYSTEM_BUS_ADDRESS"};
  for (const char* name : needed) {
    if (!own.count(name)) {
      reason = std::string("the desktop's environment names no ") + name;
      stop();
      return false;
    }
  }
  return true;
}

void LiveDesktop::stop() {
  if (stateDir_.empty()) return;
  std::string reason;
  runScript({"stop", stateDir_}, reason);
  stateDir_.clear();
  shared_.clear();
  runAs_.clear();
  appAs_.clear();
}

const char* LiveDesktop::compositorName() const {
  if (kind_ == DesktopKind::Gnome) return "gnome-shell";
  if (kind_ == DesktopKind::Kde) return "kwin_wayland";
  return "sway";
}

bool LiveDesktop::gnome48Flavour() {
  const char* flavour = ::getenv("TARNWICK_LIVE_GNOME");
  return flavour && std::string(flavour) == "48";
}

std::vector<std::string> LiveDesktop::appCommand(const std::vector<std::string>& argv) {
  if (appAs_.empty()) return command(argv);
  std::vector<std::string> wrapped = appAs_;
  for (const std::string& arg : argv) {
    bool hostFile = arg.rfind('/', 0) == 0 && arg.rfind("/usr/", 0) != 0 && std::filesystem::is_regular_file(arg);
    wrapped.push_back(hostFile ? share(arg) : arg);
  }
  return wrapped;
}

std::vector<std::string> LiveDesktop::command(const std::vector<std::string>& argv) const {
  // What scripts/desktop exec does, without a shell's start-up on every call.
  std::vector<std::string> wrapped = runAs_;
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

std::string LiveDesktop::share(const std::string& path) {
  if (runAs_.empty()) return path;
  auto known = shared_.find(path);
  if (known != shared_.end()) return known->second;
  std::string reason, output;
  if (!runScript({"share", stateDir_, path}, reason, &output)) return "";
  while (!output.empty() && output.back() == '\n') output.pop_back();
  // Only a success is remembered; after a failure the next call runs the script again.
  return shared_[path] = output;
}

bool LiveDesktop::restart(const std::string& verb, std::string& reason) {
  if (stateDir_.empty()) {
    reason = "no desktop runs";
    return false;
  }
  return runScript({verb, stateDir_}, reason);
}

bool LiveDesktop::killStarted(const std::string& wanted) {
  // Each line holds a pid, its start time and a name, such as "4242 98765 Xvfb".
  std::istringstream pids(fileText(stateDir_ + "/pids"));
  for (std::string line; std::getline(pids, line);) {
    std::istringstream fields(line);
    pid_t pid = 0;
    std::string started, name;
    if (!(fields >> pid >> started >> name) || name != wanted) continue;
    // The kernel reuses process ids, so a pid counts as the recorded process only while its start
    // time still matches.
    auto now = processStart(pid);
    // A gnome-shell that hung in its start was started again: the live one.
    if (!now || now->first != started || now->second == 'Z') continue;
    ::kill(pid, SIGKILL);
    auto deadline = deadlineIn();
    while (Clock::now() < deadline) {
      now = processStart(pid);
      // Gone means no stat entry, the pid in use by a later process, or a zombie its parent has
      // not reaped yet.
      if (!now || now->first != started || now->second == 'Z') return true;
      std::this_thread::sleep_for(milliseconds(20));
    }
    return false;
  }
  return false;
}

}  // namespace tarnwick::live
