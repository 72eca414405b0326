#include "companion/platform/linux/window_layers.h"

namespace tarnwick::linux {

int layerFor(const std::string& windowType, bool overrideRedirect) {
  if (overrideRedirect) return kPopUpLayer;
  if (windowType == "DESKTOP") return kDesktopLayer;
  if (windowType == "DOCK") return kDockLayer;
  static const char* popUps[] = {"MENU", "DROPDOWN_MENU", "POPUP_MENU", "TOOLTIP", "NOTIFICATION", "COMBO", "DND"};
  for (const char* p : popUps) {
    if (windowType == p) return kPopUpLayer;
  }
  return kNormalLayer;
}

}  // namespace tarnwick::linux
