#include "companion/platform/linux/window_layers.h"

#include <gtest/gtest.h>

namespace tarnwick::linux {
namespace {

TEST(WindowLayers, FollowTheWindowType) {
  struct Case {
    const char* type;
    bool overrideRedirect;
    int layer;
  };
  const Case cases[] = {{"", false, 0},        {"NORMAL", false, 0},        {"DIALOG", false, 0},
                        {"UTILITY", false, 0}, {"DOCK", false, 20},         {"POPUP_MENU", false, 101},
                        {"TOOLTIP", false, 101}, {"NOTIFICATION", false, 101}, {"NORMAL", true, 101},
                        {"DESKTOP", false, kDesktopLayer}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(layerFor(c.type, c.overrideRedirect), c.layer);
  }
}

}  // namespace
}  // namespace tarnwick::linux
