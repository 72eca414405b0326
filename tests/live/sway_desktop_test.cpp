// The sway test desktop and its observer on their own, before any companion
// runs on them: windows in sway's tree, grim's pixels, the clipboard, two
// desktops side by side, and stopping one by process id.

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/live/harness/live_test.h"

namespace tarnwick::live {
namespace {

// Checks that what sway's tree, grim, /proc and the clipboard say about a desktop agrees with the
// probe and with what was asked for. The tests share the fixture's desktop; two of them start a
// further one to stop or kill, then require the first to go on answering. The stop test lists the
// second desktop's processes while it still runs and looks each one up again afterwards.
class LiveSwayDesktop : public SwayLiveTest {};

// A process as "PID START_TIME" (field 22 of /proc/PID/stat), so that a
// recycled pid never passes for the one that was started.
std::string processIdentity(pid_t pid) {
  // For a process that is gone the file does not open, stat stays empty and the result is "",
  // which callers take as not running.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The program's name stands in parentheses and may itself hold spaces or parentheses, so
  // splitting starts after the last one: in "812 (a) b) S 1" the rest begins at "S", field 3.
  size_t close = stat.rfind(") ");
  if (close == std::string::npos) return "";
  std::istringstream fields(stat.substr(close + 2));
  std::string field, state;
  fields >> state;
  // A zombie keeps its /proc entry until its parent reaps it, but it no longer runs, so it counts
  // as gone.
  if (state == "Z") return "";
  // The state was field 3, so the first read here is field 4, and after 19 reads field holds
  // number 22.
  for (int i = 4; i <= 22 && fields >> field; ++i) {
  }
  return std::to_string(pid) + " " + field;
}

// Every process the desktop runs: those its script recorded and those that
// carry its token in their environment (services its buses started).
std::set<std::string> desktopProcesses(const LiveDesktop& desktop) {
  std::set<std::string> found;
  std::ifstream pids(desktop.stateDir() + "/pids");
  for (std::string line; std::getline(pids, line);) {
    // stoi stops at the space after the pid. A recorded "812 4410" counts while pid 812 still has
    // start time 4410; a later process under that pid has another start time and is left out.
    std::string identity = processIdentity(std::stoi(line));
    if (!identity.empty() && line.rfind(identity, 0) == 0) found.insert(identity);
  }
  std::ifstream tokenFile(desktop.stateDir() + "/token");
  std::string token;
  tokenFile >> token;
  std::string marker = "TARNWICK_DESKTOP=" + token;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream environ(entry.path() / "environ");
    // Entries of environ end in NUL bytes, not newlines. An environ that cannot be read yields no
    // entries, so that process is passed over.
    for (std::string variable; std::getline(environ, variable, '\0');) {
      if (variable != marker) continue;
      std::string identity = processIdentity(std::stoi(name));
      // A process already found through the pids file has the same identity string, so the set
      // holds it once.
      if (!identity.empty()) found.insert(identity);
    }
  }
  return found;
}

std::set<int64_t> pidsIn(const std::vector<SwayWindow>& windows) {
  std::set<int64_t> pids;
  for (const SwayWindow& w : windows)
    if (w.pid) pids.insert(*w.pid);
  return pids;
}

TEST_F(LiveSwayDesktop, AProbesWindowShowsInTheTreeWhereGrimSeesIt) {
  EXPECT_EQ(desktop().env().count("DISPLAY"), 0u) << "a sway desktop offers no X display";
  auto probe = startProbe("Sway probe", "org.example.SwayProbe");
  ASSERT_TRUE(probe->ready());
  std::optional<SwayWindow> w = observer().window(probe->window());
  ASSERT_TRUE(w);
  EXPECT_EQ(w->pid, probe->pid());
  EXPECT_EQ(w->appId, "org.example.SwayProbe");
  EXPECT_EQ(w->title, "Sway probe");
  EXPECT_TRUE(w->floating);
  EXPECT_EQ(observer().focused()->id, w->id);

  // Moved by a command (the title bar goes to the position; the container
  // below it follows once the client has answered); the probe's entry,
  // placed through the surface's origin, is where grim sees its white field.
  ASSERT_TRUE(observer().command("[con_id=" + std::to_string(w->id) + "] move position 300 200"));
  // w is a snapshot from before the move, so the window is looked up again by id. With a title bar
  // 25 pixels high the wait ends at decoRect.y 200 and rect.y 225.
  ASSERT_TRUE(observer().waitFor([&](const std::vector<SwayWindow>&) {
    std::optional<SwayWindow> now = observer().window(w->id);
    return now && now->decoRect.y == 200 && now->rect.x == 300 && now->rect.y == 200 + now->decoRect.h;
  }));
  ASSERT_TRUE(probe->reset("x"));
  const Rect entry = probe->state().widgets.at("entry");
  const Rect surface = observer().window(w->id)->surface();
  EXPECT_EQ(entry.x - surface.x, 16) << "the probe's entry sits 16 pixels into its window";
  std::optional<GrimShot> shot = observer().grab(Rect{entry.x, entry.y, entry.w, entry.h});
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->at(entry.w / 2, entry.h / 2 - 4), 0xffffffu)
      << "the entry's field is white; entry at " << entry.x << "," << entry.y << " " << entry.w << "x" << entry.h
      << ", surface at " << surface.x << "," << surface.y;
  // A capture that came out white everywhere would pass the check above; this corner of the window
  // rules that out.
  std::optional<GrimShot> around = observer().grab(Rect{surface.x, surface.y, 4, 4});
  ASSERT_TRUE(around);
  EXPECT_NE(around->at(1, 1), 0xffffffu) << "the window's own background is not";
}

