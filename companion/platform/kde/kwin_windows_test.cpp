#include "companion/platform/kde/kwin_windows.h"

#include <gtest/gtest.h>

namespace tarnwick::kde {
namespace {

// Two reads of KWin's windows: ids follow the windows, not their places.
TEST(KwinSnapshot, IdsStayWithTheirWindowsAcrossReports) {
  KwinSnapshot snapshot(nullptr);
  auto first = snapshot.parse(R"([{"uuid":"{a}","pid":7,"caption":"One","resourceClass":"gedit",
    "frame":{"x":10,"y":20,"w":300,"h":200},"buffer":{"x":14,"y":49,"w":292,"h":167},"active":true},
    {"uuid":"{b}","pid":8,"caption":"Two"}])");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 2u);
  EXPECT_EQ((*first)[0].frame, (Rect{{10, 20}, {300, 200}}));
  EXPECT_EQ((*first)[0].buffer, (Rect{{14, 49}, {292, 167}}));
  EXPECT_TRUE((*first)[0].active);
  auto second = snapshot.parse(R"([{"uuid":"{c}","pid":9},{"uuid":"{b}","pid":8},{"uuid":"{a}","pid":7}])");
  ASSERT_TRUE(second);
  EXPECT_EQ((*second)[1].id, (*first)[1].id);
  EXPECT_EQ((*second)[2].id, (*first)[0].id);
  EXPECT_NE((*second)[0].id, (*first)[0].id);
  EXPECT_NE((*second)[0].id, (*first)[1].id);
  EXPECT_EQ(snapshot.uuidOf((*first)[1].id), "{b}");
  EXPECT_EQ(snapshot.uuidOf(999), "");
}

TEST(KwinSnapshot, ReportsThatAreNoListAreNoWindows) {
  KwinSnapshot snapshot(nullptr);
  for (const char* report : {"", "{}", "null", "[{"}) {
    SCOPED_TRACE(report);
    EXPECT_FALSE(snapshot.parse(report));
  }
  auto skipped = snapshot.parse(R"([{"pid":3},7,{"uuid":"{x}"}])");  // entries without a uuid are left out
  ASSERT_TRUE(skipped);
  EXPECT_EQ(skipped->size(), 1u);
}

}  // namespace
}  // namespace tarnwick::kde
