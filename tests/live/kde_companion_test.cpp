// The built tarnwick-companion on the headless KWin desktop, granted KWin's
// fake input and window management: its windows and applications against
// KWin's own view (a script of the test's own), focus, moves and resizes
// read back from KWin, typing, keys with modifiers, clicks, scrolling and
// drags read back from the probe application's reports, the clipboard
// restored byte for byte (wl-paste as the oracle), accessibility frames in
// screen coordinates inside the window KWin reports, and capture failing
// with what this machine's KWin lacks.

#include <algorithm>
#include <fstream>
#include <thread>

#include "tests/live/kde_live.h"
#include "tests/live/harness/replies.h"

namespace tarnwick::live {
namespace {

const std::string kProbeApp = TARNWICK_LIVE_PROBE_APP;

class KdeCompanion : public KdeLiveTest {
 protected:
  static void TearDownTestSuite() {
    delete probe_;
    probe_ = nullptr;
  }
  void SetUp() override {
    KdeLiveTest::SetUp();
    if (HasFatalFailure()) return;
    if (!probe_) probe_ = startProbe("KDE companion probe", "org.example.KdeCompanionProbe").release();
    ASSERT_NE(probe_, nullptr) << "the probe window did not come up";
    companion = startCompanion();
    // Window operations and the accessibility tree ask for it.
    EXPECT_EQ(companion->call("request-permission", {{"kind", "accessibility"}}),
              Json({{"kind", "accessibility"}, {"state", "granted"}}));
    ASSERT_TRUE(focus(probe_->pid())) << kwin().windows().dump();
    ASSERT_TRUE(probe_->reset());
  }
  void TearDown() override {
    if (companion) expectCleanExit(*companion);
  }

  static std::unique_ptr<KdeProbe> startProbe(const std::string& title, const std::string& appId) {
    return startKdeProbe(startApp({"/usr/bin/python3", kProbeApp, title, appId}, {{"TARNWICK_PROBE_CONTROLS", "1"}}));
  }
  // Brings the pid's application to the front through the companion and
  // waits until KWin itself says its window is active.
  bool focus(pid_t pid) {
    Json answer = companion->call("focus-app", {{"pid", pid}});
    if (answer != Json({{"ok", true}})) return false;
    for (auto deadline = deadlineIn(); Clock::now() < deadline;) {
      Json w = kwin().windowOf(pid);
      if (w.is_object() && w.value("active", false)) return true;
      std::this_thread::sleep_for(milliseconds(50));
    }
    return false;
  }
  Rect onScreen(const std::string& widget) { return kdeOnScreen(kwin(), *probe_, widget); }

  static KdeProbe* probe_;
  std::unique_ptr<CompanionSession> companion;
};

KdeProbe* KdeCompanion::probe_ = nullptr;

Rect rectOf(const Json& r) {
  return {std::lround(r.value("x", 0.0)), std::lround(r.value("y", 0.0)), std::lround(r.value("w", 0.0)),
          std::lround(r.value("h", 0.0))};
}

TEST_F(KdeCompanion, WindowsAndApplicationsAreKwinsOwn) {
  KdeApp other = startApp({"/usr/bin/python3", kProbeApp, "KDE second window", "org.example.KdeSecond"});
  ASSERT_TRUE(other.window.is_object());
  ASSERT_TRUE(focus(probe_->pid()));
  Json theirs = kwin().windows();
  Json ours = companion->call("list-windows");
  ASSERT_TRUE(theirs.is_array() && ours.is_array()) << theirs.dump() << ours.dump();
  // The same windows front to back, with KWin's pid, caption and frame.
  ASSERT_EQ(ours.size(), theirs.size()) << ours.dump() << "\n" << theirs.dump();
  for (size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE(theirs[i].dump());
    EXPECT_EQ(ours[i]["ownerPid"], theirs[i]["pid"]);
    EXPECT_EQ(ours[i]["title"], theirs[i]["caption"]);
    EXPECT_EQ(rectOf(ours[i]["bounds"]), rectOf(theirs[i]["frame"]));
    EXPECT_EQ(ours[i]["layer"], 0);
  }
  EXPECT_EQ(ours[0]["ownerPid"], probe_->pid());
  // Ids stay with their windows across requests.
  Json again = companion->call("list-windows");
  for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i]["windowId"], ours[i]["windowId"]);

