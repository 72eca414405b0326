/*
 * Exercises the path splitting on plain strings and the claim on real directories under a
 * temporary one, comparing refusal codes.
 */
#include "privileged/cancellation.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "privileged/test_support.h"

namespace tarnwick {
namespace {

// Flattens the optional into one string, so a failed expectation prints the code it got.
std::string_view claimCodeOf(const std::optional<Refusal>& refusal) {
  return refusal ? refusal->code : "claimed";
}

TEST(Cancellation, DirectoryPathDropsTheLastComponent) {
  EXPECT_EQ(directoryPathOf("/private/tmp/owner/cancel"), "/private/tmp/owner");
  EXPECT_EQ(directoryPathOf("/private/tmp/cancel"), "/private/tmp");
  EXPECT_EQ(directoryPathOf("/private/tmp/owner/cancel/"), "/private/tmp/owner");
}

// The second claim fails only because the marker exists: once the test deletes it, the same
// directory can be claimed again.
TEST(Cancellation, ClaimsAPrivateDirectoryOnceWithAMarker) {
  TempDir dir;
  std::string owner = dir / "owner";
  ::mkdir(owner.c_str(), 0700);
  EXPECT_EQ(claimCodeOf(claimCancellationDirectory(owner)), "claimed");
  struct stat marker;
  ASSERT_EQ(::lstat((owner + "/running").c_str(), &marker), 0);
  EXPECT_TRUE(S_ISREG(marker.st_mode));
  EXPECT_EQ(marker.st_size, 0);
  EXPECT_EQ(marker.st_mode & 0077, 0u);
  EXPECT_EQ(claimCodeOf(claimCancellationDirectory(owner)), kOperationConflict);
  std::filesystem::remove(owner + "/running");
  EXPECT_EQ(claimCodeOf(claimCancellationDirectory(owner)), "claimed");
}

TEST(Cancellation, RefusesWhatIsNotAPrivateDirectory) {
  TempDir dir;
  // The mode is set by chmod after mkdir, since the umask filters the mode given to mkdir.
  std::string open = dir / "open";
  ::mkdir(open.c_str(), 0700);
  ::chmod(open.c_str(), 0755);
  // Mode 0600 is still readable by its owner, so this case shows that an exact 0700 is required,
  // not just the absence of group and other bits.
  std::string ownerOnly = dir / "owner-only";
  ::mkdir(ownerOnly.c_str(), 0700);
  ::chmod(ownerOnly.c_str(), 0600);
  std::string target = dir / "target";
  ::mkdir(target.c_str(), 0700);
  // The target would pass by itself, so a refusal here comes from the link.
  std::filesystem::create_symlink(target, dir / "link");
  std::string file = dir.write("file", "");
  const std::pair<std::string, const char*> cases[] = {
      {open, "0755"}, {ownerOnly, "0600"}, {dir / "link", "link to a 0700 directory"},
      {dir / "missing", "missing"}, {file, "regular file"},
  };
  for (const auto& [path, name] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(claimCodeOf(claimCancellationDirectory(path)), kCancelPathInvalid);
  }
  // The refusal must also leave no marker behind the link.
  EXPECT_FALSE(std::filesystem::exists(target + "/running"));
}

}  // namespace
}  // namespace tarnwick
