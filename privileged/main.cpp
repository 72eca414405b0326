// tarnwick-privileged-command: runs one allow-listed system program for the
// host under time, output and cancellation limits and prints one JSON object.

#include <csignal>

#include "privileged/execution.h"
#include "privileged/finish.h"
#include "privileged/intake.h"
#include "privileged/spawn.h"
#include "privileged/staging.h"

using namespace tarnwick;

int main(int argc, char** argv) {
  // A caller that stopped reading must not turn the final write into a
  // killing signal: the run still ends with status 0. Programs the runner
  // starts get default dispositions back.
  std::signal(SIGPIPE, SIG_IGN);
  stageCleanup.reset();
  closeInheritedDescriptorsOnExec();
  Checked<Run> accepted = intake(argc, argv);
  if (const Refusal* refusal = refusalOf(accepted)) refuse(refusal->code);
  Run& run = std::get<Run>(accepted);
  if (auto refusal = stageInput(run)) refuse(refusal->code);
  Checked<Json> result = execute(run);
  if (const Refusal* refusal = refusalOf(result)) refuse(refusal->code);
  finish(std::get<Json>(result));
}
