#include "companion/platform/linux/layout_names.h"

#include <gtest/gtest.h>

namespace tarnwick::linux {
namespace {

using namespace std::string_literals;

TEST(LayoutIds, SplitIntoLayoutAndVariant) {
  EXPECT_EQ(splitLayoutId("fr(azerty)"), std::make_pair("fr"s, "azerty"s));
  EXPECT_EQ(splitLayoutId("fr"), std::make_pair("fr"s, ""s));
}

TEST(InstalledLayouts, ReadsLayoutsAndVariantsOfARulesList) {
  std::string lst =
      "! model\n"
      "  pc105           Generic 105-key PC\n"
      "\n"
      "! layout\n"
      "  us              English (US)\n"
      "  de              German\n"
      "  bad(name)       Not a name\n"
      "! variant\n"
      "  dvorak          us: English (Dvorak)\n"
      "  nodeadkeys      de: German (no dead keys)\n"
      "  broken          without a layout\n"
      "  ../x            us: a path\n"
      "! option\n"
      "  grp             Switching to another layout\n"
      "  neo             de: no line feed at the end";
  std::vector<std::string> want = {"us", "de", "us(dvorak)", "de(nodeadkeys)"};
  EXPECT_EQ(parseInstalledLayouts(lst), want);
  EXPECT_TRUE(parseInstalledLayouts("").empty());
  EXPECT_TRUE(parseInstalledLayouts(std::string(3000, '\n') + "! layout\n" + std::string(100000, 'x')).empty());
}

}  // namespace
}  // namespace tarnwick::linux
