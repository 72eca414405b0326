#pragma once
// Runs tarnwick-companion-sim on a scene over real pipes: requests in,
// replies and diagnostics out, and the desktop's log afterwards.

#include <sys/types.h>

#include <string>
#include <vector>

#include "common/json.h"

namespace tarnwick::e2e {

// One run of the simulated companion.
class SimSession {
 public:
  // Starts the program on the scene (a file path) and waits for its ready line.
  explicit SimSession(const std::string& scenePath);
  // Starts it on a scene given as JSON, written to a temporary file.
  explicit SimSession(const Json& scene);
  ~SimSession();
  SimSession(const SimSession&) = delete;
  SimSession& operator=(const SimSession&) = delete;

  // Writes one request line and returns the reply line parsed.
  Json request(const Json& request);
  // Sends method with params (id 1) and returns the reply's "result", or
  // the whole reply when it is an error reply.
  Json call(const std::string& method, const Json& params = nullptr);
  void send(const std::string& bytes);
  // Reads one reply line (fails the test after 10 seconds).
  std::string readLine();
  // Closes standard input and waits; returns the exit status.
  int finish();
  // The desktop's log so far (complete after finish).
  std::vector<Json> log() const;
  const std::string& diagnostics() const { return stderrText_; }

 private:
  void start(const std::string& scenePath);

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string pending_;
  std::string stderrText_;
  std::string logPath_;
  std::string scenePath_;
  bool ownsScene_ = false;
  int64_t nextId_ = 1;
};

// Where the scene files of the tests live.
std::string sceneDir();

}  // namespace tarnwick::e2e
