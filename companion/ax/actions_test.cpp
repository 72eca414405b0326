#include "companion/ax/actions.h"

#include <gtest/gtest.h>

#include "companion/ax/primitives.h"
#include "companion/ax/reference.h"
#include "companion/testing/ax_scenes.h"

namespace tarnwick {
namespace {

using axtest::call;
using axtest::load;

Json dialog(const Json& change = Json::object()) {
  Json scene = axtest::dialogScene();
  scene.merge_patch(change);
  return scene;
}

// The reference of the snapshot element with that title or label.
std::string refOf(sim::SimDesktop& d, const std::string& text) {
  Json snapshot = call(d, "ax-tree");
  for (const Json& e : snapshot["elements"]) {
    if (e.value("title", "") == text || e.value("label", "") == text) return e["ref"];
  }
  ADD_FAILURE() << "no element " << text;
  return "";
}

const std::string kOk = axReference(812, axSignature("AXButton", "Cancel", std::nullopt), {10, 1});

std::vector<std::string> logTypes(const sim::SimDesktop& d) {
  std::vector<std::string> types;
  for (const Json& e : d.log()) types.push_back(e["type"]);
  return types;
}

TEST(AxResolve, GivesItsCodesInOrder) {
  std::string sig = axSignature("AXButton", "Cancel", std::nullopt);
  std::string upper = sig;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case { const char* name; Json scene; std::string ref; const char* code; };
  const Case cases[] = {
      {"malformed", dialog(), "ax1:812:" + sig + ":0.x", "bad-ref"},
      {"malformed before trust", dialog({{"trusted", false}}), "ax1:812:" + sig, "bad-ref"},
      {"untrusted", dialog({{"trusted", false}}), kOk, "permission-denied"},
      {"no frontmost application", dialog({{"frontmost", nullptr}}), kOk, "stale-app"},
      {"another application", dialog({{"frontmost", 900}}), kOk, "stale-app"},
      {"no window", {{"frontmost", 812}, {"applications", {{{"pid", 812}}}}}, kOk, "no-window"},
      {"index past the end", dialog(), "ax1:812:" + sig + ":10.5", "stale-ref"},
      {"negative index", dialog(), "ax1:812:" + sig + ":10.-1", "stale-ref"},
      {"below a leaf", dialog(), "ax1:812:" + sig + ":10.1.0", "stale-ref"},
      {"upper-case signature", dialog(), "ax1:812:" + upper + ":10.1", "stale-ref"},
      {"not hexadecimal", dialog(), "ax1:812:zzzzzzzz:10.1", "stale-ref"},
      {"another control", dialog(), "ax1:812:" + sig + ":10.2", "stale-ref"},
      {"no role", dialog(), axReference(812, axSignature("", "no role", std::nullopt), {12}), "stale-ref"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = load(c.scene);
    EXPECT_EQ(call(*d, "ax-press", {{"ref", c.ref}}), (Json{{"ok", false}, {"code", c.code}}));
  }
  auto d = load(dialog());
  Platform platform = d->platform();
  AxResolution found = axResolve(platform, "ax1:812:" + sig + ":.10...1.");  // empty pieces are dropped
  EXPECT_FALSE(found.code);
  EXPECT_EQ(found.role, "AXButton");
  EXPECT_EQ(axString(*d, found.element, "AXTitle"), "Cancel");
}

TEST(AxPress, PressesOnlyWhatOffersAPress) {
  auto d = load(dialog());
  EXPECT_EQ(call(*d, "ax-press", {{"ref", refOf(*d, "Save As\u2026")}}), (Json{{"ok", true}, {"role", "AXButton"}}));
  EXPECT_EQ(d->log().back()["element"], "save");
  EXPECT_EQ(d->log().back()["action"], "AXPress");
  EXPECT_EQ(call(*d, "ax-press", {{"ref", refOf(*d, "Name")}}),
            (Json{{"ok", false}, {"code", "no-press-action"}, {"role", "AXTextField"}}));
  std::string hint = axReference(812, axSignature("AXStaticText", std::nullopt, std::nullopt), {8});
  EXPECT_EQ(call(*d, "ax-press", {{"ref", hint}}),
            (Json{{"ok", false}, {"code", "no-press-action"}, {"role", "AXStaticText"}}));

  Json failing = dialog();
  failing["applications"][1]["element"]["windows"][0]["children"][10]["children"][1]["errors"] = {{"action:AXPress", -25204}};
  auto f = load(failing);
  EXPECT_EQ(call(*f, "ax-press", {{"ref", kOk}}),
            (Json{{"ok", false}, {"code", "ax-error"}, {"axError", -25204}, {"role", "AXButton"}}));
}

TEST(AxPress, AChangedInterfaceMakesOldReferencesStale) {
  auto d = load(dialog());
  std::string save = refOf(*d, "Save As\u2026");
  std::string remember = refOf(*d, "Remember me");
  EXPECT_EQ(call(*d, "ax-press", {{"ref", kOk}})["ok"], true);  // Cancel removes the hint above the buttons
  EXPECT_EQ(call(*d, "ax-press", {{"ref", save}}), (Json{{"ok", false}, {"code", "stale-ref"}}));
  std::string moved = refOf(*d, "Save As\u2026");
  EXPECT_EQ(moved.substr(moved.rfind(':')), ":9.4");
  EXPECT_EQ(call(*d, "ax-press", {{"ref", moved}})["ok"], true);

  EXPECT_EQ(call(*d, "ax-press", {{"ref", remember}})["ok"], true);  // retitles itself
  EXPECT_EQ(call(*d, "ax-press", {{"ref", remember}}), (Json{{"ok", false}, {"code", "stale-ref"}}));

  std::string name = refOf(*d, "Name");
  EXPECT_EQ(call(*d, "ax-press", {{"ref", refOf(*d, "Don't Save")}})["ok"], true);  // brings another app forward
  EXPECT_EQ(call(*d, "ax-set-value", {{"ref", name}, {"text", "x"}}), (Json{{"ok", false}, {"code", "stale-app"}}));
}

TEST(AxPress, FollowsThePathInWhicheverWindowIsInFront) {
  Json a = {{"id", "a"}, {"attributes", {{"AXRole", "AXWindow"}}}, {"children", {axtest::button("OK")}}};
  Json b = {{"id", "b"}, {"attributes", {{"AXRole", "AXWindow"}}}, {"children", {axtest::button("OK")}}};
  Json c = {{"id", "c"}, {"attributes", {{"AXRole", "AXWindow"}}}, {"children", {axtest::button("Close")}}};
  auto d = load({{"frontmost", 812},
                 {"applications", {{{"pid", 812}, {"element", {{"attributes", {{"AXFocusedWindow", {{"ref", "a"}}}}},
                                                               {"windows", {a, b, c}}}}}}}});
  std::string ok = refOf(*d, "OK");
  // Another window of the same application comes to the front.
  auto focus = [&](const char* window) {
    for (size_t i = 0; i < d->tree().size(); ++i) {
      sim::SimNode& n = d->tree().node(static_cast<int>(i));
      if (n.attributes.count("AXFocusedWindow")) n.attributes["AXFocusedWindow"].node = d->tree().find(window);
    }
  };
  focus("b");
  EXPECT_EQ(call(*d, "ax-press", {{"ref", ok}})["ok"], true);
  focus("c");
  EXPECT_EQ(call(*d, "ax-press", {{"ref", ok}}), (Json{{"ok", false}, {"code", "stale-ref"}}));
}

TEST(AxSetValue, WritesAndChecksWhatTheFieldKept) {
  struct Case { const char* label; const char* text; Json expected; std::vector<std::string> log; };
  Json ok = {{"ok", true}, {"role", "AXTextField"}};
  auto failure = [](const char* code, const char* role) { return Json{{"ok", false}, {"code", code}, {"role", role}}; };
  const Case cases[] = {
      {"Name", "Hello", ok, {"set", "set"}},
      {"Name", "", ok, {"set", "set"}},
      {"Password", "x", failure("secure-field", "AXSecureTextField"), {}},
      {"PIN", "x", failure("secure-field", "AXTextField"), {}},
      {"Code", "abc", failure("not-applied", "AXTextField"), {"set", "set"}},
      {"Code", "ABC", ok, {"set", "set"}},
      {"Serial", "B-2", {{"ok", false}, {"code", "ax-error"}, {"axError", -25200}, {"role", "AXTextField"}}, {"set", "set"}},
      {"Remember me", "0", failure("not-settable", "AXCheckBox"), {}},
      {"Volume", "0.5", {{"ok", true}, {"role", "AXSlider"}}, {"set", "set"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " <- " + c.text);
    auto d = load(dialog());
    std::string ref = refOf(*d, c.label);
    size_t before = d->log().size();
    EXPECT_EQ(call(*d, "ax-set-value", {{"ref", ref}, {"text", c.text}}), c.expected);
    std::vector<std::string> types;
    for (size_t i = before; i < d->log().size(); ++i) {
      if (d->log()[i]["type"] != "run-loop") types.push_back(d->log()[i]["type"]);
    }
    EXPECT_EQ(types, c.log);
    if (!c.log.empty()) {
      EXPECT_EQ(d->log()[before + 1]["attribute"], "AXFocused");
      EXPECT_EQ(d->log()[before + 2], (Json{{"type", "set"}, {"element", d->log()[before + 2]["element"]},
                                            {"attribute", "AXValue"}, {"value", c.text},
                                            {"t", d->log()[before + 2]["t"]}}));
    }
  }
}

TEST(AxSetValue, ComparesTheReadBackByCanonicalEquivalence) {
  // The field stores composed text; the host wrote it decomposed.
  Json field = {{"id", "f"}, {"settable", {"AXValue"}},
                {"attributes", {{"AXRole", "AXTextField"}, {"AXPosition", {{"point", {0, 0}}}},
                                {"AXSize", {{"size", {5, 5}}}}}}};
  auto d = load(axtest::windowScene({field}));
  d->tree().node(d->tree().find("f")).writeMode = "ignore";
  d->tree().node(d->tree().find("f")).attributes["AXValue"].value = "caf\xC3\xA9";
  std::string ref = refOf(*d, "");
  EXPECT_EQ(call(*d, "ax-set-value", {{"ref", ref}, {"text", "cafe\xCC\x81"}})["ok"], true);
  EXPECT_EQ(call(*d, "ax-set-value", {{"ref", ref}, {"text", "Caf\xC3\xA9"}})["code"], "not-applied");
}

TEST(AxActionRows, CheckTheReferenceAndTextBeforeActing) {
  auto d = load(dialog());
  auto bad = [](const char* message) {
    return Json{{"id", 1}, {"ok", false}, {"error", {{"code", "bad-params"}, {"message", message}}}};
  };
  std::string euro;
  for (int i = 0; i < 200; ++i) euro += "\xE2\x82\xAC";
  struct Case { const char* method; Json params; Json reply; };
  const Case cases[] = {
      {"ax-press", nullptr, bad("missing 'ref'")},
      {"ax-press", {{"ref", ""}}, bad("missing 'ref'")},
      {"ax-press", {{"ref", 5}}, bad("missing 'ref'")},
      {"ax-press", {{"ref", std::string(513, 'a')}}, bad("missing 'ref'")},
      {"ax-press", {{"ref", euro}}, bad("missing 'ref'")},  // 200 characters, 600 bytes
      {"ax-set-value", {{"ref", kOk}}, bad("missing 'ref' or 'text'")},
      {"ax-set-value", {{"ref", kOk}, {"text", 1}}, bad("missing 'ref' or 'text'")},
      {"ax-set-value", {{"text", "x"}}, bad("missing 'ref' or 'text'")},
      {"ax-set-value", {{"ref", std::string(513, 'a')}, {"text", "x"}}, bad("missing 'ref' or 'text'")},
      {"ax-press", {{"ref", std::string(512, 'a')}}, {{"id", 1}, {"ok", true}, {"result", {{"ok", false}, {"code", "bad-ref"}}}}},
      {"ax-press", {{"ref", euro.substr(0, 510)}}, {{"id", 1}, {"ok", true}, {"result", {{"ok", false}, {"code", "bad-ref"}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    EXPECT_EQ(axtest::request(*d, c.method, c.params), c.reply);
  }
  EXPECT_EQ(logTypes(*d), std::vector<std::string>{});  // refused before touching the desktop
}

}  // namespace
}  // namespace tarnwick
