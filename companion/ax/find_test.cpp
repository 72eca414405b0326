#include "companion/ax/find.h"

#include <gtest/gtest.h>

#include "companion/testing/ax_scenes.h"

namespace tarnwick {
namespace {

using axtest::call;
using axtest::load;
using axtest::windowScene;

const Json kNotFound = {{"status", "ok"}, {"found", false}, {"truncated", false}};

Json found(const char* role) { return {{"status", "ok"}, {"found", true}, {"role", role}}; }

Json refusal(const char* reason) { return {{"status", "unavailable"}, {"reason", reason}, {"found", false}}; }

TEST(AxFind, MatchesTitlesLabelsAndInTextModeValues) {
  auto d = load(axtest::dialogScene());
  struct Case { Json params; Json result; };
  const Case cases[] = {
      {{{"text", "save as"}}, found("AXButton")},
      {{{"text", "Save Changes"}}, found("AXWindow")},  // the window is examined first
      {{{"text", "SAVE"}, {"role", "AXButton"}}, found("AXButton")},
      {{{"text", "name"}}, found("AXTextField")},
      {{{"text", "Draft"}}, kNotFound},
      {{{"text", "Draft"}, {"mode", "text"}}, found("AXTextField")},
      {{{"text", "Draft"}, {"mode", "TEXT"}}, kNotFound},
      {{{"text", "Draft"}, {"mode", 1}}, kNotFound},
      {{{"text", "hunter2"}, {"mode", "text"}}, kNotFound},  // secure by role
      {{{"text", "1234"}, {"mode", "text"}}, kNotFound},     // secure by subrole
      {{{"text", "0.75"}, {"mode", "text"}}, found("AXSlider")},
      {{{"text", "will be lost"}, {"mode", "text"}}, found("AXStaticText")},
      {{{"text", "will be lost"}, {"mode", "text"}, {"role", "AXButton"}}, kNotFound},
      {{{"text", "will be lost"}, {"mode", "text"}, {"role", 7}}, found("AXStaticText")},
      {{{"text", "File"}}, found("AXMenuBarItem")},  // no role is skipped
      {{{"text", "Scroll"}}, kNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    EXPECT_EQ(call(*d, "ax-find", c.params), c.result);
  }
  EXPECT_EQ(d->log().front(), (Json{{"type", "run-loop"}, {"seconds", 0.02}, {"t", 0}}));
}

TEST(AxFind, SearchesBelowElementsThatFailTheRoleFilter) {
  Json label = {{"attributes", {{"AXRole", "AXStaticText"}, {"AXTitle", "Open"}}},
                {"children", {axtest::button("Open\u2026")}}};
  auto d = load(windowScene({label}));
  EXPECT_EQ(call(*d, "ax-find", {{"text", "open"}}), found("AXStaticText"));
  EXPECT_EQ(call(*d, "ax-find", {{"text", "open"}, {"role", "AXButton"}}), found("AXButton"));
  EXPECT_EQ(call(*d, "ax-find", {{"text", "open"}, {"role", "axbutton"}}), kNotFound);
}

TEST(AxFind, Refuses) {
  Json untrusted = axtest::dialogScene();
  untrusted["trusted"] = false;
  Json noFront = axtest::dialogScene();
  noFront.erase("frontmost");
  Json mainOnly = {{"frontmost", 3},
                   {"applications", {{{"pid", 3}, {"element", {{"attributes", {{"AXMainWindow", {{"ref", "m"}}}}},
                                                               {"children", {{{"id", "m"}}}}}}}}}};
  struct Case { Json scene; Json params; const char* reason; };
  const Case cases[] = {
      {untrusted, nullptr, "permission_denied"},
      {axtest::dialogScene(), nullptr, "bad_params"},
      {axtest::dialogScene(), {{"text", 5}}, "bad_params"},
      {axtest::dialogScene(), {{"text", ""}}, "bad_params"},
      {axtest::dialogScene(), {{"text", "\u2026"}}, "bad_params"},
      {axtest::dialogScene(), {{"text", " - "}}, "bad_params"},
      {axtest::dialogScene(), {{"text", "+/"}}, "bad_params"},
      {noFront, {{"text", "ok"}}, "no_frontmost_app"},
      {mainOnly, {{"text", "ok"}}, "no_window"},  // the main window is not consulted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    auto d = load(c.scene);
    EXPECT_EQ(call(*d, "ax-find", c.params), refusal(c.reason));
  }
}

TEST(AxFind, StartsAtTheFirstWindowWithoutAFocusedOne) {
  Json scene = windowScene({axtest::button("Apply")});
  scene["applications"][0]["element"]["attributes"].erase("AXFocusedWindow");
  auto d = load(scene);
  EXPECT_EQ(call(*d, "ax-find", {{"text", "apply"}}), found("AXButton"));
}

TEST(AxFind, StopsAfter4000Elements) {
  auto window = [](int n) {
    return windowScene({{{"repeat", n}, {"attributes", {{"AXRole", "AXStaticText"}, {"AXTitle", "x"}}}}});
  };
  auto exact = load(window(3999));  // the window and 3999 children
  EXPECT_EQ(call(*exact, "ax-find", {{"text", "needle"}}), kNotFound);
  auto over = load(window(4000));
  EXPECT_EQ(call(*over, "ax-find", {{"text", "needle"}}),
            (Json{{"status", "ok"}, {"found", false}, {"truncated", true}}));
  auto many = load(window(4500));
  many->resetCalls();
  EXPECT_EQ(call(*many, "ax-find", {{"text", "needle"}})["truncated"], true);
  // The focused window, then role, subrole, title, label and children of
  // exactly 4000 elements.
  EXPECT_EQ(many->calls().at("copyAttributeValue"), 1u + 4000 * 5);
}

TEST(AxFind, StopsAtTheDeadline) {
  Json slow = {{"repeat", 5}, {"delayMs", 100}, {"attributes", {{"AXRole", "AXGroup"}}}};
  auto d = load(windowScene({slow}));
  int64_t start = d->nowMicros();
  EXPECT_EQ(call(*d, "ax-find", {{"text", "needle"}}), (Json{{"status", "ok"}, {"found", false}, {"truncated", true}}));
  // 20 ms of run loop, then two slow groups of five 100 ms calls each.
  EXPECT_EQ(d->nowMicros() - start, 20000 + 2 * 500000);

  auto empty = load(windowScene(Json::array()));
  EXPECT_EQ(call(*empty, "ax-find", {{"text", "needle"}}), kNotFound);
}

}  // namespace
}  // namespace tarnwick
