#include "companion/input/input_sources.h"

#include <gtest/gtest.h>

#include "companion/core/dispatcher.h"
#include "companion/method_table.h"
#include "companion/platform/sim/sim_desktop.h"
#include "companion/testing/captured_wire.h"

namespace tarnwick {
namespace {

const char* const kABC = "com.apple.keylayout.ABC";
const char* const kUS = "com.apple.keylayout.US";
const char* const kKana = "com.apple.inputmethod.Kotoeri.Japanese";

// Builds one source of a scene. Properties such as "enabled", "selectStatus" or "activates" come
// in through extra, and the identifier is set last on the local copy.
Json source(const char* id, Json extra = Json::object()) {
  extra["id"] = id;
  return extra;
}

// Runs methods on a desktop whose input sources the test gives.
class InputSourcesTest : public ::testing::Test {
 protected:
  // Replaces the desktop, so the log and the clock start afresh for each case of a loop.
  void load(const Json& inputSources) {
    std::string error;
    desktop_ = sim::SimDesktop::load(Json{{"inputSources", inputSources}}, ".", error);
    ASSERT_TRUE(desktop_) << error;
  }

  Json call(const std::string& method, const Json& params = nullptr) {
    Platform platform = desktop_->platform();
    testing::CapturedWire wire;
    dispatch(companionMethodTable(), platform, wire.wire, 1, method, params.is_null() ? nullptr : &params);
    Json reply = wire.replies().at(0);
    return reply["ok"] == true ? reply["result"] : reply;
  }

  // What was done to the input sources, and every run-loop wait, in order.
  std::vector<std::string> actions() const {
    // Entries of other types are skipped. The action's name is cut at its first hyphen, so
    // "select-input-source" becomes "select" followed by the identifier.
    std::vector<std::string> out;
    for (const Json& entry : desktop_->log()) {
      std::string type = entry["type"];
      if (type == "run-loop") out.push_back("wait " + Json(entry["seconds"]).dump());
      if (type == "select-input-source" || type == "enable-input-source") {
        out.push_back(type.substr(0, type.find('-')) + " " + entry["id"].get<std::string>());
      }
    }
    return out;
  }