  Json compact = companion->call("windows-list");
  ASSERT_GE(compact["windows"].size(), 2u) << compact.dump();
  EXPECT_EQ(compact["windows"][0]["pid"], probe_->pid());
  EXPECT_EQ(compact["windows"][0]["frontmost"], true);
  EXPECT_EQ(compact["windows"][1]["frontmost"], false);

  Json apps = companion->call("list-applications");
  auto app = [&](pid_t pid) {
    auto it = std::find_if(apps.begin(), apps.end(), [&](const Json& a) { return a.value("pid", 0) == pid; });
    return it == apps.end() ? Json() : *it;
  };
  EXPECT_EQ(app(probe_->pid()).value("active", false), true) << apps.dump();
  EXPECT_EQ(app(other.process->pid()).value("active", true), false) << apps.dump();
  EXPECT_EQ(companion->call("frontmost-app").value("pid", 0), probe_->pid());

  // The other application to the front, by its window, as KWin sees it.
  uint32_t otherId = 0;
  for (const Json& w : ours)
    if (w["ownerPid"] == other.process->pid()) otherId = w["windowId"];
  Json focused = companion->call("focus-window", {{"windowId", otherId}});
  EXPECT_EQ(focused.value("activated", false), true) << focused.dump();
  Json now = kwin().windowOf(other.process->pid());
  EXPECT_TRUE(now.value("active", false)) << now.dump();
  EXPECT_EQ(companion->call("frontmost-app").value("pid", 0), other.process->pid());
  other.process->end();
}

TEST_F(KdeCompanion, MovesAndResizesAreWhereKwinPutsThem) {
  Json ours = companion->call("windows-list")["windows"];
  ASSERT_FALSE(ours.empty());
  uint32_t id = ours[0]["windowId"];
  Json moved = companion->call("window-op", {{"pid", probe_->pid()}, {"windowId", id}, {"op", "move"}, {"x", 120}, {"y", 90}});
  EXPECT_EQ(moved.value("ok", false), true) << moved.dump();
  Json frame = kwin().windowOf(probe_->pid())["frame"];
  EXPECT_EQ(frame.value("x", -1.0), 120) << frame.dump();
  EXPECT_EQ(frame.value("y", -1.0), 90) << frame.dump();
  EXPECT_EQ(moved["frame"], Json({{"x", 120}, {"y", 90}, {"w", frame["w"]}, {"h", frame["h"]}}));

  Json resized = companion->call("window-op", {{"pid", probe_->pid()}, {"windowId", id}, {"op", "resize"},
                                               {"width", 900}, {"height", 700}});
  EXPECT_EQ(resized.value("ok", false), true) << resized.dump();
  // The client takes a new size in its own time: wait for KWin to show it.
  for (auto deadline = deadlineIn(); Clock::now() < deadline; std::this_thread::sleep_for(milliseconds(50))) {
    frame = kwin().windowOf(probe_->pid())["frame"];
    if (frame.value("w", 0.0) == 900 && frame.value("h", 0.0) == 700) break;
  }
  EXPECT_EQ(rectOf(frame), (Rect{120, 90, 900, 700})) << frame.dump();
  Json focusOp = companion->call("window-op", {{"pid", probe_->pid()}, {"windowId", id}, {"op", "focus"}});
  EXPECT_EQ(focusOp.value("frontmost", false), true) << focusOp.dump();
  Json gone = companion->call("window-op", {{"pid", probe_->pid()}, {"windowId", 999999}, {"op", "move"}, {"x", 0}, {"y", 0}});
  EXPECT_EQ(gone.value("code", ""), "window-not-found") << gone.dump();
}

// What wl-paste reads of one type inside the desktop; nothing when it fails.
std::optional<std::string> pasted(const LiveDesktop& desktop, const std::string& mime) {
  LiveProcess reader(desktop.command({"wl-paste", "--no-newline", "--type", mime}), desktop.env());
  std::string data = reader.readAll(deadlineIn());
  std::optional<int> status = reader.waitExit(deadlineIn());
  if (!status || *status != 0) return std::nullopt;
  return data;
}

