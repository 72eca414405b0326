// The window lists on KWin with many windows against the same calls with
// few, in the same run: "windows-list" and "list-windows" with 100 windows of
// another process, each as a ratio against the time with 10 (target: at most
// 2.0). The companion reads KWin's windows through one KWin script per
// request, so this measures that script's round trip as the list grows. Run
// it in a private KWin desktop:
//   scripts/desktop run --kde -- build-bench/bench/bench_kde_window_list

#include <signal.h>

#include <string>

#include "bench/sway/many_windows_owner.h"
#include "bench/sway/run_tool.h"
#include "bench/x11/companion_pipe.h"
#include "bench/x11/list_rounds.h"

namespace {

// The windows of a process as KWin lists them (the desktop's own query tool).
int kwinWindowsOf(pid_t pid) {
  std::optional<std::string> answer = tarnwick::bench::runTool(
      {"/usr/bin/python3", TARNWICK_KWIN_QUERY_PATH,
       "report(workspace.windowList().filter(w => w.pid == " + std::to_string(pid) + " && w.normalWindow).length)"});
  if (!answer) return -1;
  try {
    return std::stoi(*answer);
  } catch (...) {
    return -1;
  }
}

}  // namespace

int main(int, char** argv) {
  using namespace tarnwick::bench;
  requireDisplay(argv[0], "WAYLAND_DISPLAY");
  ::signal(SIGPIPE, SIG_IGN);
  ManyWindowsOwner owner(TARNWICK_MANY_WINDOWS_PATH, kwinWindowsOf);
  CompanionPipe companion(TARNWICK_COMPANION_PATH);
  int result = measureWindowLists(companion, owner.pid(), [&](int count) { return owner.show(count); });
  if (int status = companion.finish(); status != 0) fail("the companion exited with status " + std::to_string(status));
  return result;
}
