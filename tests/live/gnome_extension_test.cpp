// The project's GNOME Shell extension on a headless gnome-shell, called over
// D-Bus by the test itself, each answer checked against what the
// applications report (their pid, title, focus, size and text), what
// gsettings reads back, and the colours the applications paint. Nothing
// independent of the shell gives a window's position on GNOME (the shell's
// own introspection refuses callers), so positions are read back from the
// stage's pixels.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/live/harness/live_test.h"
#include "tests/live/harness/remote_desktop.h"

namespace tarnwick::live {
namespace {

const std::string kColorApp = TARNWICK_LIVE_COLOR_APP;
const std::string kProbeApp = TARNWICK_LIVE_PROBE_APP;
const std::string kSandboxedCall =
    (std::filesystem::path(__FILE__).parent_path() / "apps/sandboxed_call.sh").string();

// Reads the application's JSON reports until one satisfies the predicate.
nlohmann::json awaitReport(LiveProcess& app, const std::function<bool(const nlohmann::json&)>& wanted,
                           Clock::time_point deadline = deadlineIn()) {
  while (std::optional<std::string> line = app.readLine(deadline)) {
    nlohmann::json report = nlohmann::json::parse(*line, nullptr, false);
    if (report.is_object() && wanted(report)) return report;
  }
  return nullptr;
}

bool isEvent(const nlohmann::json& report, const std::string& name) { return report.value("event", "") == name; }

// The window once the shell has placed it (a window is listed from its
// creation, with empty rectangles until it is first shown), or as it is at
// the deadline.
nlohmann::json awaitShown(ShellExtension& shell, uint32_t id, const std::function<bool(const nlohmann::json&)>& also =
                                                                  [](const nlohmann::json&) { return true; }) {
  auto deadline = deadlineIn();
  nlohmann::json w;
  while ((w = shell.window(id)).is_object() && !(w["frame"]["width"] > 0 && also(w)) && Clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(50));
  return w;
}

// A colour window as it reports itself: whether the compositor made it
// active, and its client area's size.
struct ColorWindow {
  GnomeApp app;
  bool ready = false;  // its colour is drawn
  bool active = false;
  int width = 0, height = 0;

  uint32_t id() const { return app.id(); }
  // Reads reports until the state satisfies the predicate.
  bool waitFor(const std::function<bool(const ColorWindow&)>& done) {
    auto deadline = deadlineIn();
    while (!done(*this)) {
      std::optional<std::string> line = app.process->readLine(deadline);
      if (!line) return false;
      nlohmann::json report = nlohmann::json::parse(*line, nullptr, false);
      if (isEvent(report, "ready")) ready = true;
      if (isEvent(report, "active")) active = report["active"];
      if (isEvent(report, "size")) width = report["width"], height = report["height"];
    }
    return true;
  }
};

// The probe app with its entry focused and empty.
struct FocusedProbe {
  GnomeApp app;
  std::optional<bool> focused;  // the keyboard focus as the window last reported it

  // Reads reports until one satisfies the predicate.
  nlohmann::json await(const std::function<bool(const nlohmann::json&)>& wanted,
                       Clock::time_point deadline = deadlineIn()) {
    return awaitReport(
        *app.process,
        [&](const nlohmann::json& r) {
          if (isEvent(r, "focus")) focused = r.value("focused", false);
          return wanted(r);
        },
        deadline);
  }
  // Until the window reports having the keyboard focus.
  bool awaitFocus(Clock::time_point deadline = deadlineIn()) {
    return focused == true || await([&](const nlohmann::json&) { return focused == true; }, deadline).is_object();
  }
};

// The key GDK delivers to the probe for an evdev key code. It is tapped
// once the probe reports the keyboard focus, and again only when the probe
// reports losing it before the key came.
std::string keyvalOf(FocusedProbe& probe, RemoteDesktopSession& input, uint32_t code) {
  for (auto deadline = deadlineIn(); Clock::now() < deadline;) {
    if (!probe.awaitFocus(deadline)) return "the probe never had the focus";
    if (!input.tap(code)) return "tap failed: " + input.error();
    nlohmann::json came = probe.await(
        [](const nlohmann::json& r) { return isEvent(r, "key") || (isEvent(r, "focus") && r["focused"] == false); },
        deadline);
    if (isEvent(came, "key")) return came.value("keyval", "");
  }
  return "no key";
}

class LiveGnomeExtension : public GnomeLiveTest {
 protected:
  // A window of one colour, titled with a word that also ends its app id,
  // drawn.
  static ColorWindow startColor(const std::string& title, const std::string& color, int width = 400,
                                int height = 300) {
    ColorWindow w{startApp({"/usr/bin/python3", kColorApp, title, "org.example." + title, color,
                            std::to_string(width), std::to_string(height)})};
    EXPECT_TRUE(w.app.window.is_object()) << title << " never listed";
    EXPECT_TRUE(w.waitFor([](const ColorWindow& c) { return c.ready; })) << title << " never drawn";
    return w;
  }

