#pragma once
// The activation step shared by focusing and window operations.

#include "companion/platform/workspace.h"

namespace tarnwick {

// Asks a running application to come to the front. On the systems we serve
// the request is made without options and counts as done once made: the
// system decides later, and whether the application exists is all that can
// be known now.
bool activateApplication(Workspace& workspace, const RunningApplication& application);

}  // namespace tarnwick