// The real user id of a running process.
std::optional<uid_t> processUser(pid_t pid) {
  // The line lists the real, effective, saved and filesystem ids in that order. stoul skips the
  // leading blank and stops after the first number, so "1000 0 0 0" gives 1000.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Uid:", 0) == 0) return static_cast<uid_t>(std::stoul(line.substr(4)));
  }
  return std::nullopt;
}

TEST_F(LiveSwayDesktop, TheCompanionAndTheProbeRunAsTheCompositorsUser) {
  struct stat runtime {};
  ASSERT_EQ(::stat(desktop().env().at("XDG_RUNTIME_DIR").c_str(), &runtime), 0);
  auto probe = startProbe("Probe of the user", "org.example.ProbeUser");
  auto companion = startCompanion();
  EXPECT_TRUE(companion->call("info").is_object());
  EXPECT_EQ(processUser(companion->pid()), runtime.st_uid);
  EXPECT_EQ(processUser(probe->pid()), runtime.st_uid);
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(companion->pid()) + "/exe").filename(),
            "tarnwick-companion")
      << "the companion runs under the process id the test started";
  expectCleanExit(*companion);
}

TEST_F(LiveSwayDesktop, GrimGrabsTheOutputAndItsRegions) {
  std::optional<GrimShot> all = observer().grab();
  ASSERT_TRUE(all);
  EXPECT_EQ(all->width, 1920);
  EXPECT_EQ(all->height, 1080);
  EXPECT_EQ(all->rgb.size(), size_t{1920 * 1080 * 3});
  // The top-left corner holds no window: a region of it is the same pixels.
  const Rect corner{10, 20, 300, 200};
  std::optional<GrimShot> part = observer().grab(corner);
  ASSERT_TRUE(part);
  ASSERT_EQ(part->width, corner.w);
  ASSERT_EQ(part->height, corner.h);
  // Every seventh pixel is compared, 43 across and 29 down: (7, 0) in the part must match (17, 20)
  // in the whole.
  for (int64_t y = 0; y < corner.h; y += 7)
    for (int64_t x = 0; x < corner.w; x += 7) ASSERT_EQ(part->at(x, y), all->at(corner.x + x, corner.y + y));
}