  // The probe; with a remote-desktop session running its window gets the
  // keyboard focus.
  static FocusedProbe startFocusedProbe(const std::string& title) {
    FocusedProbe probe{startApp({"/usr/bin/python3", kProbeApp, title, "org.example.FocusedProbe"}), std::nullopt};
    EXPECT_TRUE(probe.app.id());
    EXPECT_TRUE(probe.await([](const auto& r) { return isEvent(r, "ready"); }).is_object());
    EXPECT_TRUE(probe.app.process->write(R"({"cmd":"reset","text":""})" "\n"));
    EXPECT_TRUE(probe.await([](const auto& r) { return isEvent(r, "reset"); }).is_object());
    return probe;
  }
};

int rectValue(const nlohmann::json& window, const char* rect, const char* field) {
  return window.at(rect).at(field).get<int>();
}

// The layouts as gsettings stores them, e.g. "[('xkb', 'us'), ('xkb', 'de')]".
std::string gsetting(const LiveDesktop& desktop, const std::string& key) {
  return runTool({"gsettings", "get", "org.gnome.desktop.input-sources", key}, desktop.env()).value_or("");
}

TEST_F(LiveGnomeExtension, ListsEachApplicationsWindowWithItsPidTitleAndAppIdFrontToBack) {
  EXPECT_EQ(shell().version(), 1u);
  ColorWindow red = startColor("Listed", "cc2222");
  GnomeApp probe = startApp({"/usr/bin/python3", kProbeApp, "Listed probe", "org.example.ListedProbe"});
  ASSERT_TRUE(red.id() && probe.id());
  EXPECT_TRUE(awaitReport(*probe.process, [](const auto& r) { return isEvent(r, "ready"); }).is_object());

  awaitShown(shell(), red.id());
  awaitShown(shell(), probe.id());
  nlohmann::json windows = shell().listWindows();
  ASSERT_TRUE(windows.is_array()) << shell().error();
  auto at = [&](pid_t pid) {
    return std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.at("pid") == pid; });
  };
  auto redAt = at(red.app.process->pid()), probeAt = at(probe.process->pid());
  ASSERT_NE(redAt, windows.end());
  ASSERT_NE(probeAt, windows.end());
  EXPECT_LT(probeAt, redAt) << "the window opened last is in front";
  EXPECT_EQ((*redAt)["title"], "Listed");
  EXPECT_EQ((*redAt)["gtkAppId"], "org.example.Listed");
  EXPECT_EQ((*probeAt)["title"], "Listed probe");
  EXPECT_EQ((*probeAt)["gtkAppId"], "org.example.ListedProbe");
  EXPECT_NE((*redAt)["id"], (*probeAt)["id"]);
  for (const auto& w : {*redAt, *probeAt}) {
    EXPECT_EQ(w["minimized"], false);
    EXPECT_EQ(w["onCurrentWorkspace"], true);
    EXPECT_EQ(w["clientDecorated"], true);
    EXPECT_EQ(w["type"], 0) << "a normal window";
    // A client-decorated GTK window: its buffer holds the frame and a shadow.
    EXPECT_LT(rectValue(w, "buffer", "x"), rectValue(w, "frame", "x"));
    EXPECT_GT(rectValue(w, "buffer", "width"), rectValue(w, "frame", "width"));
  }
}

