#pragma once
// The backend for a machine with no desktop to reach: every service tells
// the truth that there is nothing to serve.

#include "companion/platform/platform.h"
#include "companion/platform/system_clock.h"
#include "companion/platform/unavailable_services.h"

namespace tarnwick {

// The headless desktop: the unavailable services on the system's clock.
class HeadlessDesktop : public UnavailableServices {
 public:
  Platform platform();

 private:
  SystemClock clock_;
  SystemProcessInfo process_;
};

}  // namespace tarnwick
