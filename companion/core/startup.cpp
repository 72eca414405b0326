#include "companion/core/startup.h"

#include "companion/core/dispatcher.h"

namespace tarnwick {

void buildProcessTables() {
  // Each family that keeps a process-wide table builds it here.
  dc16Capabilities();
}

}  // namespace tarnwick
