#include "companion/platform/headless/headless_desktop.h"

namespace tarnwick {

Platform HeadlessDesktop::platform() {
  return Platform{*this, *this, *this, *this, *this, *this, *this, clock_, process_};
}

}  // namespace tarnwick
