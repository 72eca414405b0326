/*
 * Runs copyWithDigest and stageInput on real files in a scratch directory and compares refusal
 * codes, copied bytes, digests and permission bits. The stagingCodeOf overloads turn either kind
 * of result into a refusal code or the word "staged", so success and refusal are checked the same
 * way. The StageInput tests share the global stageCleanup with the code under test. Their fixture
 * resets it before and after each test, so a directory recorded by one test is not seen by the
 * next.
 */
#include "privileged/staging.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "privileged/finish.h"
#include "privileged/test_support.h"

namespace tarnwick {
namespace {

// Digest expected for the content "abc", which both fixtures' tests use as their usual source. It
// must stay lowercase, since an uppercase copy of it serves as a mismatch further down.
const std::string kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

template <typename T>
std::string_view stagingCodeOf(const Checked<T>& checked) {
  // Null means that the result holds no refusal, and then its value can be taken with std::get.
  const Refusal* refusal = refusalOf(checked);
  return refusal ? refusal->code : "staged";
}

std::string_view stagingCodeOf(const std::optional<Refusal>& refusal) {
  return refusal ? refusal->code : "staged";
}

class CopyWithDigest : public ::testing::Test {
 protected:
  TempDir dir;
  // Uses dir, so it must be declared after it. No cancel file exists until a test writes one, and
  // this process is alive for the whole test, so by default nothing stops the copy.
  CopyWatch watch{dir / "cancel", ::getpid()};
};

TEST_F(CopyWithDigest, CopiesTheBytesAndHashesExactlyThem) {
  const std::pair<std::string, std::string> cases[] = {{"abc", kAbcDigest}, {"", kEmptyDigest}};
  for (const auto& [content, digest] : cases) {
    SCOPED_TRACE(digest);
    std::string source = dir.write("source", content);
    std::string staged = dir / "staged";
    Checked<std::string> result = copyWithDigest(source, staged, watch);
    ASSERT_EQ(stagingCodeOf(result), "staged");
    EXPECT_EQ(std::get<std::string>(result), digest);
    EXPECT_EQ(readFile(staged), content);
    struct stat st;
    ASSERT_EQ(::stat(staged.c_str(), &st), 0);
    // The mask 0077 picks the group and other bits: mode 0600 leaves 0, while 0644 would leave
    // 0044.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    // The next case copies to the same path, and copyWithDigest refuses a path that already
    // exists.
    std::filesystem::remove(staged);
  }
}

TEST_F(CopyWithDigest, CopiesAcrossManyChunks) {
  // 196625 bytes: three blocks of 65536 and a rest of 17, so a copy in blocks of that size also
  // meets a short last one.
  std::string content(3 * 65536 + 17, '\0');
  // The product is cut to one byte, so index 37 gives 259 and stores 3.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  std::string source = dir.write("source", content);
  ASSERT_EQ(stagingCodeOf(copyWithDigest(source, dir / "staged", watch)), "staged");
  EXPECT_EQ(readFile(dir / "staged"), content);
}

TEST_F(CopyWithDigest, RefusesSourcesThatAreNotPlainFiles) {
  std::string real = dir.write("real", "abc");
  std::filesystem::create_symlink(real, dir / "link");
  std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO with no writer would block a plain open forever.
  const std::pair<std::string, const char*> cases[] = {
      {dir / "link", "link"}, {dir.path(), "directory"}, {fifo, "fifo"},
      {"/dev/null", "device"}, {dir / "missing", "missing"},
  };
  // A missing source gets the same code as a source of the wrong kind.
  for (const auto& [source, name] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(stagingCodeOf(copyWithDigest(source, dir / "staged", watch)), kInputInvalid);
  }
}

TEST_F(CopyWithDigest, RefusesWhenTheCopyCannotBeCreated) {
  std::string source = dir.write("source", "abc");
  // Serves twice, as the copy's own path and as the end of a link. Both must be refused, so that
  // an existing file is neither overwritten nor reached through a link.
  std::string target = dir.write("target", "");
  std::filesystem::create_symlink(target, dir / "staged-link");
  EXPECT_EQ(stagingCodeOf(copyWithDigest(source, target, watch)), kInputStagingFailed);
  EXPECT_EQ(stagingCodeOf(copyWithDigest(source, dir / "staged-link", watch)), kInputStagingFailed);
  EXPECT_EQ(stagingCodeOf(copyWithDigest(source, dir / "no-dir/staged", watch)), kInputStagingFailed);
}

TEST_F(CopyWithDigest, StopsOnCancellationOrALostOwner) {
  std::string source = dir.write("source", "abc");
  // The file is empty; that it exists at the watched path is enough to stop the copy.
  dir.write("cancel", "");
  EXPECT_EQ(stagingCodeOf(copyWithDigest(source, dir / "staged1", watch)), kOwnerUnavailable);

  // Gives a process id that no longer has a process. The child must be reaped as well, because a
  // zombie still counts as existing.
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  // Watches another name, since "cancel" exists by now; the refusal can then come only from the
  // lost parent.
  CopyWatch lost{dir / "no-cancel", gone};
  EXPECT_EQ(stagingCodeOf(copyWithDigest(source, dir / "staged2", lost)), kOwnerUnavailable);
}

TEST_F(CopyWithDigest, RefusesAReadThatFails) {
  // Reading a directory descriptor fails; only reachable through a path that
  // opens as a regular file, so use /proc's write-only entries instead.
  std::string source = "/proc/self/clear_refs";
  // F_OK asks only whether the path exists, so the test is skipped on systems without /proc, such
  // as macOS.
  if (::access(source.c_str(), F_OK) != 0) GTEST_SKIP() << "no /proc/self/clear_refs";
  EXPECT_EQ(stagingCodeOf(copyWithDigest(source, dir / "staged", watch)), kInputReadFailed);
}

// A run of "installer" whose one input file is `source` at argv index 2.
class StageInput : public ::testing::Test {
 protected:
  // Builds a run that stageInput accepts as it stands; the refusal tests then spoil one part of it
  // or the template.
  void SetUp() override {
    stageCleanup.reset();
    source = dir.write("a.pkg", "abc");
    run.program = "/usr/sbin/installer";
    // The path at index 2 differs from the entry's own path, from which the bytes are read, so a
    // test can tell whether the argument was replaced.
    run.request.argv = {"/usr/sbin/installer", "-pkg", "/Users/x/a.pkg", "-target", "/"};
    run.request.cancelPath = dir / "cancel";
    run.request.parentPid = ::getpid();
    run.effectiveArgv = run.request.argv;
    run.inputFiles = {Json{{"index", 2}, {"path", source}, {"sha256", kAbcDigest}}};
  }
  void TearDown() override { stageCleanup.reset(); }