// Another client's clipboard of a binary type (NUL, CR LF, invalid UTF-8),
// held by wl-copy until the owner ends; false when it never showed.
bool offerBinaryClipboard(LiveDesktop& desktop, std::unique_ptr<LiveProcess>& owner, std::string& bytes) {
  bytes.clear();
  for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>((i * 131 + i / 7) & 0xff));
  const std::string file = desktop.stateDir() + "/clip.bin";
  std::ofstream(file, std::ios::binary) << bytes;
  owner = std::make_unique<LiveProcess>(
      desktop.command({"sh", "-c", "exec wl-copy --foreground --type image/png < \"$0\"", file}), desktop.env());
  std::optional<std::string> offered;
  for (auto deadline = deadlineIn(); Clock::now() < deadline && offered != bytes;) offered = pasted(desktop, "image/png");
  return offered == bytes;
}

TEST_F(KdeCompanion, TypesEveryScriptAndGivesTheClipboardBack) {
  std::unique_ptr<LiveProcess> owner;
  std::string bytes;
  ASSERT_TRUE(offerBinaryClipboard(desktop(), owner, bytes)) << "wl-copy's clipboard never showed";
  // Characters the layout's keys type go as keys; the others are pasted.
  struct Case {
    std::string text;
    int64_t characters;
  } cases[] = {
      {"Hello, World! 123 ~`{}|<>?\"';:", 30},
      {"d\u00e9j\u00e0 vu \u00fcber", 12},
      {"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8", 8},
      {"\U0001F600\U0001F44D", 2},
      {"a\u65e5\U0001F600\u00e9Z", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(probe_->reset());
    size_t from = probe_->reports.size();
    EXPECT_EQ(companion->call("type-text", {{"text", c.text}}), Json({{"ok", true}, {"typed", c.characters}}));
    EXPECT_TRUE(probe_->awaitText(c.text, from)) << probe_->last("text").dump();
  }
  std::optional<std::string> after = pasted(desktop(), "image/png");
  ASSERT_TRUE(after) << "image/png is missing afterwards";
  EXPECT_TRUE(*after == bytes) << after->size() << " bytes instead of " << bytes.size();
  owner->end();
}

TEST_F(KdeCompanion, APasteNoWindowReadsCountsAsNotTyped) {
  // A window with no text field: Control+V reads nothing.
  KdeApp plain = startApp({"/usr/bin/python3", TARNWICK_LIVE_COLOR_APP, "KDE plain", "org.example.KdePlain", "336699",
                           "300", "200"});
  ASSERT_TRUE(plain.window.is_object());
  ASSERT_TRUE(focus(plain.process->pid()));
  std::unique_ptr<LiveProcess> owner;
  std::string bytes;
  ASSERT_TRUE(offerBinaryClipboard(desktop(), owner, bytes)) << "wl-copy's clipboard never showed";
  EXPECT_EQ(companion->call("type-text", {{"text", "\u00e9x"}}), Json({{"ok", false}, {"typed", 0}}));
  EXPECT_NE(companion->diagnostics().find("no client read"), std::string::npos) << companion->diagnostics();
  std::optional<std::string> after = pasted(desktop(), "image/png");
  EXPECT_TRUE(after == bytes) << "the clipboard was not given back";
  owner->end();
  plain.process->end();
}

TEST_F(KdeCompanion, KeysWithModifiers) {
  const std::string text = "Hello, World! 123 ~`{}|<>?\"';:";
  size_t from = probe_->reports.size();
  EXPECT_EQ(companion->call("type-text", {{"text", text}}), Json({{"ok", true}, {"typed", 30}}));
  ASSERT_TRUE(probe_->awaitText(text, from)) << probe_->last("text").dump();

  // Key code 0 ("a") with command: select all; with shift alone: a capital.
  from = probe_->reports.size();
  EXPECT_EQ(companion->call("press-key", {{"keyCode", 0}, {"modifiers", {"cmd"}}}), Json({{"ok", true}}));
  EXPECT_TRUE(probe_->waitFor(
      [&](const Json& r) { return isKdeEvent(r, "text") && r["selection"] == Json({0, 30}); }, from))
      << probe_->last("text").dump();
  from = probe_->reports.size();
  EXPECT_EQ(companion->call("press-key", {{"keyCode", 0}, {"modifiers", {"shift"}}}), Json({{"ok", true}}));
  EXPECT_TRUE(probe_->awaitText("A", from)) << probe_->last("text").dump();
  // Nothing stays held: a plain key afterwards is a small letter.
  from = probe_->reports.size();
  EXPECT_EQ(companion->call("press-key", {{"keyCode", 11}}), Json({{"ok", true}}));  // "b"
  EXPECT_TRUE(probe_->awaitText("Ab", from)) << probe_->last("text").dump();
}

TEST_F(KdeCompanion, ClicksScrollsAndDragsReachTheWindow) {
  Json tree = companion->call("ax-tree");
  const Json* button = treeElement(tree, "AXButton", "Press me");
  ASSERT_NE(button, nullptr) << tree.dump();
  size_t from = probe_->reports.size();
  EXPECT_EQ(companion->call("click", centreOf(*button)), Json({{"ok", true}}));
  EXPECT_TRUE(probe_->waitFor([](const Json& r) { return isKdeEvent(r, "clicked"); }, from)) << probe_->seen();

  Rect view = onScreen("scroll");
  auto scrollTo = [&](int deltaY, auto done) {
    size_t start = probe_->reports.size();
    EXPECT_EQ(companion->call("scroll", {{"x", view.x + view.w / 2}, {"y", view.y + view.h / 2}, {"deltaY", deltaY}}),
              Json({{"ok", true}}));
    return probe_->waitFor([&](const Json& r) { return isKdeEvent(r, "scroll") && done(r.value("value", -1.0)); },
                           start);
  };
  // A negative delta scrolls down.
  EXPECT_TRUE(scrollTo(-40, [](double v) { return v > 0; })) << probe_->last("scroll").dump();
  EXPECT_TRUE(scrollTo(100000, [](double v) { return v == 0; })) << probe_->last("scroll").dump();

  // The scale's knob dragged to the scale's right end.
  Rect knob = onScreen("slider"), scale = onScreen("scale");
  from = probe_->reports.size();
  EXPECT_EQ(companion->call("drag", {{"fromX", knob.x + knob.w / 2}, {"fromY", knob.y + knob.h / 2},
                                     {"toX", scale.x + scale.w + 20}, {"toY", knob.y + knob.h / 2}}),
            Json({{"ok", true}}));
  EXPECT_TRUE(probe_->waitFor([](const Json& r) { return isKdeEvent(r, "value") && r.value("value", 0.0) == 100; }, from))
      << probe_->last("value").dump();
}

TEST_F(KdeCompanion, AccessibilityFramesAreOnTheScreenInsideKwinsWindow) {
  Json tree = companion->call("ax-tree");
  Rect window = rectOf(kwin().windowOf(probe_->pid())["frame"]);
  auto entry = std::find_if(tree["elements"].begin(), tree["elements"].end(),
                            [](const Json& e) { return e.value("role", "") == "AXTextField"; });
  ASSERT_NE(entry, tree["elements"].end()) << tree.dump();
  // The entry where KWin's buffer origin and the probe's own layout put it.
  EXPECT_EQ(rectOf((*entry)["frame"]), onScreen("entry"));
  for (const Json& e : tree["elements"]) {
    if (!e.contains("frame") || e.value("role", "") == "AXWindow" || e.value("role", "") == "AXApplication") continue;
    Rect r = rectOf(e["frame"]);
    if (r.w == 0 || r.h == 0) continue;
    EXPECT_TRUE(r.x >= window.x && r.y >= window.y && r.x + r.w <= window.x + window.w &&
                r.y + r.h <= window.y + window.h)
        << e.dump() << " outside KWin's frame " << window.x << "," << window.y << " " << window.w << "x" << window.h;
  }
}

// KWin's current layout's index, asked of KWin itself.
std::optional<std::string> kwinLayoutIndex(LiveDesktop& desktop) {
  return runTool(desktop.appCommand({"gdbus", "call", "--session", "-d", "org.kde.keyboard", "-o", "/Layouts", "-m",
                                     "org.kde.KeyboardLayouts.getLayout"}),
                 desktop.env());
}

TEST_F(KdeCompanion, LayoutsAreKwinsAndTypingFollowsTheCurrentOne) {
  // The desktop offers "us" and "de", "us" first.
  EXPECT_EQ(companion->call("input-source"), Json({{"id", "us"}, {"asciiCapable", true}, {"usLayout", true}}));
  EXPECT_EQ(companion->call("select-input-source", {{"id", "de"}}), Json({{"ok", true}, {"currentId", "de"}}));
  EXPECT_EQ(kwinLayoutIndex(desktop()), "(uint32 1,)\n");
  EXPECT_EQ(companion->call("input-source"), Json({{"id", "de"}, {"asciiCapable", true}, {"usLayout", false}}));
  // "\u00fc" has a key on "de" (on "us" it is pasted): typed on that key.
  // ASCII goes by the US key codes, as documented, whatever the layout.
  size_t from = probe_->reports.size();
  EXPECT_EQ(companion->call("type-text", {{"text", "\u00fc\u00c4"}}), Json({{"ok", true}, {"typed", 2}}));
  EXPECT_TRUE(probe_->awaitText("\u00fc\u00c4", from)) << probe_->last("text").dump();
  for (const char* keyval : {"udiaeresis", "Adiaeresis"}) {
    EXPECT_TRUE(probe_->waitFor([&](const Json& r) { return isKdeEvent(r, "key") && r.value("keyval", "") == keyval; },
                                from))
        << keyval << " never came as a key: " << probe_->seen();
  }
  // A layout the user has not configured is not selected.
  EXPECT_EQ(companion->call("select-input-source", {{"id", "fr"}}), Json({{"ok", false}, {"currentId", "de"}}));
  EXPECT_EQ(companion->call("ensure-ascii-input"),
            Json({{"ok", true}, {"switched", true}, {"previousId", "de"}, {"currentId", "us"}}));
  EXPECT_EQ(kwinLayoutIndex(desktop()), "(uint32 0,)\n");
}

TEST_F(KdeCompanion, CaptureFailsWithWhatKwinLacksAndAccessIsDenied) {
  // KWin composites with QPainter here and exports no ScreenShot2.
  EXPECT_EQ(companion->call("get-permissions").value("screen-capture", ""), "denied");
  const std::string reason = "KWin exports no org.kde.KWin.ScreenShot2 (it does only when it composites with OpenGL)";
  struct Case {
    const char* method;
    Json params;
    const char* diagnostic;
  } cases[] = {
      {"capture-frame", Json::object(), "captureFrameSCKit failed: "},
      {"capture-window", {{"pid", probe_->pid()}}, "captureWindowSCKit failed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    Json reply = companion->request(c.method, c.params);
    EXPECT_EQ(reply["error"].value("code", ""), "capture-failed") << reply.dump();
    EXPECT_FALSE(reply.contains("result")) << reply.dump();
    EXPECT_NE(companion->diagnostics().find(c.diagnostic + reason), std::string::npos) << companion->diagnostics();
  }
}

TEST_F(KdeCompanion, PastingTypesTheTextAndGivesTheClipboardBackByteForByte) {
  std::unique_ptr<LiveProcess> owner;
  std::string bytes;
  ASSERT_TRUE(offerBinaryClipboard(desktop(), owner, bytes)) << "wl-copy's clipboard never showed";

  const std::string text = "pasted \u00e9 \u65e5 words";
  size_t from = probe_->reports.size();
  EXPECT_EQ(companion->call("paste-text", {{"text", text}}), Json({{"ok", true}, {"restored", true}}));
  EXPECT_TRUE(probe_->awaitText(text, from)) << probe_->last("text").dump();
  std::optional<std::string> after = pasted(desktop(), "image/png");
  ASSERT_TRUE(after) << "image/png is missing afterwards";
  EXPECT_TRUE(*after == bytes) << after->size() << " bytes instead of " << bytes.size();
  owner->end();
}

}  // namespace
}  // namespace tarnwick::live
