// The GNOME test desktop on its own: what scripts/desktop's app prints, two
// desktops side by side, stopping one, and its shell going away.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/live/harness/live_test.h"

namespace tarnwick::live {
namespace {

const std::string kDesktopScript = TARNWICK_LIVE_DESKTOP_SCRIPT;
const std::string kColorApp = TARNWICK_LIVE_COLOR_APP;

class LiveGnomeDesktop : public GnomeLiveTest {};

// The pids of the processes whose environment carries the desktop's token.
std::vector<pid_t> marked(const LiveDesktop& desktop) {
  // A child process inherits the environment, so the token finds whatever the desktop started,
  // however deep, without a list of its services.
  std::vector<pid_t> pids;
  const std::string marker = "TARNWICK_DESKTOP=" + desktop.env().at("TARNWICK_DESKTOP");
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // The kernel separates the variables with NUL, hence the getline delimiter. A process that has
    // exited or can't be read yields no variables and is passed over.
    std::ifstream environ(entry.path() / "environ");
    for (std::string variable; std::getline(environ, variable, '\0');) {
      if (variable == marker) pids.push_back(std::stoi(name));
    }
  }
  return pids;
}

// A zombie counts as not running, since it has ended and only waits to be reaped. A pid with no
// stat file leaves the text empty and gives false too.
bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The state letter follows the command name, which is in parentheses and may itself contain ")
  // ". In "42 (a) b) S 1" the last match is at 8, so the letter read is the S at 10; the first
  // match would give b.
  size_t close = text.rfind(") ");
  return close != std::string::npos && text.compare(close + 2, 1, "Z") != 0;
}

TEST_F(LiveGnomeDesktop, AppPrintsThePidAndTheExtensionsIdOfItsWindow) {
  EXPECT_EQ(desktop().env().count("DISPLAY"), 0u) << "no X display: no XWayland";
  std::optional<std::string> out = runTool(
      {kDesktopScript, "app", desktop().stateDir(), "/usr/bin/python3", kColorApp, "Started", "org.example.Started",
       "405060", "300", "200"},
      currentEnvironment());
  ASSERT_TRUE(out);
  std::istringstream fields(*out);
  pid_t pid = 0;
  uint32_t id = 0;
  // The output must begin with the pid and then the window id, separated by whitespace. The id is
  // then looked up in the shell, which has to name the same pid.
  ASSERT_TRUE(fields >> pid >> id) << *out;
  nlohmann::json w = shell().window(id);
  ASSERT_TRUE(w.is_object());
  EXPECT_EQ(w["pid"], pid);
  EXPECT_EQ(w["title"], "Started");
  EXPECT_EQ(shell().listLayouts().size(), 1u) << "the Overview is closed and the shell serves";
}

TEST_F(LiveGnomeDesktop, TwoDesktopsAnswerApartAndOneStopsOrLosesItsShellAlone) {
  LiveDesktop second(DesktopKind::Gnome);
  std::string reason;
  ASSERT_TRUE(second.start(reason)) << "the second desktop did not start: " << reason;
  EXPECT_NE(second.env().at("DBUS_SESSION_BUS_ADDRESS"), desktop().env().at("DBUS_SESSION_BUS_ADDRESS"));
  EXPECT_NE(second.env().at("XDG_RUNTIME_DIR"), desktop().env().at("XDG_RUNTIME_DIR"));
  // This client is bound to the second desktop's bus, while shell() keeps talking to the shared
  // one.
  ShellExtension secondShell(second.env().at("DBUS_SESSION_BUS_ADDRESS"));
  EXPECT_EQ(secondShell.version(), 1u) << secondShell.error();

  GnomeApp here = startApp({"/usr/bin/python3", kColorApp, "Here", "org.example.Here", "102030", "200", "150"});
  ASSERT_TRUE(here.id());
  nlohmann::json thereWindows = secondShell.listWindows();
  ASSERT_TRUE(thereWindows.is_array());
  for (const auto& w : thereWindows) EXPECT_NE(w["pid"], here.process->pid()) << "a window of the other desktop";

  // The shell goes away as in a crash: its extension with it; the other
  // desktop's shell serves on.
  ASSERT_TRUE(second.killCompositor());
  EXPECT_FALSE(secondShell.version());
  EXPECT_EQ(shell().version(), 1u);

  // The pids are taken before the stop, while the processes still exist to be found, and after the
  // shell was killed, so the minimum of 5 doesn't count on it.
  std::vector<pid_t> started = marked(second);
  EXPECT_GE(started.size(), 5u) << "the buses, PipeWire, WirePlumber, the accessibility bus at least";
  second.stop();
  for (pid_t pid : started) EXPECT_FALSE(running(pid)) << "still running after stop: " << pid;
  EXPECT_TRUE(shell().window(here.id()).is_object()) << "stopping the second desktop touched the first";
}

}  // namespace
}  // namespace tarnwick::live