  // Lies inside the scratch directory, so the staging directories are removed together with it.
  std::string stageTemplate() const { return dir / "stage-XXXXXX"; }

  TempDir dir;
  std::string source;
  tarnwick::Run run;
};

TEST_F(StageInput, PutsTheStagedCopyInPlaceOfTheArgument) {
  ASSERT_EQ(stagingCodeOf(stageInput(run, stageTemplate())), "staged");
  ASSERT_TRUE(stageCleanup);
  // The copy has a fixed name, whatever the source is called.
  std::string staged = *stageCleanup + "/input.pkg";
  EXPECT_EQ(run.effectiveArgv,
            (std::vector<std::string>{"/usr/sbin/installer", "-pkg", staged, "-target", "/"}));
  EXPECT_EQ(readFile(staged), "abc");
  struct stat st;
  ASSERT_EQ(::stat(stageCleanup->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(StageInput, RequiresExactlyOneWellFormedEntry) {
  // The valid index is 2, the place after "-pkg". Index 0 is the program, 3 is "-target", and 5 is
  // one past the end of the five arguments.
  const std::pair<const char*, std::function<void(tarnwick::Run&)>> cases[] = {
      {"no entries", [](tarnwick::Run& r) { r.inputFiles.clear(); }},
      {"two entries", [](tarnwick::Run& r) { r.inputFiles.push_back(r.inputFiles[0]); }},
      {"index 0", [](tarnwick::Run& r) { r.inputFiles[0]["index"] = 0; }},
      {"index 3, not after -pkg", [](tarnwick::Run& r) { r.inputFiles[0]["index"] = 3; }},
      {"index equal to argv size", [](tarnwick::Run& r) { r.inputFiles[0]["index"] = 5; }},
      {"index a fraction", [](tarnwick::Run& r) { r.inputFiles[0]["index"] = 2.5; }},
      {"index a string", [](tarnwick::Run& r) { r.inputFiles[0]["index"] = "2"; }},
      {"index missing", [](tarnwick::Run& r) { r.inputFiles[0].erase("index"); }},
      {"relative path", [](tarnwick::Run& r) { r.inputFiles[0]["path"] = "a.pkg"; }},
      {"path with NUL", [](tarnwick::Run& r) { r.inputFiles[0]["path"] = std::string("/a\0b", 4); }},
      {"sha256 of 63 characters", [](tarnwick::Run& r) { r.inputFiles[0]["sha256"] = kAbcDigest.substr(1); }},
      {"sha256 not a string", [](tarnwick::Run& r) { r.inputFiles[0]["sha256"] = 5; }},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    // Each case spoils its own copy, so the next one starts from a valid run again.
    tarnwick::Run changed = run;
    change(changed);
    EXPECT_EQ(stagingCodeOf(stageInput(changed, stageTemplate())), kInputSnapshotRequired);
    EXPECT_FALSE(stageCleanup);
  }
}

TEST_F(StageInput, RefusesADigestThatDiffers) {
  // Spells the same digest in capitals: the comparison is by exact text, so this counts as a
  // difference.
  std::string upper = kAbcDigest;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  const std::string cases[] = {upper, kEmptyDigest};
  for (const std::string& digest : cases) {
    SCOPED_TRACE(digest);
    run.inputFiles[0]["sha256"] = digest;
    EXPECT_EQ(stagingCodeOf(stageInput(run, stageTemplate())), kInputChanged);
    // By the time the digests are compared the directory exists and is recorded, so a refusal
    // still leaves something to clean up. The argument keeps its first value, since the copy's
    // path goes in only after a match.
    EXPECT_TRUE(stageCleanup);
    EXPECT_EQ(run.effectiveArgv[2], "/Users/x/a.pkg");
  }
}

TEST_F(StageInput, RefusesWhenTheStagingDirectoryCannotBeMade) {
  EXPECT_EQ(stagingCodeOf(stageInput(run, dir / "missing/stage-XXXXXX")), kInputStagingFailed);
  EXPECT_FALSE(stageCleanup);
}

TEST_F(StageInput, OtherProgramsTakeNoInputFiles) {
  run.program = "/usr/bin/ls";
  EXPECT_EQ(stagingCodeOf(stageInput(run, stageTemplate())), kInputInvalid);
  run.inputFiles.clear();
  // Here "staged" means only that nothing was refused; no directory is made.
  EXPECT_EQ(stagingCodeOf(stageInput(run, stageTemplate())), "staged");
  EXPECT_FALSE(stageCleanup);
}

}  // namespace
}  // namespace tarnwick
