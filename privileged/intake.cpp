/*
 * Checks the user id, the argument, the owner, the program and the cancellation directory in that
 * order, and the first failure becomes the refusal. An accepted request is then moved into a Run,
 * whose program is the resolved path that both program checks saw.
 */
#include "privileged/intake.h"

#include <unistd.h>

#include "privileged/cancellation.h"
#include "privileged/host.h"
#include "privileged/identity.h"
#include "privileged/program.h"

namespace tarnwick {
namespace {

// Step 7: the working directory exists, the owner lives, no cancellation yet.
bool ownerPresent(const Request& request) {
  return pathExists(request.cwd) && ownerAlive(request.parentPid) && !pathExists(request.cancelPath);
}

// Step 8: the pid still names the process instance the caller meant.
bool sameOwnerInstance(const Request& request) {
  std::optional<std::string> actualParentIdentity = processStartTime(request.parentPid);
  // A start time that cannot be read counts as a mismatch.
  return actualParentIdentity && *actualParentIdentity == request.parentIdentity;
}

// Step 13: nothing changed while the marker was placed.
bool stillWanted(const Request& request) {
  return !pathExists(request.cancelPath) && ownerAlive(request.parentPid);
}

}  // namespace

Checked<Run> intake(int argc, char** argv) {
  if (::geteuid() != 0) return Refusal{kAdministratorRequired};
  if (argc != 2) return Refusal{kCommandInvalid};
  Checked<Request> read = readRequest(argv[1]);
  if (const Refusal* refusal = refusalOf(read)) return *refusal;
  Request& request = std::get<Request>(read);

  // "/bin/ps" is started only once the cheaper owner checks have passed.
  if (!ownerPresent(request) || !sameOwnerInstance(request)) return Refusal{kOwnerUnavailable};

  std::string program = resolveProgram(request.argv[0]);
  if (!isSupportedProgram(program)) return Refusal{kProgramNotSupported};
  if (!isTrustedProgram(program)) return Refusal{kProgramUntrusted};

  if (auto refusal = claimCancellationDirectory(directoryPathOf(request.cancelPath))) return *refusal;
  if (!stillWanted(request)) return Refusal{kOwnerUnavailable};

  Run run;
  run.program = std::move(program);
  // Copied, not moved: staging looks up positions in request.argv and changes only effectiveArgv.
  run.effectiveArgv = request.argv;
  // Must be taken out before the whole request is moved away.
  run.inputFiles = std::move(request.inputFiles);
  run.request = std::move(request);
  return run;
}

}  // namespace tarnwick
