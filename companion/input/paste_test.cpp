#include "companion/input/paste.h"

#include <gtest/gtest.h>

#include "companion/core/dispatcher.h"
#include "companion/method_table.h"
#include "companion/platform/sim/sim_desktop.h"
#include "companion/testing/captured_wire.h"

namespace tarnwick {
namespace {

const char* const kText = "public.utf8-plain-text";
const char* const kPng = "public.png";
const char* const kRtf = "public.rtf";

std::unique_ptr<sim::SimDesktop> desktopWith(Json scene) {
  std::string error;
  auto desktop = sim::SimDesktop::load(scene, ".", error);
  EXPECT_TRUE(desktop) << error;
  return desktop;
}

Json paste(sim::SimDesktop& desktop, const Json& params) {
  Platform platform = desktop.platform();
  testing::CapturedWire wire;
  dispatch(companionMethodTable(), platform, wire.wire, 1, "paste-text", params.is_null() ? nullptr : &params);
  Json reply = wire.replies().at(0);
  EXPECT_EQ(reply["ok"], true);
  return reply["result"];
}

// The pasteboard as the scene format writes it.
Json pasteboardOf(sim::SimDesktop& desktop) {
  Json items = Json::array();
  for (const auto& item : desktop.pasteboardItems()) {
    Json entries = Json::array();
    for (const auto& e : item) {
      // An entry without readable data is written with its type alone, so it stays distinct from
      // one holding an empty string.
      entries.push_back(e.data ? Json{{"type", e.type}, {"data", *e.data}} : Json{{"type", e.type}});
    }
    items.push_back(entries);
  }
  return items;
}

// The pasteboard operations, key strokes and waits, in order.
std::vector<std::string> steps(const sim::SimDesktop& desktop) {
  // Log entries of other types are skipped, so the expected lists name only the steps that matter
  // here.
  std::vector<std::string> out;
  for (const Json& entry : desktop.log()) {
    const std::string& type = entry["type"].get_ref<const std::string&>();
    if (type == "event") {
      const Json& e = entry["event"];
      // Flags are printed in decimal: the command mask 0x100000 appears as 1048576.
      out.push_back("key " + e["keyCode"].dump() + (e["type"] == kCGEventKeyDown ? " down " : " up ") +
                    e["flags"].dump());
    } else if (type == "run-loop") {
      out.push_back("wait " + entry["seconds"].dump());
    } else if (type == "sleep") {
      out.push_back("sleep " + entry["us"].dump());
    } else if (type.rfind("pasteboard-", 0) == 0) {
      // Drops the 11 characters of "pasteboard-", leaving names such as clear and set-string.
      out.push_back(type.substr(11));
    }
  }
  return out;
}

// The steps of a successful paste up to the restore's clear. The write that follows depends on
// whether there was anything to restore, so tests add it themselves.
const std::vector<std::string> kPasted = {"clear",    "set-string", "key 9 down 1048576", "sleep 10000",
                                          "key 9 up 1048576", "wait 0.35", "clear"};

TEST(PasteText, WithoutATextTouchesNothing) {
  Json before = {{{{"type", kText}, {"data", "kept"}}}};
  auto desktop = desktopWith({{"pasteboard", before}});
  // The same desktop serves all five cases, so the checks after the loop cover them together.
  for (const Json& params : {Json(nullptr), Json::object(), Json{{"text", ""}}, Json{{"text", 42}}, Json::array()}) {
    SCOPED_TRACE(params.dump());
    EXPECT_EQ(paste(*desktop, params), Json({{"ok", false}, {"restored", false}}));
  }
  EXPECT_TRUE(steps(*desktop).empty());
  // The text is checked before the pasteboard is read, so not even the item count is requested.
  EXPECT_EQ(desktop->calls().count("itemCount"), 0u);
  EXPECT_EQ(pasteboardOf(*desktop), before);
}

TEST(PasteText, LeavesThePasteboardAloneWhenItsItemsCannotBeHad) {
  // A null pasteboard makes the item count unavailable. The paste must stop before its clear,
  // because it would have nothing to put back.
  auto desktop = desktopWith({{"pasteboard", nullptr}});
  EXPECT_EQ(paste(*desktop, {{"text", "pasted"}}), Json({{"ok", false}, {"restored", false}}));
  EXPECT_TRUE(steps(*desktop).empty());
}

TEST(PasteText, RestoresWhatThePasteboardHeld) {
  struct Case {
    const char* name;
    Json before;
    // Differs from before only where data was unreadable: such types are lost, and an item with no
    // readable type comes back as an empty item, so later items keep their positions.
    Json after;
  };
  const Case cases[] = {
      {"empty", Json::array(), Json::array()},
      {"two items in order",
       {{{{"type", kText}, {"data", "first"}}}, {{{"type", kText}, {"data", "second"}}}},
       {{{{"type", kText}, {"data", "first"}}}, {{{"type", kText}, {"data", "second"}}}}},
      {"an image and a text in one item",
       {{{{"type", kPng}, {"data", "\x89PNG"}}, {{"type", kText}, {"data", "caption"}}}},
       {{{{"type", kPng}, {"data", "\x89PNG"}}, {{"type", kText}, {"data", "caption"}}}}},
      {"unreadable data is dropped, its item keeps its place",
       {{{{"type", kRtf}}, {{"type", kText}, {"data", "plain"}}}, {{{"type", kPng}}}, {{{"type", kText}, {"data", "z"}}}},
       {{{{"type", kText}, {"data", "plain"}}}, Json::array(), {{{"type", kText}, {"data", "z"}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto desktop = desktopWith({{"pasteboard", c.before}});
    EXPECT_EQ(paste(*desktop, {{"text", "h\xC3\xA9llo"}}), Json({{"ok", true}, {"restored", true}}));
    EXPECT_EQ(pasteboardOf(*desktop), c.after);
    std::vector<std::string> expected = kPasted;
    // An empty snapshot is restored by the clear alone.
    if (!c.before.empty()) expected.push_back("write");  // one write for all items
    EXPECT_EQ(steps(*desktop), expected);
    // Entry 0 is the clear and entry 1 sets the string; reading the items beforehand leaves no log
    // entry.
    EXPECT_EQ(desktop->log().at(1)["text"], "h\xC3\xA9llo");
  }
}

TEST(PasteText, RestoresOnEveryFailure) {
  const Json before = {{{{"type", kText}, {"data", "saved"}}}};
  struct Case {
    const char* name;
    Json scene;
    Json result;
    std::vector<std::string> steps;
    Json after;
  };
  // If the text cannot be set, both the key stroke and the wait are skipped. Without an event
  // source the stroke fails but the wait still runs. If the write back fails, the paste itself
  // still counts as ok, and the pasteboard stays empty because it was cleared first.
  const Case cases[] = {
      {"the text cannot be set", {{"pasteboardSetStringFails", true}}, {{"ok", false}, {"restored", true}},
       {"clear", "set-string", "clear", "write"}, before},
      {"no event source", {{"eventSource", false}}, {{"ok", false}, {"restored", true}},
       {"clear", "set-string", "wait 0.35", "clear", "write"}, before},
      {"the restore fails", {{"pasteboardWriteFails", true}}, {{"ok", true}, {"restored", false}},
       {"clear", "set-string", "key 9 down 1048576", "sleep 10000", "key 9 up 1048576", "wait 0.35", "clear", "write"},
       Json::array()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json scene = c.scene;
    // Each case's scene holds only its failure switch; the shared contents are added here.
    scene["pasteboard"] = before;
    auto desktop = desktopWith(scene);
    EXPECT_EQ(paste(*desktop, {{"text", "pasted"}}), c.result);
    EXPECT_EQ(steps(*desktop), c.steps);
    EXPECT_EQ(pasteboardOf(*desktop), c.after);
  }
}

}  // namespace
}  // namespace tarnwick
