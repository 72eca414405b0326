/*
 * Starts the runner as a child process with faulty, borderline and valid requests and checks what
 * it answers. The fixture gives each test a fresh owner directory, and request() builds a request
 * that is accepted as it stands, so the one thing a case changes is what earns its refusal. An
 * accepted run leaves a file named "running" in that directory, which blocks the next run until it
 * is removed. Programs placed in /usr/sbin go to the mount shared by the whole test process, so
 * they outlive the test that made them.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "sandbox_state.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// The comparison is byte for byte: "code" comes before "ok", there are no spaces, and no newline
// follows the closing brace.
std::string refusalText(std::string_view code) {
  return "{\"code\":\"" + std::string(code) + "\",\"ok\":false}";
}

// Every refusal is this exact text on standard output, nothing on standard
// error, and exit status 0.
void expectRefusal(const RunnerOutput& output, std::string_view code) {
  EXPECT_EQ(output.out, refusalText(code));
  EXPECT_EQ(output.err, "");
  // WEXITSTATUS has a meaning only after WIFEXITED holds, hence the order; the raw wait status is
  // printed on failure so that a death by signal can be told apart.
  EXPECT_TRUE(WIFEXITED(output.status) && WEXITSTATUS(output.status) == 0) << output.status;
}

using IntakeTest = RunnerTest;

TEST_F(IntakeTest, RefusesWithoutAdministratorRightsWhateverTheArguments) {
  // No argument, one valid request and two arguments all get the same answer, which shows that the
  // rights are checked before the arguments are looked at.
  const std::vector<std::string> cases[] = {{}, {encodeRequest(request({"/bin/ls"}))}, {"a", "b"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.size());
    expectRefusal(runRunner(Launch{args, /*dropRoot=*/true}), "administrator_authentication_required");
  }
}

TEST_F(IntakeTest, RefusesAMalformedInvocation) {
  std::string valid = encodeRequest(request({"/bin/ls"}));
  // The third case puts a line break after the eighth character of a valid encoding, so a decoder
  // that skips white space would wrongly accept it. The last one decodes to valid JSON that is an
  // array, not an object.
  const std::vector<std::string> cases[] = {
      {}, {valid, valid}, {valid.substr(0, 8) + "\n" + valid.substr(8)}, {"not base64!"},
      {encodeRequest(Json::array({1}))},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.empty() ? "" : args[0]);
    expectRefusal(runRunner(Launch{args}), "privileged_command_invalid");
  }
}

TEST_F(IntakeTest, ExitsWithStatusZeroWhenNobodyReadsTheResult) {
  RunningRunner runner = startRunner(Launch{{}});
  ::close(runner.outFd);
  // The closed descriptor is replaced so that collectRunner still gets a valid one to read;
  // /dev/null reports end of file at once.
  runner.outFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  RunnerOutput output = collectRunner(runner);
  EXPECT_TRUE(WIFEXITED(output.status) && WEXITSTATUS(output.status) == 0) << output.status;
}

TEST_F(IntakeTest, RefusesACancelPathOutsideThePrivateFoldersBeforeAnyOwnerCheck) {
  Json r = request({"/bin/ls"});
  // Both paths are wrong on purpose. The bad cwd alone would give privileged_owner_unavailable, so
  // the code received here shows which check runs first.
  r["cancelPath"] = "/tmp/owner/cancel";
  r["cwd"] = "/no/such/dir";
  expectRefusal(runRequest(r), "privileged_cancel_path_invalid");
}

TEST_F(IntakeTest, RefusesWhenTheOwnerIsNotThere) {
  pid_t gone = ::fork();
  // The child must also be reaped, since an unreaped zombie still holds its process id. _exit
  // keeps the forked copy from running the test program's exit handlers.
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  // The cancel file case leaves the request alone and creates an empty file, so the file's
  // presence counts and not its content.
  const std::pair<const char*, std::function<void(Json&)>> cases[] = {
      {"cwd missing", [](Json& r) { r["cwd"] = "/no/such/dir"; }},
      {"owner gone", [&](Json& r) { r["parentPid"] = gone; }},
      {"cancel file present", [&](Json&) { std::ofstream(owner.cancelPath) << ""; }},
      {"identity in another case", [](Json& r) {
         std::string id = r["parentIdentity"];
         for (char& c : id) c = static_cast<char>(std::toupper(c));
         r["parentIdentity"] = id;
       }},
      // The trimmed ps output is compared exactly, so padding in the request is a difference.
      {"identity with surrounding white space", [](Json& r) {
         r["parentIdentity"] = " " + r["parentIdentity"].get<std::string>() + "\n";
       }},
      {"identity of another instance", [](Json& r) { r["parentIdentity"] = "Thu Jan  1 00:00:00 1970"; }},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    Json r = request({"/bin/ls"});
    change(r);
    expectRefusal(runRequest(r), "privileged_owner_unavailable");
    // A refusal at this stage must leave no marker; otherwise the next case, which uses the same
    // directory, would be refused as a conflict instead.
    EXPECT_FALSE(pathExists(owner.directory + "/running"));
    // Without this the cancel file would cause the refusal of the later cases too. Removing a file
    // that does not exist is not an error.
    fs::remove(owner.cancelPath);
  }
}

