#include "companion/ax/tree.h"

#include <gtest/gtest.h>

#include "companion/ax/primitives.h"
#include "companion/testing/ax_scenes.h"

namespace tarnwick {
namespace {

using axtest::button;
using axtest::call;
using axtest::group;
using axtest::load;
using axtest::windowScene;

// A reference holds a prefix, the pid, a signature and the path, parted by colons, so the path is
// what follows the last one: a reference ending in ":10.4" gives "10.4". Without a colon, npos + 1
// wraps to 0 and the whole string comes back.
std::string pathOf(const Json& element) {
  std::string ref = element["ref"];
  return ref.substr(ref.rfind(':') + 1);
}

// "role@path" for each element, in walk order.
std::vector<std::string> outline(const Json& result) {
  std::vector<std::string> out;
  for (const Json& e : result["elements"]) out.push_back(e["role"].get<std::string>() + "@" + pathOf(e));
  return out;
}

// The paths count child positions among all children, reported or not. That is why the text area
// is 7.0 and the buttons start at 10.0: the numbers in between belong to elements that the
// snapshot leaves out.
TEST(AxTree, SnapshotsTheDialogInWalkOrder) {
  auto d = load(axtest::dialogScene());
  Json result = call(*d, "ax-tree");
  EXPECT_EQ(result["status"], "ok");
  EXPECT_EQ(result["app"], (Json{{"pid", 812}, {"name", "Editor"}, {"bundleId", "org.example.editor"}}));
  EXPECT_EQ(result["windowTitle"], "Save Changes");
  EXPECT_EQ(result["truncated"], false);
  // No scroll bar, menu bar, static text, empty frame or role-less subtree.
  EXPECT_EQ(outline(result), (std::vector<std::string>{
                                 "AXTextField@0", "AXSecureTextField@1", "AXTextField@2", "AXTextField@3",
                                 "AXTextField@4", "AXCheckBox@5", "AXSlider@6", "AXTextArea@7.0", "AXButton@10.0",
                                 "AXButton@10.1", "AXButton@10.2", "AXButton@10.3", "AXButton@10.4"}));
  const Json& e = result["elements"];
  // The whole object is compared, so a key too many fails as well as a missing one. The reference
  // is built from the pid 812, the signature of role, title and label, and the path 0; this field
  // has a label but no title, hence the nullopt.
  EXPECT_EQ(e[0], (Json{{"ref", "ax1:812:" + axSignature("AXTextField", std::nullopt, "Name") + ":0"},
                        {"role", "AXTextField"}, {"depth", 0}, {"press", false},
                        {"frame", {{"x", 120.0}, {"y", 120.0}, {"w", 200.0}, {"h", 22.0}}},
                        {"settable", true}, {"enabled", true}, {"label", "Name"}, {"value", "Draft"}}));
  // Secure by role and secure by subrole: redacted, never a value.
  EXPECT_EQ(e[1]["redacted"], true);
  // Redaction hides the value but not the fact that the field can be set.
  EXPECT_EQ(e[1]["settable"], true);
  EXPECT_FALSE(e[1].contains("value"));
  EXPECT_EQ(e[2]["redacted"], true);
  EXPECT_EQ(e[2]["subrole"], "AXSecureTextField");
  EXPECT_FALSE(e[2].contains("value"));
  EXPECT_EQ(e[5]["value"], "1");  // a number read as decimal text
  EXPECT_EQ(e[5]["press"], true);
  EXPECT_EQ(e[6]["value"], "0.75");
  EXPECT_EQ(e[6]["settable"], false);  // sliders are not asked
  EXPECT_EQ(e[7]["value"], "first line second line");
  EXPECT_FALSE(e[8].contains("subrole"));  // "HelpButton" does not begin with AX
  EXPECT_EQ(e[11]["enabled"], false);
  EXPECT_EQ(e[12]["subrole"], "AXDefaultButton");
  // Here the title feeds the signature and the label is absent, the reverse of the first field.
  // Path 10.4 is the fifth child of the window's eleventh child.
  EXPECT_EQ(e[12]["ref"], "ax1:812:" + axSignature("AXButton", "Save As\u2026", std::nullopt) + ":10.4");
  EXPECT_FALSE(e[12].contains("value"));

  EXPECT_EQ(call(*d, "ax-tree"), result);  // nothing changed, same references
  // The run loop gets its 0.05 s turn before anything else that the desktop logs, at time 0.
  EXPECT_EQ(d->log().front(), (Json{{"type", "run-loop"}, {"seconds", 0.05}, {"t", 0}}));
}

// A refusal still has an empty elements array and truncated set to false, so a caller can read
// both without looking at the status first. The app key appears from the moment the application is
// known: it is there for self_app and no_window, but not for permission_denied or
// no_frontmost_app.
TEST(AxTree, RefusesWithTheReasonAndTheAppOnceKnown) {
  auto dialog = [](const Json& change) {
    Json scene = axtest::dialogScene();
    // A merge patch removes a key whose new value is null, so {"frontmost", nullptr} leaves the
    // scene with no such key, while an object such as "process" is merged member by member.
    scene.merge_patch(change);
    return scene;
  };
  Json editor = {{"pid", 812}, {"name", "Editor"}, {"bundleId", "org.example.editor"}};
  Json host = {{"pid", 40}, {"name", "Host"}, {"bundleId", "org.example.host"}};
  // An application with nothing but a pid: the reply gives its name as an empty string and leaves
  // the bundle identifier out.
  Json windowless = {{"frontmost", 5}, {"applications", {{{"pid", 5}}}}};
  struct Case { const char* name; Json scene; const char* reason; Json app; };
  const Case cases[] = {
      {"untrusted", dialog({{"trusted", false}}), "permission_denied", nullptr},
      {"no frontmost application", dialog({{"frontmost", nullptr}}), "no_frontmost_app", nullptr},
      {"the host in front", dialog({{"frontmost", 40}}), "self_app", host},
      {"the companion in front", dialog({{"process", {{"pid", 812}}}}), "self_app", editor},
      {"no window, no name", windowless, "no_window", {{"pid", 5}, {"name", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = load(c.scene);
    Json expected = {{"status", "unavailable"}, {"reason", c.reason}, {"elements", Json::array()}, {"truncated", false}};
    // A null app in the table means that the reply must have no app key at all, since the
    // comparison takes in the whole object.
    if (!c.app.is_null()) expected["app"] = c.app;
    EXPECT_EQ(call(*d, "ax-tree"), expected);
  }
}

// Integers out of range are pulled to the nearest limit, while values that are no integer fall
// back to the default. So maxElements 0 yields 1 element, 2.0 counts as 2, and 2.5, "5" and 1e30
// all yield the dialog's 13.
TEST(AxTree, ClampsItsLimits) {
  auto dialog = load(axtest::dialogScene());
  Json nested = button("a");
  // Each pass wraps the chain so far in a new button, so "f" ends up outermost at depth 0 and "a"
  // innermost at depth 5, one deeper than the default limit of 4 lets through.
  for (const char* title : {"b", "c", "d", "e", "f"}) {
    Json outer = button(title);
    outer["children"] = {nested};
    nested = outer;
  }
  auto chain = load(windowScene({nested}));  // six buttons, each inside the next
  // The desktop is held by reference, so both loaded desktops must outlive the table.
  struct Case { sim::SimDesktop& desktop; Json params; size_t count; bool truncated; };
  const Case cases[] = {
      {*dialog, nullptr, 13, false},
      {*dialog, {{"maxElements", 0}}, 1, true},
      {*dialog, {{"maxElements", 5}}, 5, true},
      {*dialog, {{"maxElements", 2.0}}, 2, true},
      {*dialog, {{"maxElements", "5"}}, 13, false},  // not an integer: the default
      {*dialog, {{"maxElements", 2.5}}, 13, false},
      {*dialog, {{"maxElements", 1e30}}, 13, false},
      {*dialog, {{"timeBudgetMs", 10000}, {"maxVisited", -1}}, 13, false},
      {*chain, nullptr, 5, true},              // depths 0 to 4
      {*chain, {{"maxDepth", 9}}, 5, true},
      {*chain, {{"maxDepth", 0}}, 1, true},
      {*chain, {{"maxDepth", -3}}, 1, true},
      {*chain, {{"maxDepth", 2}}, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    Json result = call(c.desktop, "ax-tree", c.params);
    EXPECT_EQ(result["elements"].size(), c.count);
    EXPECT_EQ(result["truncated"], c.truncated);
  }
  // With maxDepth 2 the last of the three elements is at depth 2, and its path has three parts,
  // one for each step down from the window.
  Json deep = call(*chain, "ax-tree", {{"maxDepth", 2}});
  EXPECT_EQ(deep["elements"][2]["depth"], 2);
  EXPECT_EQ(pathOf(deep["elements"][2]), "0.0.0");
}

// Reaching the limit is not truncation by itself. The 99 texts and one button make exactly 100
// visits and a complete reply; one further button is never visited and sets truncated. The
// asked-for 50 must be raised to 100, or the button at index 99 would not be found.
TEST(AxTree, StopsAtTheVisitLimitOnlyWhenSomethingIsLeft) {
  Json hundred = {{"repeat", 99}, {"attributes", {{"AXRole", "AXStaticText"}}}};
  auto exact = load(windowScene({hundred, button("last")}));
  Json result = call(*exact, "ax-tree", {{"maxVisited", 50}});  // clamped to 100
  EXPECT_EQ(outline(result), std::vector<std::string>{"AXButton@99"});
  EXPECT_EQ(result["truncated"], false);

  auto more = load(windowScene({hundred, button("last"), button("extra")}));
  result = call(*more, "ax-tree", {{"maxVisited", 100}});
  EXPECT_EQ(outline(result), std::vector<std::string>{"AXButton@99"});
  EXPECT_EQ(result["truncated"], true);
}

// The limit applies to the children of one element below the window: 1999 texts and a button make
// 2000 and are complete, a 2001st child is dropped and sets truncated. The large maxVisited keeps
// the visit limit from cutting the walk first.
TEST(AxTree, TakesAtMost2000ChildrenBelowTheWindow) {
  Json texts = {{"repeat", 1999}, {"attributes", {{"AXRole", "AXStaticText"}}}};
  auto exact = load(windowScene({group({texts, button("last")})}));
  Json result = call(*exact, "ax-tree", {{"maxVisited", 20000}});
  EXPECT_EQ(outline(result), std::vector<std::string>{"AXButton@0.1999"});
  EXPECT_EQ(result["truncated"], false);

  auto over = load(windowScene({group({texts, button("last"), button("extra")})}));
  result = call(*over, "ax-tree", {{"maxVisited", 20000}});
  EXPECT_EQ(outline(result), std::vector<std::string>{"AXButton@0.1999"});
  EXPECT_EQ(result["truncated"], true);

  Json more = {{"repeat", 2499}, {"attributes", {{"AXRole", "AXStaticText"}}}};
  auto window = load(windowScene({more, button("last")}));  // the window's own children are all taken
  result = call(*window, "ax-tree", {{"maxVisited", 20000}});
  EXPECT_EQ(outline(result), std::vector<std::string>{"AXButton@2499"});
  EXPECT_EQ(result["truncated"], false);
}

// Levels count steps below the window, whereas maxDepth counts reported elements around an
// element. The groups are not reported, so the buttons here stay clear of the depth limit and only
// the level limit stops the walk.
TEST(AxTree, ExaminesNothingBelowLevel48) {
  // Level n holds a button titled n and the group of level n + 1.
  Json chain = group({button("61")});
  // Built from the inside out: the last pass, with level 1, makes the outermost group, holding
  // button "2" and the group of level 2.
  for (int level = 60; level >= 1; --level) chain = group({button(std::to_string(level + 1)), chain});
  auto d = load(windowScene({chain}));
  Json result = call(*d, "ax-tree");
  ASSERT_EQ(result["elements"].size(), 47u);  // levels 2 to 48
  EXPECT_EQ(result["elements"].back()["title"], "48");
  EXPECT_EQ(result["truncated"], true);

  auto leaf = load(windowScene({group({button("2")})}));
  EXPECT_EQ(call(*leaf, "ax-tree")["truncated"], false);
}

// What running out of time means depends on what was found. With no element yet the reply is a
// timeout refusal; with at least one it is a normal reply marked truncated. Two calls on the slow
// element take at least 300 ms, which is over the 200 ms budget.
TEST(AxTree, KeepsToItsTimeBudget) {
  Json slow = {{"id", "slow"}, {"delayMs", 150}, {"attributes", {{"AXRole", "AXStaticText"}}}};
  auto first = load(windowScene({slow, button("after")}));
  Json result = call(*first, "ax-tree", {{"timeBudgetMs", 200}});
  EXPECT_EQ(result, (Json{{"status", "unavailable"}, {"reason", "timeout"}, {"elements", Json::array()},
                          {"truncated", false}, {"app", {{"pid", 812}, {"name", "Editor"}}}}));

  auto later = load(windowScene({button("before"), slow, button("after")}));
  result = call(*later, "ax-tree", {{"timeBudgetMs", 200}});
  EXPECT_EQ(outline(result), std::vector<std::string>{"AXButton@0"});
  EXPECT_EQ(result["truncated"], true);

  // An element slower than the messaging timeout costs 0.4 s per call and
  // is skipped: its role cannot be read.
  slow["delayMs"] = 5000;
  auto stuck = load(windowScene({button("before"), slow, button("after")}));
  result = call(*stuck, "ax-tree");
  // The skipped element keeps its place in the numbering, so the second button is still at path 2.
  // Skipping it does not count as truncation.
  EXPECT_EQ(outline(result), (std::vector<std::string>{"AXButton@0", "AXButton@2"}));
  EXPECT_EQ(result["truncated"], false);
}

TEST(AxTree, ReadsDetailsOnlyForReportedElements) {
  Json texts = {{"repeat", 50}, {"attributes", {{"AXRole", "AXStaticText"}, {"AXTitle", "t"}}}};
  auto d = load(windowScene({texts}));
  // Loading may itself make calls, so the counters are cleared to leave just those of the
  // snapshot.
  d->resetCalls();
  Json result = call(*d, "ax-tree");
  EXPECT_EQ(result["elements"], Json::array());
  // Role, subrole and children per element; the window's children and title
  // and the front window lookup; no frame, title or settable test.
  EXPECT_EQ(d->calls().at("copyAttributeValue"), 50u * 3 + 3);
  EXPECT_EQ(d->calls().at("copyActionNames"), 50u);
  // A call that was never made has no entry in the map, hence count here and at elsewhere.
  EXPECT_EQ(d->calls().count("isAttributeSettable"), 0u);

  Json field = {{"repeat", 10}, {"settable", {"AXValue"}},
                {"attributes", {{"AXRole", "AXTextField"}, {"AXPosition", {{"point", {0, 0}}}}, {"AXSize", {{"size", {5, 5}}}}}}};
  auto fields = load(windowScene({field}));
  fields->resetCalls();
  // Ten fields qualify but one is allowed, so the settable test must come after the element limit;
  // otherwise the count would exceed 1.
  result = call(*fields, "ax-tree", {{"maxElements", 1}});
  EXPECT_EQ(result["elements"].size(), 1u);
  EXPECT_EQ(fields->calls().at("isAttributeSettable"), 1u);
}

// An empty window is a success with no elements, unlike a missing window or a timeout. The scene's
// window has no title, and the reply then has no windowTitle key.
TEST(AxTree, ReportsAnEmptyWindowAsComplete) {
  auto d = load(windowScene(Json::array()));
  EXPECT_EQ(call(*d, "ax-tree"), (Json{{"status", "ok"}, {"app", {{"pid", 812}, {"name", "Editor"}}},
                                       {"elements", Json::array()}, {"truncated", false}}));
}

}  // namespace
}  // namespace tarnwick
