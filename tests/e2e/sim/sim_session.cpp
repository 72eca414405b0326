/*
 * Runs the simulator as a child process with pipes on its three standard streams and talks to it
 * in lines of JSON. Construction spawns the child and reads its first diagnostic line; call then
 * builds a request, sends it and waits for one reply line. finish closes the child's input,
 * collects the remaining diagnostics and reaps it. The desktop's log is a temporary file that the
 * destructor removes, so it has to be read while the session still exists.
 */
#include "tests/e2e/sim/sim_session.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

extern char** environ;

namespace tarnwick::e2e {

std::string sceneDir() { return TARNWICK_SCENE_DIR; }

namespace {

std::string tempPath(const char* suffix) {
  std::string pattern = std::string("/tmp/tarnwick-sim-XXXXXX") + suffix;
  // mkstemps creates the file and fills in the X's in place; it needs the suffix length to find
  // them. The empty file stays behind to reserve the name.
  int fd = mkstemps(pattern.data(), static_cast<int>(std::string(suffix).size()));
  if (fd >= 0) close(fd);
  return pattern;
}

}  // namespace

SimSession::SimSession(const std::string& scenePath) { start(scenePath); }

SimSession::SimSession(const Json& scene) {
  scenePath_ = tempPath(".json");
  ownsScene_ = true;
  // The temporary stream is closed at the end of this statement, so the scene is fully on disk
  // before the child starts.
  std::ofstream(scenePath_) << scene.dump();
  start(scenePath_);
}

void SimSession::start(const std::string& scenePath) {
  logPath_ = tempPath(".jsonl");
  int in[2], out[2], err[2];
  // Close-on-exec keeps the original pipe ends out of the child, while the dup2 copies on 0 to 2
  // stay open. If the child inherited the write end of its own input, closing in_ would never give
  // it end of file.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::string program = TARNWICK_SIM_PROGRAM;
  char* argv[] = {program.data(), const_cast<char*>(scenePath.c_str()), logPath_.data(), nullptr};
  if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) throw std::runtime_error("spawn");
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends must be closed here too, or reading err_ in finish would never reach end of
  // file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
  // The ready line comes first; reading it also proves the scene loaded.
  char c;
  // Reading single bytes stops exactly after the newline and leaves later diagnostics in the pipe
  // for finish. The loop also ends if the child exits early.
  while (read(err_, &c, 1) == 1) {
    stderrText_ += c;
    if (c == '\n') break;
  }
  EXPECT_NE(stderrText_.find("ready (pid="), std::string::npos) << stderrText_;
}

SimSession::~SimSession() {
  if (pid_ > 0) finish();
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
  unlink(logPath_.c_str());
  if (ownsScene_) unlink(scenePath_.c_str());
}

void SimSession::send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take only part of the bytes, so the loop goes on from where it stopped.
    ssize_t n = write(in_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

std::string SimSession::readLine() {
  for (;;) {
    // One read can bring half a reply or several, so whatever follows the newline stays in
    // pending_ for the next call.
    size_t lf = pending_.find('\n');
    if (lf != std::string::npos) {
      std::string line = pending_.substr(0, lf);
      pending_.erase(0, lf + 1);
      return line;
    }
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) {
      ADD_FAILURE() << "no reply within 10 s";
      return "";
    }
    char buf[65536];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return "";
    pending_.append(buf, static_cast<size_t>(n));
  }
}

Json SimSession::request(const Json& request) {
  send(request.dump() + "\n");
  std::string line = readLine();
  // With exceptions turned off, a line that is not JSON, such as the empty one after a timeout,
  // yields a discarded value instead of throwing.
  return Json::parse(line, nullptr, false);
}

Json SimSession::call(const std::string& method, const Json& params) {
  Json req = {{"id", nextId_++}, {"method", method}};
  if (!params.is_null()) req["params"] = params;
  Json reply = request(req);
  // Only a successful reply is unwrapped. An operation that was refused inside its result still
  // counts as successful here, so its own ok false reaches the test.
  if (reply.value("ok", false) && reply.contains("result")) return reply["result"];
  return reply;
}

int SimSession::finish() {
  if (pid_ <= 0) return -1;
  close(in_);
  in_ = -1;
  char buf[4096];
  ssize_t n;
  while ((n = read(err_, buf, sizeof buf)) > 0) stderrText_.append(buf, static_cast<size_t>(n));
  int status = 0;
  waitpid(pid_, &status, 0);
  // Marks the child as reaped, so the destructor does not finish it again and a second call
  // returns -1.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<Json> SimSession::log() const {
  std::vector<Json> entries;
  std::ifstream in(logPath_);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) entries.push_back(Json::parse(line));
  }
  return entries;
}

}  // namespace tarnwick::e2e
