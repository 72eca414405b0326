#pragma once
// tarnwick-companion started by the test on a desktop's environment and
// asked one request at a time over its standard streams.

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

#include "tests/live/harness/live_desktop.h"
#include "tests/live/harness/live_process.h"

namespace tarnwick::live {

using Json = nlohmann::json;

class CompanionSession {
 public:
  // Starts the companion with this environment (a desktop's, or one
  // without DISPLAY for the headless backend).
  explicit CompanionSession(const EnvMap& env);
  // Starts the companion in the desktop as the desktop's user (a copy of it
  // when that user cannot reach the build).
  explicit CompanionSession(LiveDesktop& desktop);
  // The same with another environment (a desktop's, with changes).
  CompanionSession(LiveDesktop& desktop, const EnvMap& env);
  ~CompanionSession();

  pid_t pid() const { return process_->pid(); }

  // Sends one request and returns the whole reply; a failure of the test
  // and null when no reply line comes.
  Json request(const std::string& method, const Json& params = Json::object());
  // The "result" of a success reply; a failure of the test otherwise.
  Json call(const std::string& method, const Json& params = Json::object());
  // Closes the companion's input and returns its waitpid status.
  std::optional<int> finish();
  // What it wrote on standard error so far.
  std::string diagnostics() const;

 private:
  std::string errPath_;
  std::unique_ptr<LiveProcess> process_;
  int64_t nextId_ = 1;
};

}  // namespace tarnwick::live