TEST_F(IntakeTest, SupportsOnlyListedProgramsInTheSystemDirectories) {
  fs::create_symlink("/bin/ls", owner.directory + "/ls");
  // The link may be made before its target, as creating a symbolic link does not look at where it
  // points.
  fs::create_symlink(owner.directory + "/ls-copy", "/usr/sbin/lsof");
  fs::copy_file("/bin/ls", owner.directory + "/ls-copy");
  const std::pair<std::string, std::string_view> cases[] = {
      {"/usr/local/bin/ls", "privileged_program_not_supported"},
      {"/bin/cat", "privileged_program_not_supported"},
      {"/usr/sbin/lsof", "privileged_program_not_supported"},  // a link out of the directories
  };
  for (const auto& [program, code] : cases) {
    SCOPED_TRACE(program);
    expectRefusal(runRequest(request({program})), code);
  }
  // This is the reverse of the lsof case: the path lies outside the system directories but
  // resolves to /bin/ls, and it is accepted. The resolved path decides, not the spelling in the
  // request.
  Json viaLink = runRequest(request({owner.directory + "/ls"})).json;
  EXPECT_EQ(viaLink["ok"], true);
  EXPECT_EQ(viaLink["exitCode"], 0);
  fs::remove("/usr/sbin/lsof");
}

TEST_F(IntakeTest, RefusesProgramsThatAreNotRootsAlone) {
  // Each copy breaks one rule: route is writable by its group, du by others, and softwareupdate
  // belongs to user 1.
  fs::copy_file(TARNWICK_STANDIN, "/usr/sbin/route");
  ::chmod("/usr/sbin/route", 0775);
  fs::copy_file(TARNWICK_STANDIN, "/usr/sbin/du");
  ::chmod("/usr/sbin/du", 0757);
  fs::copy_file(TARNWICK_STANDIN, "/usr/sbin/softwareupdate");
  ASSERT_EQ(::chown("/usr/sbin/softwareupdate", 1, 0), 0);
  // The sandbox never installs dscacheutil, so this last case shows that an absent program gets
  // the same code.
  for (const char* program : {"/usr/sbin/route", "/usr/sbin/du", "/usr/sbin/softwareupdate", "/usr/sbin/dscacheutil"}) {
    SCOPED_TRACE(program);
    expectRefusal(runRequest(request({program})), "privileged_program_untrusted");
  }
}

TEST_F(IntakeTest, RefusesACancellationDirectoryThatIsNotPrivate) {
  std::string open = owner.directory + "/open";
  fs::create_directory(open);
  ::chmod(open.c_str(), 0755);
  // Mode 0600 shuts out everyone else but lacks the owner's search bit, so being closed to others
  // is not enough.
  std::string ownerOnly = owner.directory + "/owner-only";
  fs::create_directory(ownerOnly);
  ::chmod(ownerOnly.c_str(), 0600);
  // The link leads to a directory that would pass by itself, which leaves the link as the only
  // reason to refuse.
  std::string link = owner.directory + "/link";
  fs::create_directory_symlink(owner.directory, link);
  for (const std::string& dir : {open, ownerOnly, link, owner.directory + "/missing"}) {
    SCOPED_TRACE(dir);
    Json r = request({"/bin/ls"});
    r["cancelPath"] = dir + "/cancel";
    expectRefusal(runRequest(r), "privileged_cancel_path_invalid");
  }
  EXPECT_FALSE(pathExists(owner.directory + "/running"));
}

TEST_F(IntakeTest, LeavesTheMarkerAndRefusesASecondRunUntilItIsRemoved) {
  EXPECT_EQ(runRequest(request({"/bin/ls"})).json["ok"], true);
  struct stat marker;
  // lstat does not follow links, so the size and mode checked are those of the entry itself.
  ASSERT_EQ(::lstat((owner.directory + "/running").c_str(), &marker), 0);
  EXPECT_EQ(marker.st_size, 0);
  EXPECT_EQ(marker.st_mode & 0777, 0600u);
  expectRefusal(runRequest(request({"/bin/ls"})), "privileged_operation_conflict");
  fs::remove(owner.directory + "/running");
  EXPECT_EQ(runRequest(request({"/bin/ls"})).json["ok"], true);
}

}  // namespace
}  // namespace tarnwick
