/*
 * Starts a program, finds its window by process id and reads menu item states through a helper
 * script. On X the constructor polls the window list and asks each window for its pid; on sway the
 * observer does the waiting. When no window is found window_ stays 0, and the menu readers return
 * nothing if the script fails or prints no JSON object.
 */
#include "tests/live/harness/desktop_app.h"

#include <nlohmann/json.hpp>

#include <regex>
#include <thread>

namespace tarnwick::live {
namespace {

const std::string kAxStateScript = TARNWICK_LIVE_AX_STATE;

std::optional<MenuItemState> readMenuItemState(const std::vector<std::string>& argv, const EnvMap& env) {
  std::optional<std::string> out = runTool(argv, env);
  if (!out) return std::nullopt;
  nlohmann::json state = nlohmann::json::parse(*out, nullptr, false);
  if (!state.is_object()) return std::nullopt;
  return MenuItemState{state.value("checked", false), state.value("sensitive", false)};
}

// Builds the script's call: pid 4242 with titles "File" and "Save" gives python3, the script,
// "4242", "File", "Save", so a title with spaces stays one argument.
std::vector<std::string> menuItemArguments(const std::string& script, pid_t pid, const std::vector<std::string>& titles) {
  std::vector<std::string> argv{"/usr/bin/python3", script, std::to_string(pid)};
  argv.insert(argv.end(), titles.begin(), titles.end());
  return argv;
}

}  // namespace

DesktopApp::DesktopApp(const EnvMap& env, const std::vector<std::string>& argv, XObserver& observer) {
  process_ = std::make_unique<LiveProcess>(argv, env);
  auto deadline = deadlineIn();
  while (window_ == 0 && Clock::now() < deadline) {
    for (uint32_t id : observer.stacking()) {
      // A window without a readable pid gives nullopt, which equals no process id, so it is passed
      // over.
      if (windowPid(env, id) == process_->pid()) window_ = id;
    }
    if (window_ == 0) std::this_thread::sleep_for(milliseconds(100));
  }
}

DesktopApp::DesktopApp(LiveDesktop& desktop, const std::vector<std::string>& argv, SwayObserver& sway) {
  process_ = std::make_unique<LiveProcess>(desktop.command(argv), desktop.env());
  std::optional<SwayWindow> first = sway.awaitWindowOf(process_->pid());
  if (first) window_ = static_cast<uint32_t>(first->id);
}

std::optional<int64_t> windowPid(const EnvMap& env, uint32_t window) {
  std::optional<std::string> line = runTool({"xprop", "-notype", "-id", std::to_string(window), "_NET_WM_PID"}, env);
  // Takes 4242 from "_NET_WM_PID = 4242"; xprop's "not found" answer has no equals sign and
  // digits, so it yields nothing.
  static const std::regex value("= *([0-9]+)");
  std::smatch m;
  if (!line || !std::regex_search(*line, m, value)) return std::nullopt;
  return std::stoll(m[1].str());
}

std::optional<MenuItemState> menuItemState(const EnvMap& env, pid_t pid, const std::vector<std::string>& titles) {
  return readMenuItemState(menuItemArguments(kAxStateScript, pid, titles), env);
}

std::optional<MenuItemState> menuItemState(LiveDesktop& desktop, pid_t pid, const std::vector<std::string>& titles) {
  // The script itself must be shared first, as the desktop's user may be unable to read it where
  // it lies.
  return readMenuItemState(desktop.command(menuItemArguments(desktop.share(kAxStateScript), pid, titles)),
                           desktop.env());
}

}  // namespace tarnwick::live
