#include "companion/platform/linux/desktop_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tarnwick::linux {
namespace {

TEST(DesktopEntries, ReadTheUntranslatedNameOfTheMainGroup) {
  std::optional<Json> info = parseDesktopEntry(
      "# comment\n[Desktop Entry]\nName[de]=Widget-Fabrik\nName = Widget Factory \nExec=gtk3-widget-factory\n"
      "[Desktop Action new]\nName=New Window\n",
      "gtk3-widget-factory");
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["CFBundleName"], "Widget Factory");
  EXPECT_EQ((*info)["CFBundleIdentifier"], "gtk3-widget-factory");
  EXPECT_EQ((*info)["CFBundleExecutable"], "gtk3-widget-factory");

  std::optional<Json> nameless = parseDesktopEntry("[Desktop Entry]\r\nType=Application\r\n", "x");
  ASSERT_TRUE(nameless);
  EXPECT_FALSE(nameless->contains("CFBundleName"));
  EXPECT_FALSE(parseDesktopEntry("Name=Not an entry\n", "x"));
  EXPECT_EQ((*parseDesktopEntry("[Desktop Entry]\nName=\xff\xfe\n", "x"))["CFBundleName"], "\uFFFD\uFFFD");
}

TEST(DesktopEntries, IdsThatCouldLeaveTheFolderAreRefused) {
  for (const char* id : {"", ".", "..", "../etc/passwd", "a/b", ".hidden", "a\nb"}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(isDesktopEntryId(id));
  }
  EXPECT_TRUE(isDesktopEntryId("org.gtk.WidgetFactory"));
}

TEST(DesktopEntries, FindsTheFirstIdInTheFirstFolderThatHasIt) {
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("entries-" + std::to_string(::getpid()));
  fs::create_directories(root / "user");
  fs::create_directories(root / "system");
  std::ofstream(root / "system" / "org.example.App.desktop") << "[Desktop Entry]\nName=System\n";
  std::ofstream(root / "user" / "org.example.App.desktop") << "[Desktop Entry]\nName=User\n";
  std::ofstream(root / "system" / "example.desktop") << "[Desktop Entry]\nName=By class\n";
  fs::create_directories(root / "system" / "folder.desktop");
  std::vector<std::string> folders = {(root / "user").string(), (root / "system").string()};

  EXPECT_EQ(findDesktopEntry({"", "org.example.App", "example"}, folders), (root / "user" / "org.example.App.desktop").string());
  EXPECT_EQ(findDesktopEntry({"../system/example", "example"}, folders), (root / "system" / "example.desktop").string());
  EXPECT_EQ(findDesktopEntry({"folder", "missing"}, folders), std::nullopt);
  EXPECT_EQ((*readDesktopEntry((root / "user" / "org.example.App.desktop").string()))["CFBundleName"], "User");
  EXPECT_EQ(readDesktopEntry((root / "missing.desktop").string()), std::nullopt);
  EXPECT_EQ(readDesktopEntry("/etc/hostname"), std::nullopt);
  fs::remove_all(root);
}

TEST(ApplicationIds, AnApplicationIdIsReverseDns) {
  const std::pair<const char*, bool> cases[] = {
      {"org.gtk.WidgetFactory", true}, {"org.example.my-app_2", true}, {"zenity", false},
      {"org..example", false},        {".org.example", false},        {"org.2example", false},
      {"org.ex ample", false},        {"", false},                    {"org.example.", false},
  };
  for (const auto& [id, valid] : cases) {
    SCOPED_TRACE(id);
    EXPECT_EQ(isApplicationId(id), valid);
  }
}

}  // namespace
}  // namespace tarnwick::linux
