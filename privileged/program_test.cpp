/*
 * Checks the program rules with tables of paths and with real files and links. It needs a
 * "/bin/ls" that is owned by root, and the mode table expects different results for root and for
 * other users.
 */
#include "privileged/program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "privileged/test_support.h"

namespace tarnwick {
namespace {

TEST(Program, SupportsOnlyListedNamesInTheFourDirectories) {
  const std::pair<const char*, bool> cases[] = {
      {"/bin/ls", true},           {"/usr/bin/id", true},       {"/sbin/route", true},
      {"/usr/sbin/installer", true}, {"/usr/sbin/dscacheutil", true},
      {"/usr/local/bin/ls", false}, {"/bin/cat", false},        {"/bin/LS", false},
      {"/binx/ls", false},          {"/opt/bin/ls", false},     {"/bin/sub/ls", true},
      {"ls", false},                {"/usr/sbin/installer.sh", false},
  };
  for (const auto& [path, supported] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(isSupportedProgram(path), supported);
  }
}

TEST(Program, ResolvesEveryLinkAndRelativePath) {
  TempDir dir;
  // Computed, not written out, because "/bin" may itself be a link to "/usr/bin".
  std::string real = std::filesystem::canonical("/bin/ls");
  std::filesystem::create_symlink("/bin/ls", dir / "link");
  EXPECT_EQ(resolveProgram(dir / "link"), real);

  std::string cwd = std::filesystem::current_path();
  // The working directory belongs to the whole process, so it is put back before other tests run.
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(resolveProgram("link"), real);
  std::filesystem::current_path(cwd);

  // A path that does not resolve is kept, so that the trust check refuses it.
  EXPECT_EQ(resolveProgram("/usr/sbin/no-such-tool"), "/usr/sbin/no-such-tool");
}

TEST(Program, TrustsOnlyRootOwnedFilesWithoutGroupOrOtherWrite) {
  EXPECT_TRUE(isTrustedProgram("/bin/ls"));
  EXPECT_FALSE(isTrustedProgram("/usr/sbin/no-such-tool"));
  TempDir dir;
  std::string tool = dir.write("tool", "#!/bin/sh\n");
  // 0775 adds group write and 0757 adds write for others; either bit alone must cost the trust.
  const std::pair<mode_t, bool> modes[] = {{0755, true}, {0775, false}, {0757, false}, {0700, true}};
  for (const auto& [mode, trusted] : modes) {
    // The trace shows the mode in decimal, so 0755 appears as 493.
    SCOPED_TRACE(mode);
    ::chmod(tool.c_str(), mode);
    // The file belongs to the user running the test, so only root can see true here.
    EXPECT_EQ(isTrustedProgram(tool), trusted && ::geteuid() == 0);
  }
}

TEST(Program, LastPathComponent) {
  EXPECT_EQ(lastPathComponent("/usr/sbin/installer"), "installer");
  EXPECT_EQ(lastPathComponent("/usr/sbin/installer/"), "installer");
  EXPECT_EQ(lastPathComponent("installer"), "installer");
}

}  // namespace
}  // namespace tarnwick