TEST_F(LiveSwayDesktop, TheClipboardRoundTripsBytesUnderTwoTypes) {
  const std::string text = "Gr\u00fc\u00dfe \u65e5\u672c \U0001F600\n";
  ASSERT_TRUE(observer().clipboardWrite("text/plain;charset=utf-8", text));
  EXPECT_EQ(observer().clipboardRead("text/plain;charset=utf-8"), text);

  // The length is given because the literal holds a NUL: without it the string would end after 8
  // bytes.
  const std::string binary("\x89PNG\r\n\x1a\n\0\x01\xff tail\n", 17);
  ASSERT_TRUE(observer().clipboardWrite("application/x-tarnwick-test", binary));
  std::vector<std::string> types = observer().clipboardTypes();
  EXPECT_EQ(std::count(types.begin(), types.end(), "application/x-tarnwick-test"), 1);
  EXPECT_EQ(std::count(types.begin(), types.end(), "text/plain;charset=utf-8"), 0) << "the old text went";
  EXPECT_EQ(observer().clipboardRead("application/x-tarnwick-test"), binary);
  EXPECT_EQ(observer().clipboardRead("text/plain;charset=utf-8"), std::nullopt);
}

TEST_F(LiveSwayDesktop, TwoDesktopsSeeOnlyTheirOwnWindowsAndStopAlone) {
  LiveDesktop second(DesktopKind::Sway);
  std::string reason;
  ASSERT_TRUE(second.start(reason)) << "the second desktop did not start: " << reason;
  SwayObserver secondObserver(second);
  ASSERT_TRUE(secondObserver.connected());
  EXPECT_NE(second.env().at("SWAYSOCK"), desktop().env().at("SWAYSOCK"));
  EXPECT_NE(second.env().at("DBUS_SESSION_BUS_ADDRESS"), desktop().env().at("DBUS_SESSION_BUS_ADDRESS"));

  auto here = startProbe("Probe in the first desktop", "org.example.ProbeHere");
  Probe there(second, secondObserver, "Probe in the second desktop", "org.example.ProbeThere");
  ASSERT_TRUE(here->ready() && there.ready());
  std::set<int64_t> firstPids = pidsIn(observer().windows()), secondPids = pidsIn(secondObserver.windows());
  EXPECT_TRUE(firstPids.count(here->pid()) && !firstPids.count(there.pid()));
  // The second desktop must hold exactly this one client's windows, whereas the first is asked
  // just about the two pids.
  EXPECT_EQ(secondPids, (std::set<int64_t>{there.pid()}));

  // Taken before stop, because a process that has ended can no longer be found through /proc.
  std::set<std::string> started = desktopProcesses(second);
  EXPECT_GE(started.size(), 4u) << "sway, the session bus, the accessibility bus and its launcher at least";
  second.stop();
  for (const std::string& identity : started)
    EXPECT_EQ(processIdentity(std::stoi(identity)), "") << "still running after stop: " << identity;
  there.end();
  EXPECT_TRUE(observer().connected()) << "stopping the second desktop touched the first";
  EXPECT_TRUE(observer().window(here->window()));
}

TEST_F(LiveSwayDesktop, KillingTheCompositorSilencesItsSocket) {
  // A desktop of this test's own, so that the fixture's stays up for the last check.
  LiveDesktop doomed(DesktopKind::Sway);
  std::string reason;
  ASSERT_TRUE(doomed.start(reason)) << reason;
  SwayObserver doomedObserver(doomed);
  ASSERT_TRUE(doomedObserver.connected());
  ASSERT_TRUE(doomed.killCompositor());
  EXPECT_FALSE(doomedObserver.connected());
  EXPECT_EQ(doomedObserver.grab(), std::nullopt);
  EXPECT_TRUE(observer().connected());
}

}  // namespace
}  // namespace tarnwick::live