  std::unique_ptr<sim::SimDesktop> desktop_;
};

TEST_F(InputSourcesTest, InputSourceReportsTheCurrentSource) {
  struct Case {
    const char* name;
    Json inputSources;
    Json result;
  };
  const char* const kBritish = "com.apple.keylayout.British";
  auto current = [](const char* id, Json source) { return Json{{"current", id}, {"sources", {source}}}; };
  auto info = [](const char* id, bool ascii, bool us) {
    return Json{{"id", id}, {"asciiCapable", ascii}, {"usLayout", us}};
  };
  // The two flags are independent: the British layout is ASCII capable but is not in the
  // platform's list, so usLayout is false. An empty scene has no current source and yields an
  // empty identifier with both flags false.
  const Case cases[] = {
      {"US", current(kUS, source(kUS, {{"asciiCapable", true}})), info(kUS, true, true)},
      {"ABC counts as a US layout", current(kABC, source(kABC, {{"asciiCapable", true}})), info(kABC, true, true)},
      {"no ASCII property", current(kKana, source(kKana)), info(kKana, false, false)},
      {"ASCII but another layout", current(kBritish, source(kBritish, {{"asciiCapable", true}})),
       info(kBritish, true, false)},
      {"no current source", Json::object(), info("", false, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(c.inputSources);
    // The "id" parameter is there to show that this method ignores it: the answer describes the
    // current source, not the ABC layout.
    EXPECT_EQ(call("input-source", {{"id", kABC}}), c.result);
    // One short wait proves that the source is read once and that nothing is selected.
    EXPECT_EQ(actions(), std::vector<std::string>{"wait 0.02"});
  }
}

TEST_F(InputSourcesTest, SelectTriesEnabledSourcesThenEnablesAnInstalledOne) {
  struct Case {
    const char* name;
    Json sources;
    Json result;
    std::vector<std::string> actions;
  };
  // Each attempt whose selection returns zero waits 0.1 and then 0.02 seconds for the read-back,
  // and the reply adds a last 0.02 for "currentId". A source that is not installed leaves only
  // that last wait. A refused one is tried in both passes but never reaches the 0.1 wait. When
  // another source stays active, both passes run in full, giving five waits.
  const Case cases[] = {
      {"enabled", {source(kKana), source(kUS)}, {{"ok", true}, {"currentId", kUS}},
       {"select " + std::string(kUS), "wait 0.1", "wait 0.02", "wait 0.02"}},
      {"installed, not enabled", {source(kKana), source(kUS, {{"enabled", false}})}, {{"ok", true}, {"currentId", kUS}},
       {"enable " + std::string(kUS), "select " + std::string(kUS), "wait 0.1", "wait 0.02", "wait 0.02"}},
      {"not installed", {source(kKana)}, {{"ok", false}, {"currentId", kKana}}, {"wait 0.02"}},
      {"selection refused", {source(kKana), source(kUS, {{"selectStatus", -50}})}, {{"ok", false}, {"currentId", kKana}},
       {"select " + std::string(kUS), "enable " + std::string(kUS), "select " + std::string(kUS), "wait 0.02"}},
      {"another source stays active", {source(kKana), source(kUS, {{"activates", kKana}})},
       {{"ok", false}, {"currentId", kKana}},
       {"select " + std::string(kUS), "wait 0.1", "wait 0.02", "enable " + std::string(kUS), "select " + std::string(kUS),
        "wait 0.1", "wait 0.02", "wait 0.02"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load({{"current", kKana}, {"sources", c.sources}});
    EXPECT_EQ(call("select-input-source", {{"id", kUS}}), c.result);
    EXPECT_EQ(actions(), c.actions);
  }
}

TEST_F(InputSourcesTest, SelectNeedsANonEmptyId) {
  // The scene holds a source with an empty identifier, so the request must be rejected for its
  // parameter and not merely because nothing matched.
  load({{"current", kKana}, {"sources", {source(kKana), source("")}}});
  // The bad parameters are none at all, an empty string, a number, and a name in the wrong case,
  // since parameter names are case sensitive.
  for (const Json& params : {Json(nullptr), Json{{"id", ""}}, Json{{"id", 5}}, Json{{"ID", kUS}}}) {
    SCOPED_TRACE(params.dump());
    Json reply = call("select-input-source", params);
    EXPECT_EQ(reply["error"], Json({{"code", "bad-params"}, {"message", "missing 'id'"}}));
  }
  // The log has not even a wait, because the identifier is checked before the platform is used.
  EXPECT_TRUE(actions().empty());
}

TEST_F(InputSourcesTest, EnsureAsciiInputPrefersABCThenUS) {
  struct Case {
    const char* name;
    Json inputSources;
    Json result;
    std::vector<std::string> selected;
  };
  const Json abc = source(kABC, {{"asciiCapable", true}});
  const Json us = source(kUS, {{"asciiCapable", true}});
  // In the second case US is listed before ABC in the scene, yet ABC is chosen, so the order comes
  // from the platform's list. In the third, ABC is refused in both passes, then US is missing from
  // the enabled sources and is enabled and selected in its second pass.
  const Case cases[] = {
      {"US already", {{"current", kUS}, {"sources", {us}}},
       {{"ok", true}, {"switched", false}, {"previousId", kUS}, {"currentId", kUS}}, {}},
      {"ABC enabled", {{"current", kKana}, {"sources", {source(kKana), us, abc}}},
       {{"ok", true}, {"switched", true}, {"previousId", kKana}, {"currentId", kABC}}, {"select " + std::string(kABC)}},
      {"ABC refused, US installed only", {{"current", kKana}, {"sources", {source(kKana), source(kABC, {{"selectStatus", -50}}), source(kUS, {{"enabled", false}})}}},
       {{"ok", true}, {"switched", true}, {"previousId", kKana}, {"currentId", kUS}},
       {"select " + std::string(kABC), "enable " + std::string(kABC), "select " + std::string(kABC),
        "enable " + std::string(kUS), "select " + std::string(kUS)}},
      {"neither installed", {{"current", kKana}, {"sources", {source(kKana)}}},
       {{"ok", false}, {"switched", false}, {"previousId", kKana}, {"currentId", kKana}}, {}},
      {"no current source", Json::object(),
       {{"ok", false}, {"switched", false}, {"previousId", ""}, {"currentId", ""}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(c.inputSources);
    EXPECT_EQ(call("ensure-ascii-input"), c.result);
    std::vector<std::string> selected;
    for (const std::string& action : actions()) {
      // Waits are left out, as this test is about which sources are tried and in what order.
      if (action.rfind("wait", 0) != 0) selected.push_back(action);
    }
    EXPECT_EQ(selected, c.selected);
  }
}

TEST_F(InputSourcesTest, EnsureAsciiInputWhenNoSelectionHolds) {
  // Both layouts report success but the input method stays active: each of
  // the four passes waits 0.12 s, and the answer reads the source afresh.
  load({{"current", kKana},
        {"sources", {source(kKana), source(kABC, {{"activates", kKana}}), source(kUS, {{"activates", kKana}})}}});
  EXPECT_EQ(call("ensure-ascii-input"),
            Json({{"ok", false}, {"switched", false}, {"previousId", kKana}, {"currentId", kKana}}));
  // Two layouts with two passes each make four selections, and only the second pass of each
  // enables, which makes two.
  EXPECT_EQ(desktop_->calls().at("selectInputSource"), 4u);
  EXPECT_EQ(desktop_->calls().at("enableInputSource"), 2u);
  // The sum is the first read of 20 ms, four passes of 100 + 20 ms and the final read of 20 ms, or
  // 520 ms of virtual time.
  EXPECT_EQ(desktop_->nowMicros(), 20'000 + 4 * 120'000 + 20'000);
}

// The simulated input sources under another system's names for its ASCII
// layouts: those of an XKB desktop.
class XkbNamedSources : public InputSources {
 public:
  // Only a reference is kept, so the wrapped sources must outlive this object. Every call but
  // asciiLayoutIds is forwarded, so selections still act on the simulated desktop and show in its
  // log.
  explicit XkbNamedSources(InputSources& sources) : sources_(sources) {}
  std::optional<InputSource> copyCurrentKeyboardInputSource() override {
    return sources_.copyCurrentKeyboardInputSource();
  }
  std::optional<std::string> inputSourceId(const InputSource& source) override { return sources_.inputSourceId(source); }
  std::optional<bool> isAsciiCapable(const InputSource& source) override { return sources_.isAsciiCapable(source); }
  std::optional<std::vector<InputSource>> createInputSourceList(const std::string& id,
                                                                bool includeAllInstalled) override {
    return sources_.createInputSourceList(id, includeAllInstalled);
  }
  int32_t enableInputSource(const InputSource& source) override { return sources_.enableInputSource(source); }
  int32_t selectInputSource(const InputSource& source) override { return sources_.selectInputSource(source); }
  // "us" comes first and is therefore the layout that a switch picks when it can be selected.
  std::vector<std::string> asciiLayoutIds() override { return {"us", "us(euro)", "us(altgr-intl)"}; }

 private:
  InputSources& sources_;
};

TEST_F(InputSourcesTest, TheAsciiLayoutsAreThePlatformsOwn) {
  struct Case {
    const char* current;
    bool usLayout;
    Json ensured;  // what "ensure-ascii-input" answers
  };
  const Json ascii = {{"asciiCapable", true}};
  const Json sources = {source("us", ascii), source("de", ascii), source("us(dvorak)", ascii),
                        source("us(euro)", ascii), source(kABC, ascii)};
  auto kept = [](const char* id) {
    return Json{{"ok", true}, {"switched", false}, {"previousId", id}, {"currentId", id}};
  };
  auto toUs = [](const char* from) {
    return Json{{"ok", true}, {"switched", true}, {"previousId", from}, {"currentId", "us"}};
  };
  const Case cases[] = {
      {"us", true, kept("us")},
      {"us(euro)", true, kept("us(euro)")},
      {"de", false, toUs("de")},
      {"us(dvorak)", false, toUs("us(dvorak)")},
      // Another system's names mean nothing here.
      {kABC, false, toUs(kABC)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    load({{"current", c.current}, {"sources", sources}});
    Platform sim = desktop_->platform();
    XkbNamedSources named(sim.inputSources);
    Platform platform{sim.ax, sim.events, sim.windowServer, sim.workspace, sim.pasteboard,
                      named, sim.capture, sim.clock, sim.process};
    testing::CapturedWire wire;
    dispatch(companionMethodTable(), platform, wire.wire, 1, "input-source", nullptr);
    dispatch(companionMethodTable(), platform, wire.wire, 2, "ensure-ascii-input", nullptr);
    std::vector<Json> replies = wire.replies();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0]["result"], Json({{"id", c.current}, {"asciiCapable", true}, {"usLayout", c.usLayout}}));
    EXPECT_EQ(replies[1]["result"], c.ensured);
  }
}

}  // namespace
}  // namespace tarnwick