TEST_F(LiveGnomeExtension, ActivatesAndMovesWindowsAsTheApplicationsAndTheStageSee) {
  ColorWindow green = startColor("Moved", "22aa44", 300, 200);
  ColorWindow blue = startColor("Cover", "2244cc", 300, 200);
  ASSERT_TRUE(green.id() && blue.id());
  // Settled first: a window just opened may take the focus a moment later.
  awaitShown(shell(), blue.id());
  ASSERT_TRUE(shell().activateWindow(blue.id()));
  ASSERT_TRUE(blue.waitFor([](const ColorWindow& c) { return c.active; }));

  for (ColorWindow* w : {&green, &blue}) {
    ColorWindow* other = w == &green ? &blue : &green;
    ASSERT_EQ(shell().activateWindow(w->id()), true) << shell().error();
    EXPECT_TRUE(w->waitFor([](const ColorWindow& c) { return c.active; })) << "the application never became active";
    EXPECT_TRUE(other->waitFor([](const ColorWindow& c) { return !c.active; }));
    auto deadline = deadlineIn();
    while (shell().listWindows()[0]["id"] != w->id() && Clock::now() < deadline)
      std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(shell().listWindows()[0]["id"], w->id()) << "the active window is in front";
    EXPECT_EQ(shell().window(w->id())["focused"], true);
    EXPECT_EQ(shell().window(other->id())["focused"], false);
  }

  ASSERT_EQ(shell().moveResizeWindow(green.id(), 500, 400, 640, 360), true) << shell().error();
  ASSERT_TRUE(green.waitFor([](const ColorWindow& c) { return c.width == 640; })) << "never resized";
  // The shell takes the new frame once the client has drawn at its size.
  nlohmann::json moved = awaitShown(shell(), green.id(), [](const auto& w) { return w["frame"]["x"] == 500; });
  ASSERT_TRUE(moved.is_object());
  EXPECT_EQ(rectValue(moved, "frame", "x"), 500);
  EXPECT_EQ(rectValue(moved, "frame", "y"), 400);
  EXPECT_EQ(rectValue(moved, "frame", "width"), 640);
  EXPECT_EQ(rectValue(moved, "frame", "height"), 360);
  // The client area is the frame less the title bar.
  EXPECT_LT(green.height, 360);
  EXPECT_GT(green.height, 300);

  // The stage shows the colour inside the new frame's bottom part and not
  // just outside its right edge. The window goes in front first: the other
  // one's shadow may reach into it (GNOME 48 places the cover over it).
  // The shell's screenshot is the stage as last laid out: it shows the move
  // and the raise a frame or more after the shell lists them (GNOME 48 on a
  // busy machine), so the screen is taken again until it shows them.
  ASSERT_TRUE(shell().activateWindow(green.id()));
  ASSERT_TRUE(green.waitFor([](const ColorWindow& c) { return c.active; }));
  std::optional<ShellImage> screen;
  for (auto deadline = deadlineIn(); Clock::now() < deadline; std::this_thread::sleep_for(milliseconds(50))) {
    screen = shell().captureScreen(false);
    if (!screen || (screen->rgb(500 + 20, 400 + 340) == 0x22aa44u && screen->rgb(500 + 620, 400 + 340) == 0x22aa44u))
      break;
  }
  ASSERT_TRUE(screen) << shell().error();
  EXPECT_EQ(shell().listWindows()[0]["id"], green.id()) << "the raised window is listed in front";
  EXPECT_EQ(screen->rgb(500 + 20, 400 + 340), 0x22aa44u);
  EXPECT_EQ(screen->rgb(500 + 620, 400 + 340), 0x22aa44u);
  EXPECT_NE(screen->rgb(500 + 660, 400 + 340), 0x22aa44u);

  // A size of 0 or less keeps the current one.
  ASSERT_EQ(shell().moveResizeWindow(green.id(), 100, 120, 0, -1), true);
  nlohmann::json kept = awaitShown(shell(), green.id(), [](const auto& w) { return w["frame"]["x"] == 100; });
  EXPECT_EQ(rectValue(kept, "frame", "x"), 100);
  EXPECT_EQ(rectValue(kept, "frame", "y"), 120);
  EXPECT_EQ(rectValue(kept, "frame", "width"), 640);
  EXPECT_EQ(rectValue(kept, "frame", "height"), 360);

  const uint32_t missing = 0x7fffffff;
  EXPECT_EQ(shell().activateWindow(missing), false);
  EXPECT_EQ(shell().moveResizeWindow(missing, 0, 0, 10, 10), false);
}

