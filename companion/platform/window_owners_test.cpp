#include "companion/platform/window_owners.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tarnwick {
namespace {

WindowOwner owned(int32_t pid, std::string name, std::vector<std::string> entryIds, std::string applicationId = "") {
  WindowOwner w;
  w.pid = pid;
  w.name = std::move(name);
  w.entryIds = std::move(entryIds);
  w.applicationId = std::move(applicationId);
  return w;
}

// A desktop entry folder that lives as long as the test.
struct EntryFolder {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("window-owners-" + std::to_string(::getpid()));
  EntryFolder() {
    std::filesystem::create_directories(path);
    std::ofstream(path / "editor.desktop") << "[Desktop Entry]\nName=Editor\nType=Application\n";
  }
  ~EntryFolder() { std::filesystem::remove_all(path); }
};

TEST(WindowOwners, TheFirstWindowOfEachProcessNamesItsApplication) {
  EntryFolder folder;
  std::vector<WindowOwner> windows = {
      owned(200, "", {"nothing"}),
      owned(100, "edit", {"missing", "editor"}),
      owned(200, "late", {"editor"}, "org.example.Late"),  // not the first: says nothing about 200
      owned(100, "other", {}, "org.example.Other"),
      owned(300, "viewer", {"editor"}, "org.example.Viewer"),
  };
  // 200: every window hidden, one of them regular.
  windows[0].hidden = windows[2].hidden = true;
  windows[0].regular = false;
  // 100: one window still shown, none regular.
  windows[1].hidden = true;
  windows[1].regular = windows[3].regular = false;
  windows[4].regular = false;

  std::vector<RunningApplication> apps = applicationsOf(windows, 100, {folder.path.string()});
  ASSERT_EQ(apps.size(), 3u);
  const std::string entry = (folder.path / "editor.desktop").string();

  EXPECT_EQ(apps[0].processIdentifier, 200);
  EXPECT_EQ(apps[0].localizedName, std::nullopt);
  EXPECT_EQ(apps[0].bundleIdentifier, std::nullopt);
  EXPECT_EQ(apps[0].bundlePath, std::nullopt);
  EXPECT_TRUE(apps[0].hidden);
  EXPECT_FALSE(apps[0].active);
  EXPECT_EQ(apps[0].activationPolicy, kActivationPolicyRegular);

  // No application id: the entry's file name is the bundle identifier.
  EXPECT_EQ(apps[1].processIdentifier, 100);
  EXPECT_EQ(apps[1].localizedName, "edit");
  EXPECT_EQ(apps[1].bundleIdentifier, "editor");
  EXPECT_EQ(apps[1].bundlePath, entry);
  EXPECT_FALSE(apps[1].hidden);
  EXPECT_TRUE(apps[1].active);
  EXPECT_EQ(apps[1].activationPolicy, kActivationPolicyAccessory);

  // An application id wins over the entry's name, which is still the bundle.
  EXPECT_EQ(apps[2].bundleIdentifier, "org.example.Viewer");
  EXPECT_EQ(apps[2].bundlePath, entry);
  EXPECT_FALSE(apps[2].active);
}

TEST(WindowOwners, NoActiveProcessMakesNoApplicationActive) {
  std::vector<RunningApplication> apps = applicationsOf({owned(1, "a", {}), owned(2, "b", {})}, std::nullopt, {});
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_FALSE(apps[0].active || apps[1].active);
  EXPECT_TRUE(applicationsOf({}, 1, {}).empty());
}

// A workspace over a list of windows that a test changes, counting reads.
class ListedWorkspace : public WindowOwnersWorkspace {
 public:
  std::vector<WindowOwner> windows;
  std::optional<int32_t> activePid;
  uint64_t generation = 1;
  int reads = 0;
  bool activate(int32_t, unsigned) override { return false; }
  void forget() { forgetApplications(); }

 private:
  const std::vector<RunningApplication>& applications() override {
    return applicationsFor(generation, [&] {
      ++reads;
      return applicationsOf(windows, activePid, {});
    });
  }
};

TEST(WindowOwnersWorkspace, LooksUpTheOwnersReadOncePerSnapshot) {
  ListedWorkspace workspace;
  workspace.windows = {owned(1, "a", {}, "org.example.A"), owned(2, "b", {}, "org.example.B"),
                       owned(3, "c", {}, "org.example.A")};
  workspace.activePid = 2;

  EXPECT_EQ(workspace.runningApplications().size(), 3u);
  EXPECT_EQ(workspace.frontmostApplication()->processIdentifier, 2);
  EXPECT_EQ(workspace.runningApplicationWithProcessIdentifier(3)->localizedName, "c");
  EXPECT_FALSE(workspace.runningApplicationWithProcessIdentifier(4));
  std::vector<RunningApplication> named = workspace.runningApplicationsWithBundleIdentifier("org.example.A");
  ASSERT_EQ(named.size(), 2u);
  EXPECT_EQ(named[0].processIdentifier, 1);
  EXPECT_EQ(named[1].processIdentifier, 3);
  EXPECT_TRUE(workspace.runningApplicationsWithBundleIdentifier("org.example.C").empty());
  EXPECT_EQ(workspace.reads, 1);

  // A new snapshot, or a forgotten list, is read again.
  workspace.activePid.reset();
  EXPECT_EQ(workspace.frontmostApplication()->processIdentifier, 2);
  workspace.generation = 2;
  EXPECT_FALSE(workspace.frontmostApplication());
  EXPECT_EQ(workspace.reads, 2);
  workspace.forget();
  workspace.runningApplications();
  EXPECT_EQ(workspace.reads, 3);
}

}  // namespace
}  // namespace tarnwick
