#include "mcp/audit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "common/unicode.h"
#include "mcp/diagnostics.h"

namespace tarnwick::mcp {
namespace {

// The tools whose "text" is typed or written into an application.
bool typesText(const std::string& tool) {
  return tool == "type_text" || tool == "paste_text" || tool == "set_element_value";
}

// The time now in UTC, ISO 8601 with milliseconds.
std::string isoNow() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  char out[48];
  std::snprintf(out, sizeof out, "%s.%03lldZ", text, static_cast<long long>(ms));
  return out;
}

std::string firstText(const CallResult& result) {
  for (const Json& block : result.result.value("content", Json::array())) {
    if (block.value("type", "") == "text") return block.value("text", "");
  }
  return "";
}

}  // namespace

Json auditedArguments(const std::string& tool, const Json& arguments) {
  Json out = arguments.is_object() ? arguments : Json::object();
  if (typesText(tool) && out.contains("text") && out["text"].is_string()) {
    out["textLength"] = graphemeCount(out["text"].get<std::string>());
    out.erase("text");
  }
  return out;
}

Json auditLine(const std::string& tool, const Json& arguments, const CallResult& result) {
  bool failed = result.result.value("isError", false);
  Json line = {{"tool", tool}, {"arguments", auditedArguments(tool, arguments)}, {"outcome", failed ? "error" : "ok"}};
  if (failed) line["error"] = firstText(result).substr(0, 300);
  return line;
}

AuditLog::AuditLog(const std::string& path) {
  if (path.empty()) return;
  fd_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) error_ = "cannot open the audit file " + path + ": " + std::strerror(errno);
}

AuditLog::~AuditLog() {
  if (fd_ >= 0) close(fd_);
}

void AuditLog::write(Json line) {
  if (fd_ < 0) return;
  Json stamped = {{"time", isoNow()}};
  for (auto& [key, value] : line.items()) stamped[key] = value;
  std::string text = stamped.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  std::lock_guard lock(mutex_);
  // One write per line, so that lines of several servers do not mix.
  if (::write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) diagnose("an audit line could not be written");
}

}  // namespace tarnwick::mcp