TEST_F(LiveGnomeExtension, CapturesTheScreenAndACoveredWindowWithTheirColours) {
  ColorWindow under = startColor("Under", "d04090", 360, 240);
  ColorWindow over = startColor("Over", "30b0b0", 360, 240);
  ASSERT_TRUE(under.id() && over.id());
  // The shell places a window when it first shows it, over any move made
  // before: each is moved once the shell shows it, then awaited there.
  for (const ColorWindow* c : {&under, &over}) {
    auto placed = [](const nlohmann::json& w) { return w["frame"]["x"] == 200 && w["frame"]["y"] == 200; };
    ASSERT_GT(rectValue(awaitShown(shell(), c->id()), "frame", "width"), 0) << "never shown";
    ASSERT_TRUE(shell().moveResizeWindow(c->id(), 200, 200, 360, 280));
    nlohmann::json w = awaitShown(shell(), c->id(), placed);
    ASSERT_TRUE(placed(w)) << w.dump();
  }
  ASSERT_TRUE(shell().activateWindow(over.id()));
  EXPECT_TRUE(over.waitFor([](const ColorWindow& c) { return c.active; }));

  // The stage shows the raised window once the shell has painted it.
  std::optional<ShellImage> screen;
  for (auto deadline = deadlineIn(); Clock::now() < deadline; std::this_thread::sleep_for(milliseconds(50))) {
    screen = shell().captureScreen(true);
    if (!screen || screen->rgb(380, 420) == 0x30b0b0u) break;
  }
  ASSERT_TRUE(screen) << shell().error();
  EXPECT_EQ(screen->width, 1920);
  EXPECT_EQ(screen->height, 1080);
  EXPECT_EQ(screen->format, "RGBA");
  EXPECT_EQ(screen->pixels.size(), size_t(screen->stride) * screen->height);
  EXPECT_EQ(screen->rgb(380, 420), 0x30b0b0u)
      << "the window in front: " << shell().window(over.id()).dump() << " over " << shell().window(under.id()).dump();

  std::optional<ShellImage> covered = shell().captureWindow(under.id());
  ASSERT_TRUE(covered) << shell().error();
  nlohmann::json w = shell().window(under.id());
  EXPECT_EQ(covered->x, rectValue(w, "buffer", "x"));
  EXPECT_EQ(covered->y, rectValue(w, "buffer", "y"));
  EXPECT_EQ(covered->width, rectValue(w, "buffer", "width"));
  EXPECT_EQ(covered->height, rectValue(w, "buffer", "height"));
  // The frame's bottom middle, in the image's own coordinates.
  int fx = rectValue(w, "frame", "x") - covered->x, fy = rectValue(w, "frame", "y") - covered->y;
  EXPECT_EQ(covered->rgb(fx + 180, fy + 260), 0xd04090u) << "the covered window's own colour";

  EXPECT_FALSE(shell().captureWindow(0x7fffffff));
  EXPECT_NE(shell().error().find("org.tarnwick.CompanionShell.Error.NoSuchWindow"), std::string::npos)
      << shell().error();
}

TEST_F(LiveGnomeExtension, AddsLayoutsToGsettingsAndSelectsTheOneKeysAreTypedWith) {
  EXPECT_EQ(shell().addLayout("xkb", "de"), true);
  EXPECT_EQ(shell().addLayout("xkb", "de"), true) << "already there";
  EXPECT_EQ(shell().addLayout("xkb", "fr+azerty"), true);
  EXPECT_EQ(gsetting(desktop(), "sources"), "[('xkb', 'us'), ('xkb', 'de'), ('xkb', 'fr+azerty')]\n")
      << "the shell's default layout stays first";
  for (auto [type, id] : {std::pair{"xkb", ""}, std::pair{"keyboard", "us"}})
    EXPECT_EQ(shell().addLayout(type, id), false) << type << " " << id;

  nlohmann::json layouts;
  auto deadline = deadlineIn();
  while ((layouts = shell().listLayouts()).size() < 3 && Clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(50));
  ASSERT_EQ(layouts.size(), 3u) << layouts.dump();
  EXPECT_EQ(layouts[1]["id"], "de");
  EXPECT_EQ(layouts[1]["type"], "xkb");
  EXPECT_EQ(layouts[1]["index"], 1);
  EXPECT_EQ(layouts[1]["name"], "German");
  EXPECT_EQ(layouts[0]["active"], true);

  // Without IBus the shell records no selection in gsettings: the keys a
  // window receives tell which layout is active. KEY_Y types z under de.
  RemoteDesktopSession input(desktop().env().at("DBUS_SESSION_BUS_ADDRESS"));
  ASSERT_TRUE(input.started()) << input.error();
  FocusedProbe probe = startFocusedProbe("Layout probe");
  const uint32_t keyY = 21;
  ASSERT_EQ(shell().selectLayout(1), true);
  EXPECT_EQ(keyvalOf(probe, input, keyY), "z");
  EXPECT_EQ(shell().listLayouts()[1]["active"], true);
  ASSERT_EQ(shell().selectLayout(0), true);
  EXPECT_EQ(keyvalOf(probe, input, keyY), "y");
  EXPECT_EQ(shell().selectLayout(7), false);
}

