// The window lists with many windows against the same calls with few, in the
// same run: "windows-list" and "list-windows" with 100 windows of another
// process, each as a ratio against the time with 10 (target: at most 2.0).
// Run it in a private desktop of its own:
//   scripts/desktop run -- build-bench/bench/bench_x11_window_list

#include <signal.h>

#include <string>

#include "companion_pipe.h"
#include "list_rounds.h"
#include "window_owner.h"

int main(int, char** argv) {
  using namespace tarnwick::bench;
  requireDisplay(argv[0]);
  ::signal(SIGPIPE, SIG_IGN);
  // The owner first: a fork must not hold the companion's pipes open.
  WindowOwner owner;
  CompanionPipe companion(TARNWICK_COMPANION_PATH);
  int result = measureWindowLists(companion, owner.pid(), [&](int count) { return owner.show(count); });
  if (int status = companion.finish(); status != 0) fail("the companion exited with status " + std::to_string(status));
  return result;
}
