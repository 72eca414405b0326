// Input through the built tarnwick-companion on the headless GNOME desktop:
// text of every script typed into the probe's entry, a select-all shortcut,
// a click at the screen point the accessibility tree gives for a button,
// and scrolling, each read back from the probe application's own reports.

#include <algorithm>
#include <fstream>

#include "tests/live/gnome_reporting_app.h"
#include "tests/live/harness/replies.h"

namespace tarnwick::live {
namespace {

const std::string kProbeApp = TARNWICK_LIVE_PROBE_APP;

class GnomeCompanionInput : public GnomeLiveTest {
 protected:
  static void TearDownTestSuite() {
    delete probe_;
    probe_ = nullptr;
  }
  void SetUp() override {
    GnomeLiveTest::SetUp();
    if (HasFatalFailure()) return;
    if (!probe_) {
      const std::string title = "GNOME companion input", appId = "org.example.GnomeCompanionInput";
      probe_ = startReportingApp(desktop(), shell(), title, appId, {"/usr/bin/python3", kProbeApp, title, appId},
                                 {{"TARNWICK_PROBE_CONTROLS", "1"}})
                   .release();
    }
    ASSERT_TRUE(probe_->id()) << "the probe window did not come up";
    ASSERT_TRUE(shell().activateWindow(probe_->id()).value_or(false));
    companion = startCompanion();
    EXPECT_EQ(companion->call("request-permission", {{"kind", "accessibility"}}),
              Json({{"kind", "accessibility"}, {"state", "granted"}}));
    ASSERT_TRUE(reset());
  }
  void TearDown() override {
    if (companion) expectCleanExit(*companion);
  }

  // Empties the entry (or sets it), focuses it and waits for the probe to say so.
  bool reset(const std::string& text = "") {
    size_t from = probe_->reports.size();
    return probe_->send({{"cmd", "reset"}, {"text", text}}) &&
           probe_->waitFor([](const Json& r) { return isEvent(r, "reset"); }, from);
  }
  bool awaitText(const std::string& text, size_t from) {
    return probe_->waitFor([&](const Json& r) { return isEvent(r, "text") && r.value("text", "") == text; }, from);
  }
  // The latest report of the event.
  Json last(const char* event) const {
    for (auto r = probe_->reports.rbegin(); r != probe_->reports.rend(); ++r)
      if (isEvent(*r, event)) return *r;
    return nullptr;
  }
  // The widget's rectangle on the screen: the buffer origin from the shell
  // plus the widget's place in the window's surface, as the probe reports it.
  Rect onScreen(const std::string& widget) {
    Json buffer = shell().window(probe_->id())["buffer"];
    Json r = last("reset")["widgets"][widget];
    return {buffer.value("x", 0) + r.value("x", 0), buffer.value("y", 0) + r.value("y", 0), r.value("w", 0),
            r.value("h", 0)};
  }

