// The window lists on GNOME with many windows against the same calls with
// few, in the same run: "windows-list" and "list-windows" with 100 windows of
// another process, each as a ratio against the time with 10 (target: at most
// 2.0). Run it in a private GNOME desktop:
//   scripts/desktop run --gnome -- build-bench/bench/bench_gnome_window_list
//   scripts/desktop run --gnome48 -- build-bench/bench/bench_gnome_window_list

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "bench/sway/many_windows_owner.h"
#include "bench/sway/run_tool.h"
#include "bench/x11/companion_pipe.h"
#include "bench/x11/list_rounds.h"
#include "common/json.h"

namespace {

// gnome-shell is busy for more than a second after 100 windows open: its
// D-Bus round trips took 20-475 ms until 1.4 s after the last window was
// listed, 1.5 ms from then on. The list is measured once it is quiet again.
constexpr auto kShellBusy = std::chrono::seconds(2);

// The windows of a process as the shell's extension lists them.
int shellWindowsOf(pid_t pid) {
  std::optional<std::string> answer =
      tarnwick::bench::runTool({"gdbus", "call", "--session", "--timeout", "5", "--dest",
                                "org.tarnwick.CompanionShell", "--object-path", "/org/tarnwick/CompanionShell",
                                "--method", "org.tarnwick.CompanionShell.ListWindows"});
  if (!answer) return -1;
  // gdbus prints ('[...]',): the JSON inside the quotes, with no quote in it
  // for these windows' titles.
  size_t open = answer->find('['), close = answer->rfind(']');
  if (open == std::string::npos || close == std::string::npos || close < open) return -1;
  std::optional<tarnwick::Json> windows = tarnwick::parseJson(answer->substr(open, close - open + 1));
  if (!windows || !windows->is_array()) return -1;
  int count = 0;
  for (const tarnwick::Json& w : *windows) count += w.value("pid", 0) == pid ? 1 : 0;
  return count;
}

}  // namespace

int main(int, char** argv) {
  using namespace tarnwick::bench;
  requireDisplay(argv[0], "WAYLAND_DISPLAY");
  ::signal(SIGPIPE, SIG_IGN);
  ManyWindowsOwner owner(TARNWICK_MANY_WINDOWS_PATH, shellWindowsOf);
  CompanionPipe companion(TARNWICK_COMPANION_PATH);
  int result = measureWindowLists(companion, owner.pid(), [&](int count) {
    if (!owner.show(count)) return false;
    std::this_thread::sleep_for(kShellBusy);
    return true;
  });
  if (int status = companion.finish(); status != 0) fail("the companion exited with status " + std::to_string(status));
  return result;
}
