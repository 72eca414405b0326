// The documentation's examples against the programs: every request of every
// example is answered with the reply the document shows, and the protocol
// reference lists exactly the methods the dispatcher knows.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "common/json.h"
#include "companion/core/dispatcher.h"
#include "companion/method_table.h"
#include "tests/docs/doc_examples.h"

namespace tarnwick::docs {
namespace {

// The next two constants are built from this one, and they are initialised in the order written,
// so it must stay first.
const std::string kSource = TARNWICK_SOURCE_DIR;
const std::string kProtocol = kSource + "/docs/protocol.md";
const std::vector<std::string> kDocuments = {kProtocol, kSource + "/README.md"};

// What one run of a program wrote.
struct Output {
  std::vector<std::string> replies;
  std::string diagnostics;
  std::vector<Json> log;  // the simulated desktop's
  // The exit code, or -1 when the program did not exit by itself, for instance because a signal
  // ended it.
  int status = -1;
};

// mkstemp writes the chosen name into path and creates the file. The later opens rely on that, as
// they do not pass O_CREAT.
std::string scratchFile(const char* name) {
  std::string path = (std::filesystem::temp_directory_path() / name).string() + ".XXXXXX";
  int fd = mkstemp(path.data());
  close(fd);
  return path;
}

// The scratch files of one run.
struct RunFiles {
  std::string input = scratchFile("doc-in"), output = scratchFile("doc-out"), errors = scratchFile("doc-err"),
              log = scratchFile("doc-log");
  ~RunFiles() {
    for (const std::string& path : {input, output, errors, log}) std::filesystem::remove(path);
  }
};

// The requests are all in the file before the program starts, so no pipe can fill up, and the
// program meets end of input after the last one.
void writeRequests(const Example& example, const std::string& path) {
  std::string requests;
  for (const ExampleLine& line : example.lines) {
    if (line.kind == '>') requests += line.text + "\n";
  }
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  EXPECT_EQ(write(fd, requests.data(), requests.size()), static_cast<ssize_t>(requests.size()));
  close(fd);
}

// In the child: the companion with no DISPLAY, so that it never reaches a
// desktop, or the simulated companion on the example's scene.
[[noreturn]] void execProgram(const Example& example, const RunFiles& files) {
  dup2(open(files.input.c_str(), O_RDONLY), 0);
  dup2(open(files.output.c_str(), O_WRONLY), 1);
  dup2(open(files.errors.c_str(), O_WRONLY), 2);
  if (example.headless) {
    char* const argv[] = {const_cast<char*>(TARNWICK_COMPANION), nullptr};
    // Given whole instead of being edited: variables of the test's own environment do not reach
    // the program.
    char* const env[] = {const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
    execve(TARNWICK_COMPANION, argv, env);
  } else {
    std::string scene = kSource + "/docs/examples/" + example.scene;
    // Only this program is told the log's path. A headless example has an empty log, so an '@'
    // line in it fails.
    execl(TARNWICK_SIM, TARNWICK_SIM, scene.c_str(), files.log.c_str(), nullptr);
  }
  // Reached only when exec has failed. _exit leaves the parent's buffered output and exit handlers
  // alone, and 127 then fails the status check in checkExample.
  _exit(127);
}

std::vector<std::string> linesOf(const std::string& path) {
  std::istringstream text(readFile(path));
  std::vector<std::string> lines;
  // A last line without a line feed still counts, and a final line feed adds no empty line.
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// Runs the example's program with its requests on standard input, each ended
// by a line feed, until input ends.
Output run(const Example& example) {
  RunFiles files;
  writeRequests(example, files.input);
  pid_t pid = fork();
  // Does not return, so the child never gets to the code below, where it would remove the parent's
  // files and go on with the tests.
  if (pid == 0) execProgram(example, files);
  int status = 0;
  waitpid(pid, &status, 0);
  Output result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.replies = linesOf(files.output);
  result.diagnostics = readFile(files.errors);
  // A line that is not JSON becomes null, which holds() turns down because it is not an object.
  // The position in the log is kept.
  for (const std::string& line : linesOf(files.log)) result.log.push_back(parseJson(line).value_or(nullptr));
  return result;
}

std::string where(const Example& example) { return example.file + ":" + std::to_string(example.line); }

// Whether a log entry holds every key of the document's entry, with its value.
bool holds(const Json& entry, const Json& shown) {
  if (!entry.is_object()) return false;
  for (const auto& [key, value] : shown.items()) {
    // Extra keys are allowed only at the top level; a nested value must be equal as a whole.
    if (!entry.contains(key) || entry[key] != value) return false;
  }
  return true;
}

// The document's log entries appear in the log in the order shown.
void checkLog(const Example& example, const std::vector<Json>& log) {
  // Never moves back. In a log A, B, A the entries shown as B, A match at 1 and 2, but B, A, B
  // fails, because no B follows the last A.
  size_t next = 0;
  for (const ExampleLine& line : example.lines) {
    if (line.kind != '@') continue;
    std::optional<Json> shown = parseJson(line.text, 64);
    ASSERT_TRUE(shown && shown->is_object()) << "the document's log entry is not a JSON object: " << line.text;
    while (next < log.size() && !holds(log[next], *shown)) ++next;
    ASSERT_LT(next, log.size()) << "the log has no entry " << line.text << " in this place";
    // Steps past the match, so two equal '@' lines need two entries in the log.
    ++next;
  }
}

// A failed ASSERT leaves only this function, so the examples after this one still run.
void checkExample(const Example& example) {
  SCOPED_TRACE(where(example));
  ASSERT_EQ(example.error, "");
  ASSERT_TRUE(example.headless || std::filesystem::exists(kSource + "/docs/examples/" + example.scene))
      << "no scene docs/examples/" << example.scene;
  Output output = run(example);
  EXPECT_EQ(output.status, 0) << output.diagnostics;
  // Replies and diagnostics are followed separately. Each '<' line takes the next reply, while a
  // '!' line needs only to be found somewhere after the previous match, with other text allowed
  // between.
  size_t reply = 0, searchFrom = 0;
  for (const ExampleLine& line : example.lines) {
    if (line.kind == '!') {
      size_t at = output.diagnostics.find(line.text, searchFrom);
      EXPECT_NE(at, std::string::npos) << "diagnostic not written: " << line.text << "\nstandard error:\n"
                                       << output.diagnostics;
      // After a miss the search position stays, so the later diagnostics are still looked for from
      // the same place.
      if (at != std::string::npos) searchFrom = at + line.text.size();
    }
    if (line.kind != '<') continue;
    std::optional<Json> expected = parseJson(line.text, 64);
    ASSERT_TRUE(expected) << "the document's reply is not JSON: " << line.text;
    ASSERT_LT(reply, output.replies.size()) << "no reply where the document shows " << line.text;
    std::optional<Json> actual = parseJson(output.replies[reply], 64);
    ASSERT_TRUE(actual) << output.replies[reply];
    // Compares parsed values, so the blanks of a continued line do not matter.
    EXPECT_EQ(*actual, *expected) << "the program answers\n" << output.replies[reply];
    ++reply;
  }
  // Each surplus reply is a failure of its own and is printed.
  for (; reply < output.replies.size(); ++reply) ADD_FAILURE() << "reply the document does not show: "
                                                               << output.replies[reply];
  checkLog(example, output.log);
}

TEST(DocExamples, EveryExampleGetsTheRepliesItShows) {
  for (const std::string& document : kDocuments) {
    std::vector<Example> examples = readExamples(document);
    // Without this, a document in which no example is found would pass.
    ASSERT_FALSE(examples.empty()) << document;
    for (const Example& example : examples) checkExample(example);
  }
}

std::set<std::string> dispatcherMethods() {
  std::set<std::string> names;
  for (const MethodRow& row : companionMethodTable().methods) names.insert(std::string(row.method));
  for (const Dc16Row& row : companionMethodTable().dc16) names.insert(std::string(row.method));
  return names;
}

TEST(DocExamples, TheReferenceListsEveryMethodWithAnExample) {
  std::vector<std::string> listed = documentedMethods(kProtocol);
  std::set<std::string> documented(listed.begin(), listed.end());
  // Fails both ways: for a method without a heading and for a heading without a method.
  EXPECT_EQ(documented, dispatcherMethods());

  std::set<std::string> exemplified;
  for (const Example& example : readExamples(kProtocol)) {
    for (const ExampleLine& line : example.lines) {
      std::optional<Json> request = line.kind == '>' ? parseJson(line.text, 64) : std::nullopt;
      // A request line that is not a JSON object with a string method is passed over, not
      // reported, since an example may show one.
      if (request && request->is_object() && request->contains("method") && (*request)["method"].is_string()) {
        exemplified.insert((*request)["method"].get<std::string>());
      }
    }
  }
  for (const std::string& method : documented) {
    EXPECT_TRUE(exemplified.count(method)) << "no example request for " << method;
  }
}

// Every code the runner can print, taken from its sources, is explained.
TEST(DocExamples, TheReferenceExplainsEveryRunnerCode) {
  // Matches only a whole string literal. An include such as "privileged/tail.h" is left out, since
  // a slash follows the prefix. Group 1 is the code without its quotes, group 2 only the prefix.
  static const std::regex code("\"((privileged|administrator)_[a-z_]+)\"");
  std::string protocol = readFile(kProtocol);
  std::set<std::string> codes;
  for (const auto& entry : std::filesystem::directory_iterator(kSource + "/privileged")) {
    std::string name = entry.path().filename().string();
    bool source = entry.path().extension() == ".cpp" || entry.path().extension() == ".h";
    if (!source || name.find("_test") != std::string::npos) continue;
    std::string text = readFile(entry.path().string());
    // The iterator keeps pointers into text, so text must be a variable that outlives the loop.
    // The default-built iterator marks the end.
    for (std::sregex_iterator it(text.begin(), text.end(), code), end; it != end; ++it) codes.insert((*it)[1]);
  }
  // An empty set would make the loop below pass without checking anything.
  ASSERT_FALSE(codes.empty());
  for (const std::string& found : codes) {
    // The backquotes on both sides keep a code from being found as the beginning of a longer one.
    EXPECT_NE(protocol.find("`" + found + "`"), std::string::npos) << found << " is not documented";
  }
}

}  // namespace
}  // namespace tarnwick::docs
