#include "companion/platform/x11/monitors.h"

#include <gtest/gtest.h>

namespace tarnwick::x11 {
namespace {

std::vector<uint32_t> ids(const std::vector<Monitor>& monitors) {
  std::vector<uint32_t> out;
  for (const Monitor& m : monitors) out.push_back(m.id);
  return out;
}

TEST(Monitors, TheFirstDisplayIsThePrimaryElseTheOneAtTheOriginElseTheFirstListed) {
  struct Case {
    const char* what;
    std::vector<Monitor> listed;
    std::vector<uint32_t> ordered;
  } cases[] = {
      {"the primary one, wherever it lies",
       {{1, 0, 0, 1920, 1080, false}, {2, 1920, 0, 1280, 1080, false}, {3, 3200, 0, 800, 600, true}},
       {3, 1, 2}},
      {"no primary: the one at 0,0, though listed second",
       {{2, 1920, 0, 1280, 1080, false}, {1, 0, 0, 1920, 1080, false}, {3, 3200, 0, 800, 600, false}},
       {1, 2, 3}},
      {"no primary and none at 0,0: as listed",
       {{2, 1920, 0, 1280, 1080, false}, {3, 3200, 0, 800, 600, false}},
       {2, 3}},
      {"one that only touches the origin from the left does not hold it",
       {{2, -1920, 0, 1920, 1080, false}, {1, 0, 0, 1920, 1080, false}},
       {1, 2}},
      {"nothing listed", {}, {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    putFirstDisplayFirst(c.listed);
    EXPECT_EQ(ids(c.listed), c.ordered);
  }
}

}  // namespace
}  // namespace tarnwick::x11
