#include "companion/core/startup.h"

#include "companion/core/dispatcher.h"

namespace tarnwick {

void buildProcessTables() {
  dc16Capabilities();
  infoText();
}

}  // namespace tarnwick
