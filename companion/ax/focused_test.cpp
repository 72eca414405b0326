#include "companion/ax/focused.h"

#include <gtest/gtest.h>

#include "companion/testing/ax_scenes.h"

namespace tarnwick {
namespace {

using axtest::call;
using axtest::load;

TEST(AxFocused, BriefsTheFocusedControlAndWhatLiesUnderAPoint) {
  auto d = load(axtest::dialogScene());
  Json focused = {{"role", "AXTextField"}, {"label", "Name"}};
  Json save = {{"role", "AXButton"}, {"title", "Save As\u2026"}, {"sameApp", true}};
  Json other = {{"sameApp", false}};
  struct Case { Json params; Json at; };
  // A null at means that the reply must have no "at" key, not a null one. A text coordinate, a
  // lone x or an array of params leaves the focused part unchanged.
  const Case cases[] = {
      {nullptr, nullptr},
      {{{"x", 470}, {"y", 390.5}}, save},
      {{{"x", 110}, {"y", 110}}, {{"role", "AXWindow"}, {"title", "Save Changes"}, {"sameApp", true}}},
      {{{"x", 700}, {"y", 50}}, other},  // another application's window
      {{{"x", 5}, {"y", 5}}, nullptr},   // nothing there
      {{{"x", "470"}, {"y", 390}}, nullptr},
      {{{"x", 470}}, nullptr},
      {Json::array(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    Json expected = {{"status", "ok"}, {"pid", 812}, {"focused", focused}};
    if (!c.at.is_null()) expected["at"] = c.at;
    EXPECT_EQ(call(*d, "ax-focused", c.params), expected);
  }
  // The eight calls share one desktop, so this is the first call's turn of the run loop, at time
  // 0.
  EXPECT_EQ(d->log().front(), (Json{{"type", "run-loop"}, {"seconds", 0.02}, {"t", 0}}));
}

TEST(AxFocused, SaysOnlySameAppFalseWhenTheOwnerCannotBeRead) {
  auto d = load(axtest::dialogScene());
  d->tree().remove(d->tree().find("save"));  // still hit, but gone
  EXPECT_EQ(call(*d, "ax-focused", {{"x", 470}, {"y", 390}})["at"], (Json{{"sameApp", false}}));
}

TEST(AxFocused, GivesAnEmptyBriefForAnAnonymousControl) {
  Json scene = axtest::windowScene({{{"id", "blank"}}});
  // Makes the control without role, title or description the focused one. Its brief is then an
  // empty object, whereas no focus at all leaves the key out.
  scene["applications"][0]["element"]["attributes"]["AXFocusedUIElement"] = {{"ref", "blank"}};
  auto d = load(scene);
  EXPECT_EQ(call(*d, "ax-focused"), (Json{{"status", "ok"}, {"pid", 812}, {"focused", Json::object()}}));
  auto unfocused = load(axtest::windowScene(Json::array()));
  EXPECT_EQ(call(*unfocused, "ax-focused"), (Json{{"status", "ok"}, {"pid", 812}}));
}

TEST(AxFocused, RefusesWithOnlyStatusAndReason) {
  Json untrusted = axtest::dialogScene();
  untrusted["trusted"] = false;
  Json noFront = axtest::dialogScene();
  noFront.erase("frontmost");
  auto a = load(untrusted);
  // The point plays no part here, since the trust check comes before params are read.
  EXPECT_EQ(call(*a, "ax-focused", {{"x", 1}, {"y", 1}}),
            (Json{{"status", "unavailable"}, {"reason", "permission_denied"}}));
  auto b = load(noFront);
  EXPECT_EQ(call(*b, "ax-focused"), (Json{{"status", "unavailable"}, {"reason", "no_frontmost_app"}}));
}

}  // namespace
}  // namespace tarnwick
