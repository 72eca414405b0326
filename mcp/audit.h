#pragma once
// --audit FILE: one JSON line per tool call, appended as calls end: the
// time, the tool, its arguments with typed text reduced to its length, and
// the outcome.

#include <mutex>
#include <optional>
#include <string>

#include "common/json.h"
#include "mcp/call_result.h"

namespace tarnwick::mcp {

// The audit line of one call (without its time).
Json auditLine(const std::string& tool, const Json& arguments, const CallResult& result);

// The arguments as the audit keeps them: the text a tool types or writes
// becomes its length in characters.
Json auditedArguments(const std::string& tool, const Json& arguments);

// The file the lines go to; both server threads write to it.
class AuditLog {
 public:
  // Opens the file for appending; "" audits nothing.
  explicit AuditLog(const std::string& path);
  ~AuditLog();
  AuditLog(const AuditLog&) = delete;
  AuditLog& operator=(const AuditLog&) = delete;

  // Why the file could not be opened, or "".
  const std::string& error() const { return error_; }
  // Appends the line with the time now.
  void write(Json line);

 private:
  int fd_ = -1;
  std::string error_;
  std::mutex mutex_;
};

}  // namespace tarnwick::mcp
