// Input sources and pasting through tarnwick-companion-sim, over pipes.

#include <gtest/gtest.h>

#include "tests/e2e/sim/sim_session.h"

namespace tarnwick::e2e {
namespace {

const char* const kKana = "com.apple.inputmethod.Kotoeri.Japanese";
const char* const kUS = "com.apple.keylayout.US";

std::vector<Json> entriesStartingWith(const std::vector<Json>& log, const std::string& prefix) {
  std::vector<Json> out;
  for (const Json& entry : log) {
    // rfind with position 0 can match only at the start, which makes it a prefix test. An empty
    // prefix matches every entry, and the layout test uses that to walk the whole log.
    if (entry["type"].get<std::string>().rfind(prefix, 0) == 0) out.push_back(entry);
  }
  return out;
}

TEST(SimInputSources, SwitchesToTheFirstLayoutThatHolds) {
  SimSession session(sceneDir() + "/input_sources/kana-current.json");
  EXPECT_EQ(session.call("input-source"), Json({{"id", kKana}, {"asciiCapable", false}, {"usLayout", false}}));
  // ABC reports success but the input method stays; US is installed only.
  EXPECT_EQ(session.call("ensure-ascii-input"),
            Json({{"ok", true}, {"switched", true}, {"previousId", kKana}, {"currentId", kUS}}));
  EXPECT_EQ(session.call("input-source"), Json({{"id", kUS}, {"asciiCapable", true}, {"usLayout", true}}));
  // US is already current, so nothing is switched and both ids are the same.
  EXPECT_EQ(session.call("ensure-ascii-input"),
            Json({{"ok", true}, {"switched", false}, {"previousId", kUS}, {"currentId", kUS}}));
  // A layout that cannot be selected gives ok false and names the source still in use, here US
  // from the earlier switch.
  EXPECT_EQ(session.call("select-input-source", {{"id", "com.apple.keylayout.Dvorak"}}),
            Json({{"ok", false}, {"currentId", kUS}}));
  // An empty id gets the same error reply as one left out.
  EXPECT_EQ(session.call("select-input-source", {{"id", ""}})["error"],
            Json({{"code", "bad-params"}, {"message", "missing 'id'"}}));
  EXPECT_EQ(session.finish(), 0);

  std::vector<std::string> done;
  for (const Json& entry : entriesStartingWith(session.log(), "")) {
    std::string type = entry["type"];
    if (type == "select-input-source" || type == "enable-input-source") done.push_back(type + " " + entry["id"].get<std::string>());
  }
  // All five entries come from the first ensure-ascii-input. ABC is selected, does not hold, is
  // enabled and selected again; US is then enabled before its one selection. The second
  // ensure-ascii-input and the refused Dvorak request add nothing.
  EXPECT_EQ(done, (std::vector<std::string>{"select-input-source com.apple.keylayout.ABC",
                                            "enable-input-source com.apple.keylayout.ABC",
                                            "select-input-source com.apple.keylayout.ABC",
                                            "enable-input-source com.apple.keylayout.US",
                                            "select-input-source com.apple.keylayout.US"}));
}

TEST(SimPaste, PastesAndPutsThePasteboardBack) {
  SimSession session(sceneDir() + "/input_sources/kana-current.json");
  EXPECT_EQ(session.call("paste-text", {{"text", "Grüße"}}), Json({{"ok", true}, {"restored", true}}));
  // Without text there is nothing to paste, and the count of four below shows that this call
  // leaves the pasteboard alone.
  EXPECT_EQ(session.call("paste-text"), Json({{"ok", false}, {"restored", false}}));
  EXPECT_EQ(session.finish(), 0);
  std::vector<Json> log = session.log();
  std::vector<Json> pasteboard = entriesStartingWith(log, "pasteboard-");
  // Two entries put the text there and two bring the old contents back. The assertion stops the
  // test here because the lines below index up to 3.
  ASSERT_EQ(pasteboard.size(), 4u);
  EXPECT_EQ(pasteboard[1]["text"], "Grüße");
  EXPECT_EQ(pasteboard[3]["type"], "pasteboard-write");
  // The old contents were two items, the first with two representations. Both the grouping and the
  // order have to survive the restore.
  EXPECT_EQ(pasteboard[3]["items"],
            Json::parse(R"([[{"type": "public.png", "data": "PNGDATA"}, {"type": "public.utf8-plain-text", "data": "caption"}],
                            [{"type": "public.utf8-plain-text", "data": "second"}]])"));
  std::vector<Json> keys = entriesStartingWith(log, "event");
  ASSERT_EQ(keys.size(), 2u);
  for (const Json& key : keys) {
    EXPECT_EQ(key["event"]["keyCode"], 9);
    // This is the command flag alone: the press-key test gets 0x120000 for command with shift, and
    // shift by itself is 0x20000.
    EXPECT_EQ(key["event"]["flags"], 0x100000);
  }
  // The target reads the pasteboard during the 0.35 s wait, before the restore.
  EXPECT_LT(keys[1]["t"], pasteboard[2]["t"]);
  // Log times are in microseconds, so 0.35 s is 350'000. The comparison is exact: nothing else may
  // add time between the key-up and the first entry of the restore.
  EXPECT_EQ(pasteboard[2]["t"].get<int64_t>() - keys[1]["t"].get<int64_t>(), 350'000);
}

}  // namespace
}  // namespace tarnwick::e2e