TEST_F(LiveGnomeExtension, CommitsAnyTextIntoAFocusedEntryOnly) {
  RemoteDesktopSession input(desktop().env().at("DBUS_SESSION_BUS_ADDRESS"));
  ASSERT_TRUE(input.started()) << input.error();
  FocusedProbe probe = startFocusedProbe("Text probe");
  ColorWindow plain = startColor("NoEntry", "808080");
  ASSERT_TRUE(shell().activateWindow(plain.id()));
  ASSERT_TRUE(plain.waitFor([](const ColorWindow& c) { return c.active; }));
  // The input method hears of the focus change a moment after the window.
  std::optional<bool> lost;
  for (auto until = deadlineIn(); (lost = shell().commitText("lost")) == true && Clock::now() < until;)
    std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(lost, false) << "no text input has the focus";
  // Whatever went to the probe while its input still had the focus is cleared.
  EXPECT_TRUE(probe.app.process->write(R"({"cmd":"reset","text":""})" "\n"));
  EXPECT_TRUE(probe.await([](const auto& r) { return isEvent(r, "reset"); }).is_object());

  // The shell tells a client's text input about the focus when the focus
  // comes to its window; the probe's was made after its window took it.
  ASSERT_TRUE(shell().activateWindow(probe.app.id()));
  const std::string text = "\u00e9 \u00df \u65e5\u672c\u8a9e \U0001F600";
  std::optional<bool> committed;
  auto deadline = deadlineIn();
  while ((committed = shell().commitText(text)) == false && Clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(committed, true) << shell().error();
  EXPECT_TRUE(probe.await([&](const auto& r) { return isEvent(r, "text") && r["text"] == text; }).is_object())
      << "the entry never held the text";
}

// The extension's ListWindows asked by dbus-send as the desktop's user, from
// a root of its own (a mount namespace of its own), with or without the
// file a Flatpak sandbox has at the top of its root; what dbus-send printed,
// its error included.
std::string listWindowsFromOwnRoot(LiveDesktop& desktop, bool flatpakInfo) {
  std::vector<std::string> argv{kSandboxedCall};
  if (flatpakInfo) argv.push_back("--flatpak-info");
  argv.insert(argv.end(), {desktop.stateDir(), "--"});
  for (const std::string& word :
       desktop.command({"/usr/bin/dbus-send", "--print-reply", "--bus=" + desktop.env().at("DBUS_SESSION_BUS_ADDRESS"),
                        "--dest=org.tarnwick.CompanionShell", "/org/tarnwick/CompanionShell",
                        "org.tarnwick.CompanionShell.ListWindows"}))
    argv.push_back(word);
  LiveProcess call(argv, desktop.env());
  std::string output = call.readAll(deadlineIn());
  call.waitExit(deadlineIn());
  return output;
}

// The shell looks at /proc/PID/root of the caller the bus names: a caller
// whose root holds /.flatpak-info is inside a sandbox. The same caller
// without the file is answered, so the refusal comes from the file alone.
TEST_F(LiveGnomeExtension, RefusesACallerWhoseRootHoldsFlatpakInfo) {
  ColorWindow listed = startColor("Private", "a0a0a0");
  ASSERT_TRUE(listed.id());
  std::string answered = listWindowsFromOwnRoot(desktop(), false);
  EXPECT_NE(answered.find("\"gtkAppId\":\"org.example.Private\""), std::string::npos) << answered;
  std::string refused = listWindowsFromOwnRoot(desktop(), true);
  EXPECT_NE(refused.find("org.freedesktop.DBus.Error.AccessDenied: callers inside an application sandbox are refused"),
            std::string::npos)
      << refused;
  EXPECT_EQ(refused.find("org.example.Private"), std::string::npos) << refused;
}

}  // namespace
}  // namespace tarnwick::live
