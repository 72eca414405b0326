#pragma once
// What the companion says on its streams, as a host sees it: the
// diagnostic lines, the "info" result and checks on reply lines.

#include <sys/wait.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "companion/testing/compact_json.h"

namespace tarnwick::e2e {

using Json = nlohmann::json;

// The program under test, built in the same tree.
inline const std::string kCompanion = TARNWICK_COMPANION_PATH;

inline std::string diagnostic(std::string_view message) {
  return "[tarnwick-companion] " + std::string(message);
}

inline std::string readyLine(pid_t pid) { return diagnostic("ready (pid=" + std::to_string(pid) + ")"); }

inline const std::string kStdinClosed = diagnostic("stdin closed \u2014 exiting");

inline const Json& infoResult() {
  static const Json result = {
      {"version", "0.1.0"},
      {"platform", "linux"},
      {"capabilities",
       {"permissions", "applications", "windows", "capture", "click", "type-text", "press-key", "scroll",
        "focus-app", "focus-window", "click-count", "press-key-modifiers", "frontmost-app", "type-text-keycodes",
        "input-source", "capture-window", "input-activity", "ax-elements", "ax-focused", "window-ops", "ax-find",
        "drag", "menu-path", "file-dialog", "paste-text"}}};
  return result;
}

inline Json infoReply(int64_t id) { return {{"id", id}, {"ok", true}, {"result", infoResult()}}; }

inline Json unknownMethodReply(int64_t id, std::string_view method) {
  return {{"id", id},
          {"ok", false},
          {"error", {{"code", "unknown-method"}, {"message", "method not supported: " + std::string(method)}}}};
}

using testing::isCompact;

// The reply line as JSON, failing the test when it is not one compact JSON
// object.
inline Json parseReply(const std::string& line) {
  Json reply = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  EXPECT_TRUE(reply.is_object()) << "not a JSON object: " << line.substr(0, 200);
  EXPECT_TRUE(isCompact(line)) << "not compact: " << line.substr(0, 200);
  return reply;
}

inline ::testing::AssertionResult exitedWithZero(int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
  if (WIFSIGNALED(status)) return ::testing::AssertionFailure() << "killed by signal " << WTERMSIG(status);
  return ::testing::AssertionFailure() << "exit status " << WEXITSTATUS(status);
}

}  // namespace tarnwick::e2e