  static ReportingApp* probe_;
  std::unique_ptr<CompanionSession> companion;
};

ReportingApp* GnomeCompanionInput::probe_ = nullptr;

TEST_F(GnomeCompanionInput, TypesTextOfEveryScriptIntoAnEntry) {
  struct Case {
    std::string text;
    int64_t characters;
  } cases[] = {
      {"Hello, World! 123 ~`{}|", 23},
      {"d\u00e9j\u00e0 vu \u00fcber", 12},
      {"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8", 8},
      {"\U0001F600\U0001F44D", 2},
      {"a\u65e5\U0001F600\u00e9Z", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(reset());
    size_t from = probe_->reports.size();
    EXPECT_EQ(companion->call("type-text", {{"text", c.text}}), Json({{"ok", true}, {"typed", c.characters}}));
    EXPECT_TRUE(awaitText(c.text, from)) << last("text").dump();
  }
}

TEST_F(GnomeCompanionInput, CommandASelectsAllSoThatTypingReplacesTheText) {
  ASSERT_TRUE(reset("old words here"));
  size_t from = probe_->reports.size();
  EXPECT_EQ(companion->call("press-key", {{"keyCode", 0}, {"modifiers", {"cmd"}}}), Json({{"ok", true}}));
  EXPECT_TRUE(probe_->waitFor([](const Json& r) { return isEvent(r, "text") && r["selection"] == Json({0, 14}); }, from))
      << last("text").dump();
  from = probe_->reports.size();
  companion->call("type-text", {{"text", "new \u00fc"}});
  EXPECT_TRUE(awaitText("new \u00fc", from)) << last("text").dump();
}

TEST_F(GnomeCompanionInput, AClickAtTheCentreTheTreeGivesPressesTheButton) {
  Json tree = companion->call("ax-tree");
  const Json* button = treeElement(tree, "AXButton", "Press me");
  ASSERT_NE(button, nullptr) << tree.dump();
  size_t from = probe_->reports.size();
  EXPECT_EQ(companion->call("click", centreOf(*button)), Json({{"ok", true}}));
  EXPECT_TRUE(probe_->waitFor([](const Json& r) { return isEvent(r, "clicked"); }, from)) << probe_->seen();
}

TEST_F(GnomeCompanionInput, ScrollingMovesTheViewDownAndBackUp) {
  Rect view = onScreen("scroll");
  Json at = {{"x", view.x + view.w / 2}, {"y", view.y + view.h / 2}};
  auto scrollTo = [&](int deltaY, auto done) {
    Json params = at;
    params["deltaY"] = deltaY;
    size_t from = probe_->reports.size();
    EXPECT_EQ(companion->call("scroll", params), Json({{"ok", true}}));
    return probe_->waitFor([&](const Json& r) { return isEvent(r, "scroll") && done(r.value("value", -1.0)); }, from);
  };
  // A negative delta scrolls down.
  EXPECT_TRUE(scrollTo(-40, [](double v) { return v > 0; })) << last("scroll").dump();
  EXPECT_TRUE(scrollTo(100000, [](double v) { return v == 0; })) << last("scroll").dump();
}

// What wl-paste reads of one type inside the desktop; nothing when it fails.
std::optional<std::string> pasted(const LiveDesktop& desktop, const std::string& mime) {
  LiveProcess reader(desktop.command({"wl-paste", "--no-newline", "--type", mime}), desktop.env());
  std::string data = reader.readAll(deadlineIn());
  std::optional<int> status = reader.waitExit(deadlineIn());
  if (!status || *status != 0) return std::nullopt;
  return data;
}

TEST_F(GnomeCompanionInput, PastingTypesTheTextAndGivesTheClipboardBackByteForByte) {
  // Another client's clipboard of a binary type (NUL, CR LF, invalid UTF-8).
  std::string bytes;
  for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>((i * 131 + i / 7) & 0xff));
  const std::string file = desktop().stateDir() + "/clip.bin";
  std::ofstream(file, std::ios::binary) << bytes;
  // wl-copy takes the selection through a surface of its own on GNOME, which
  // needs the keyboard focus: on a loaded machine it can miss it, and is
  // started again.
  std::unique_ptr<LiveProcess> owner;
  std::optional<std::string> offered;
  for (auto deadline = deadlineIn(); Clock::now() < deadline && offered != bytes;) {
    if (owner) owner->end();
    owner = std::make_unique<LiveProcess>(
        desktop().command({"sh", "-c", "exec wl-copy --foreground --type image/png < \"$0\"", file}), desktop().env());
    for (auto again = Clock::now() + std::chrono::seconds(4); Clock::now() < again && offered != bytes;) {
      offered = pasted(desktop(), "image/png");
    }
  }
  ASSERT_TRUE(offered == bytes) << "wl-copy's clipboard never showed";

  const std::string text = "pasted \u00e9 \u65e5 words";
  size_t from = probe_->reports.size();
  EXPECT_EQ(companion->call("paste-text", {{"text", text}}), Json({{"ok", true}, {"restored", true}}));
  EXPECT_TRUE(awaitText(text, from)) << last("text").dump();
  std::optional<std::string> after = pasted(desktop(), "image/png");
  ASSERT_TRUE(after) << "image/png is missing afterwards";
  EXPECT_TRUE(*after == bytes) << after->size() << " bytes instead of " << bytes.size();
  owner->end();
}

}  // namespace
}  // namespace tarnwick::live
