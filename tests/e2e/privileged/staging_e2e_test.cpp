#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "sandbox_state.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

const std::string kPackage = "package bytes";
// SHA-256 of kPackage.
const std::string kPackageDigest = "2e547448dcd0f2fcd9dbc386d33f1553369883451898177559bcf3e3b1083d16";

// The directory is shared by all tests in the process, so a copy left behind by one run would also
// fail later checks.
bool stagingAreaEmpty() {
  return fs::is_empty("/private/var/tmp");
}

class StagingTest : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    // A skip or fatal failure only leaves the function it occurs in, so it has to be checked again
    // here. Without this the source would be written to /a.pkg, as the owner directory would be
    // empty.
    if (IsSkipped() || HasFatalFailure()) return;
    source = owner.directory + "/a.pkg";
    std::ofstream(source) << kPackage;
  }

  Json installRequest(const std::string& path, const std::string& digest) const {
    // The package path in argv is deliberately not where the file is. Index 2 names that argument
    // as the one to be replaced by the copy of path.
    Json r = request({"/usr/sbin/installer", "-pkg", "/Users/x/a.pkg", "-target", "/"});
    r["inputFiles"] = Json::array({Json{{"index", 2}, {"path", path}, {"sha256", digest}}});
    return r;
  }

  std::string source;
};

TEST_F(StagingTest, HandsTheProgramThePrivateCopy) {
  Json result = runRequest(installRequest(source, kPackageDigest)).json;
  ASSERT_EQ(result["ok"], true) << result.dump();
  std::string report = result["stdout"];
  std::vector<std::string> args = reportValues(report, "arg");
  ASSERT_EQ(args.size(), 5u);
  EXPECT_EQ(args[0], "/usr/sbin/installer");
  EXPECT_EQ(args[1], "-pkg");
  EXPECT_TRUE(args[2].starts_with("/private/var/tmp/tarn-admin-stage-")) << args[2];
  EXPECT_TRUE(args[2].ends_with("/input.pkg")) << args[2];
  EXPECT_EQ(args[2].size(), std::string("/private/var/tmp/tarn-admin-stage-XXXXXX/input.pkg").size());
  EXPECT_EQ(args[3], "-target");
  EXPECT_EQ(args[4], "/");
  EXPECT_EQ(reportValues(report, "pkg"), std::vector<std::string>{kPackage});
  EXPECT_TRUE(stagingAreaEmpty());
}

TEST_F(StagingTest, RefusesAChangedSourceWithoutStartingTheProgram) {
  // The new content has the same 13 bytes in length, so only the digest can reveal the change.
  std::ofstream(source) << "package bytez";
  RunnerOutput output = runRequest(installRequest(source, kPackageDigest));
  EXPECT_EQ(output.out, "{\"code\":\"privileged_input_changed\",\"ok\":false}");
  EXPECT_TRUE(stagingAreaEmpty());
}

TEST_F(StagingTest, RefusesSourcesThatAreNotPlainFiles) {
  std::string link = owner.directory + "/link.pkg";
  fs::create_symlink(source, link);
  std::string fifo = owner.directory + "/fifo.pkg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The link leads to a file with the right digest, so its content cannot be the reason for
  // refusal. A plain blocking open of the fifo for reading would wait for a writer.
  for (const std::string& path : {link, owner.directory, fifo}) {
    SCOPED_TRACE(path);
    // These refusals come after the marker is made, so without this the second case would report a
    // conflict.
    fs::remove(owner.directory + "/running");
    EXPECT_EQ(runRequest(installRequest(path, kPackageDigest)).json["code"], "privileged_input_invalid");
    EXPECT_TRUE(stagingAreaEmpty());
  }
}

TEST_F(StagingTest, RequiresASnapshotForInstallerAndNoneForOthers) {
  Json missing = request({"/usr/sbin/installer", "-pkg", source});
  EXPECT_EQ(runRequest(missing).json["code"], "privileged_input_snapshot_required");
  fs::remove(owner.directory + "/running");
  Json wrongType = missing;
  wrongType["inputFiles"] = "a.pkg";
  EXPECT_EQ(runRequest(wrongType).json["code"], "privileged_input_snapshot_required");
  fs::remove(owner.directory + "/running");
  Json ls = installRequest(source, kPackageDigest);
  ls["argv"][0] = "/bin/ls";
  EXPECT_EQ(runRequest(ls).json["code"], "privileged_input_invalid");
  fs::remove(owner.directory + "/running");
  // For a program other than the installer, an entry that is not an object is ignored, whereas the
  // well-formed entry above was refused.
  ls["inputFiles"] = Json::array({1});
  EXPECT_EQ(runRequest(ls).json["ok"], true);
  EXPECT_TRUE(stagingAreaEmpty());
}

}  // namespace
}  // namespace tarnwick
