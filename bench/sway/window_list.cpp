// The window lists on sway with many windows against the same calls with
// few, in the same run: "windows-list" and "list-windows" with 100 windows of
// another process, each as a ratio against the time with 10 (target: at most
// 2.0). Run it in a private sway desktop:
//   scripts/desktop run --sway -- build-bench/bench/bench_sway_window_list

#include <signal.h>

#include <string>

#include "bench/sway/many_windows_owner.h"
#include "bench/x11/companion_pipe.h"
#include "bench/x11/list_rounds.h"

int main(int, char** argv) {
  using namespace tarnwick::bench;
  requireDisplay(argv[0], "WAYLAND_DISPLAY");
  ::signal(SIGPIPE, SIG_IGN);
  ManyWindowsOwner owner(TARNWICK_MANY_WINDOWS_PATH);
  CompanionPipe companion(TARNWICK_COMPANION_PATH);
  int result = measureWindowLists(companion, owner.pid(), [&](int count) { return owner.show(count); });
  if (int status = companion.finish(); status != 0) fail("the companion exited with status " + std::to_string(status));
  return result;
}
