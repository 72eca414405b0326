/*
 * Runs the real runner on encoded requests and checks its JSON answer: what the started program
 * receives, how its output and exit are reported, and what ends it early. Most tests go through
 * runStandin or runRequest, which block until the runner is done. Those that must act during a run
 * use startRunner and collectRunner instead. The runs of one test share the owner directory, whose
 * "running" entry has to be removed before another run.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "sandbox_state.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ExecutionTest : public RunnerTest {
 protected:
  // Runs the stand-in with these arguments; `change` adjusts the request.
  RunnerOutput runStandin(const std::vector<std::string>& args, const std::function<void(Json&)>& change = {}) {
    // The first element only holds the place of the program path, which is overwritten below.
    // `change` is applied last, so it can override anything in the request, the path included.
    std::vector<std::string> argv{"scutil"};
    argv.insert(argv.end(), args.begin(), args.end());
    Json r = request(argv);
    r["argv"][0] = standinPath();
    if (change) change(r);
    fs::remove(owner.directory + "/running");  // each run claims the directory anew
    return runRequest(r);
  }
};

TEST_F(ExecutionTest, ListsADirectoryWithTheTenResultKeys) {
  fs::create_directory(owner.directory + "/listed");
  std::ofstream(owner.directory + "/listed/alpha") << "";
  std::ofstream(owner.directory + "/listed/beta") << "";
  Json r = request({"/bin/ls"});
  r["cwd"] = owner.directory + "/listed";
  RunnerOutput output = runRequest(r);
  ASSERT_TRUE(output.json.is_object()) << output.out;
  EXPECT_EQ(output.err, "");
  // Calling back() needs a non-empty string, which the assertion above ensures: json is an object
  // only if the output was parsed.
  EXPECT_NE(output.out.back(), '\n');
  const Json& result = output.json;
  EXPECT_EQ(result["ok"], true);
  EXPECT_EQ(result["exitCode"], 0);
  EXPECT_TRUE(result["signal"].is_null());
  EXPECT_EQ(result["stdout"], "alpha\nbeta\n");
  // Five letters and a line feed plus four letters and a line feed: 6 + 5 = 11.
  EXPECT_EQ(result["stdoutBytes"], 11);
  EXPECT_EQ(result["stderr"], "");
  EXPECT_EQ(result["stderrBytes"], 0);
  EXPECT_EQ(result["timedOut"], false);
  EXPECT_EQ(result["cancelled"], false);
  EXPECT_GE(result["durationMs"].get<int64_t>(), 200);
  std::vector<std::string> keys;
  for (const auto& item : result.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"cancelled", "durationMs", "exitCode", "ok", "signal", "stderr",
                                            "stderrBytes", "stdout", "stdoutBytes", "timedOut"}));
  // This proves the JSON compact only because no value in this result contains a space.
  EXPECT_EQ(output.out.find(' '), std::string::npos);
  EXPECT_TRUE(output.out.starts_with("{\"cancelled\":false,\"durationMs\":"));
}

TEST_F(ExecutionTest, StartsTheProgramWithOnlyWhatTheRunnerGivesIt) {
  // An inherited descriptor, and SIGTERM blocked and ignored, must not reach the program.
  int inherited = ::open("/dev/null", O_RDONLY);
  // The descriptor opened above lacks O_CLOEXEC, so it survives the fork and exec into the runner.
  // It is then up to the runner that the program's report lists just 0, 1 and 2.
  Json r = request({"scutil", "--stderr=oops"});
  r["argv"][0] = "/sbin/scutil";  // resolved through the /sbin link
  r["cwd"] = owner.directory;
  Launch launch{{encodeRequest(r)}};
  // This needs the Launch itself, which runRequest does not expose, so the request is encoded by
  // hand.
  launch.blockAndIgnoreTerm = true;
  RunnerOutput output = runRunner(launch);
  ::close(inherited);
  ASSERT_EQ(output.json["ok"], true) << output.out;
  std::string report = output.json["stdout"];
  EXPECT_EQ(reportValues(report, "arg"), (std::vector<std::string>{"/usr/sbin/scutil", "--stderr=oops"}));
  EXPECT_EQ(reportValues(report, "env"),
            (std::vector<std::string>{"PATH=/usr/bin:/bin:/usr/sbin:/sbin", "HOME=/var/root", "LANG=en_US.UTF-8",
                                      "LC_ALL=en_US.UTF-8", "TERM=dumb"}));
  EXPECT_EQ(reportValues(report, "fd"), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(reportValues(report, "stdin"), std::vector<std::string>{"0"});
  EXPECT_EQ(reportValues(report, "cwd"), std::vector<std::string>{owner.directory});
  EXPECT_EQ(reportValues(report, "sigblk"), std::vector<std::string>{"0000000000000000"});
  // Only the classic signals: glibc's spawn leaves its two internal
  // real-time signals (32, 33) ignored in every child it starts.
  std::vector<std::string> ignored = reportValues(report, "sigign");
  ASSERT_EQ(ignored.size(), 1u);
  // Bit n-1 of the mask stands for signal n, so 0x7fffffff covers signals 1 to 31. SIGTERM, signal
  // 15, is bit 14 and must be clear, while 32 and 33 fall outside.
  EXPECT_EQ(std::stoull(ignored[0], nullptr, 16) & 0x7fffffffULL, 0u) << ignored[0];
  EXPECT_EQ(output.json["stderr"], "oops");
  EXPECT_EQ(output.json["stderrBytes"], 4);
}

TEST_F(ExecutionTest, ReportsTheExitStatus) {
  Json result = runStandin({"--quiet", "--exit=3"}).json;
  EXPECT_EQ(result["exitCode"], 3);
  EXPECT_TRUE(result["signal"].is_null());
}

TEST_F(ExecutionTest, KeepsTheLastOutputLimitBytes) {
  // The limit cuts only the text that is kept; stdoutBytes still counts all 100000 bytes written.
  Json result = runStandin({"--quiet", "--spew=100000"}, [](Json& r) { r["outputLimitBytes"] = 1024; }).json;
  EXPECT_EQ(result["stdout"], std::string(1024, 'x'));
  EXPECT_EQ(result["stdoutBytes"], 100000);
}

TEST_F(ExecutionTest, ReplacesACutCharacterAtTheStartOfTheTail) {
  Json result = runStandin({"--quiet", "--spew-cut=2000"}, [](Json& r) { r["outputLimitBytes"] = 1024; }).json;
  // The program writes 2000 two-byte characters and an "a", 4001 bytes. The last 1024 are the "a",
  // 511 whole characters (1022 bytes) and the second half of one more. That stray byte becomes
  // U+FFFD, three bytes long, so the text returned is 1026 bytes, slightly over the limit.
  std::string expected = "\xEF\xBF\xBD";
  for (int i = 0; i < 511; ++i) expected += "\xC3\xA9";
  EXPECT_EQ(result["stdout"], expected + "a");
  EXPECT_EQ(result["stdoutBytes"], 4001);
}

TEST_F(ExecutionTest, EndsAProgramThatRunsPastTheTimeLimit) {
  auto limit = [](Json& r) { r["timeoutMs"] = 1000; };
  Json killed = runStandin({"--quiet", "--sleep=20000"}, limit).json;
  EXPECT_EQ(killed["timedOut"], true);
  EXPECT_EQ(killed["cancelled"], false);
  EXPECT_EQ(killed["signal"], 15);
  EXPECT_TRUE(killed["exitCode"].is_null());
  EXPECT_GE(killed["durationMs"].get<int64_t>(), 1200);
  // Far below the 20 seconds of sleep, so the program was stopped and did not finish by itself.
  EXPECT_LT(killed["durationMs"].get<int64_t>(), 3000);

  // A program that handles SIGTERM ends with its own exit code, so exitCode is set and signal is
  // null. timedOut must be true all the same, as it tells why the run ended, not how.
  Json caught = runStandin({"--quiet", "--catch-term=7", "--sleep=20000"}, limit).json;
  EXPECT_EQ(caught["timedOut"], true);
  EXPECT_EQ(caught["exitCode"], 7);
  EXPECT_TRUE(caught["signal"].is_null());
}

TEST_F(ExecutionTest, StopsWhenTheCancellationFileAppears) {
  Json r = request({"scutil", "--quiet", "--sleep=20000"});
  r["argv"][0] = standinPath();
  // Started without waiting, because the cancellation file has to appear while the program sleeps.
  RunningRunner runner = startRunner(Launch{{encodeRequest(r)}});
  std::this_thread::sleep_for(300ms);
  std::ofstream(owner.cancelPath) << "";
  // Taken once the file exists, so the time measured covers the runner's reaction, the end of the
  // program and the collection of all output.
  auto created = std::chrono::steady_clock::now();
  Json result = collectRunner(runner).json;
  auto took = std::chrono::steady_clock::now() - created;
  EXPECT_EQ(result["cancelled"], true);
  EXPECT_EQ(result["timedOut"], false);
  EXPECT_EQ(result["signal"], 15);
  EXPECT_LT(took, 2s);
}

TEST_F(ExecutionTest, StopsWhenTheOwnerExits) {
  // The default owner is the test process, which cannot exit here, so a child that merely pauses
  // takes its place.
  pid_t parent = ::fork();
  if (parent == 0) {
    ::pause();
    ::_exit(0);
  }
  Json r = request({"scutil", "--quiet", "--sleep=20000"});
  r["argv"][0] = standinPath();
  // Pid and start time describe the same process and must be replaced together.
  r["parentPid"] = parent;
  r["parentIdentity"] = startTimeOf(parent);
  RunningRunner runner = startRunner(Launch{{encodeRequest(r)}});
  // The child is reaped right after the kill, since a zombie would keep its pid in the process
  // table.
  std::this_thread::sleep_for(300ms);
  ::kill(parent, SIGKILL);
  ::waitpid(parent, nullptr, 0);
  Json result = collectRunner(runner).json;
  EXPECT_EQ(result["cancelled"], true);
  EXPECT_EQ(result["signal"], 15);
}

TEST_F(ExecutionTest, TerminatesWhatTheProgramLeftInItsGroup) {
  std::string note = owner.directory + "/background";
  Json result = runStandin({"--quiet", "--background=" + note, "--exit=0"}).json;
  EXPECT_EQ(result["exitCode"], 0);
  // Read without any wait, so the background process must have written its note by the time the
  // runner's output is collected.
  EXPECT_EQ(readFile(note), "term");
}

TEST_F(ExecutionTest, RefusesWhenTheProgramCannotBeStarted) {
  // A regular file passes the existence check of "cwd" but cannot be entered.
  std::string file = owner.directory + "/file";
  std::ofstream(file) << "";
  RunnerOutput output = runStandin({}, [&](Json& r) { r["cwd"] = file; });
  // The raw text is compared, so a further key or a trailing line feed would fail too.
  EXPECT_EQ(output.out, "{\"code\":\"privileged_spawn_failed\",\"ok\":false}");

  // Truncating an existing file keeps its mode bits, so it is the content that cannot be executed.
  std::ofstream("/usr/sbin/networksetup", std::ios::trunc) << "not a program";
  fs::remove(owner.directory + "/running");
  EXPECT_EQ(runRequest(request({"/usr/sbin/networksetup"})).json["code"], "privileged_spawn_failed");
}

}  // namespace
}  // namespace tarnwick
