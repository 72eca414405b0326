/*
 * Requests activation with options 0 and returns true without awaiting any outcome.
 */
#include "companion/windows/activation.h"

namespace tarnwick {

bool activateApplication(Workspace& workspace, const RunningApplication& application) {
  workspace.activate(application.processIdentifier, 0);
  return true;
}

}  // namespace tarnwick
