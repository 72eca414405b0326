#include "companion/core/startup.h"

#include "companion/ax/primitives.h"
#include "companion/core/dispatcher.h"
#include "companion/input/input_sources.h"
#include "companion/input/keys.h"

namespace tarnwick {

void buildProcessTables() {
  // Each family that keeps a process-wide table builds it here.
  buildAxRoleSets();
  buildKeyTables();
  dc16Capabilities();
  infoText();
  methodRows();
  dc16Rows();
}

}  // namespace tarnwick
