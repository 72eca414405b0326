#include "mcp/session.h"

#include <algorithm>

#include "mcp/diagnostics.h"

namespace tarnwick::mcp {
namespace {

// Cuts the capture's base64 text out of a reply line, leaving an empty
// string in its place; empty when the line has none.
std::string cutBase64(std::string& line) {
  static constexpr std::string_view key = "\"bytesBase64\":\"";
  size_t start = line.find(key);
  if (start == std::string::npos) return {};
  start += key.size();
  size_t end = start;
  while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
  if (end >= line.size()) return {};
  std::string data = line.substr(start, end - start);
  line.erase(start, end - start);
  return data;
}

}  // namespace

Answer readAnswer(std::string line, bool image) {
  std::string base64 = image ? cutBase64(line) : "";
  std::optional<Json> reply = parseJson(line);
  if (!reply || !reply->is_object()) return {nullptr, "", "the companion's reply could not be read"};
  if (reply->value("ok", false) != true) {
    const Json error = reply->value("error", Json::object());
    return {nullptr, "", error.value("code", "error") + ": " + error.value("message", "")};
  }
  Json result = (*reply)["result"];
  if (result.is_object()) result.erase("bytesBase64");
  return {std::move(result), std::move(base64), ""};
}

void Session::begin(const CompanionRequest& main) {
  // A long typing job keeps its own bound, with room for what follows it.
  auto own = bounds_(main);
  deadline_ = std::chrono::steady_clock::now() + std::max<std::chrono::milliseconds>(kToolCallBudget, own + std::chrono::seconds(10));
}

Answer Session::ask(const CompanionRequest& request) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
  if (left.count() <= 0) return {nullptr, "", "the tool call ran out of its time before the desktop companion answered"};
  int64_t id = nextId_++;
  Json line = {{"id", id}, {"method", request.method}, {"params", request.params}};
  CompanionReply reply = companion_.call(line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n", id,
                                         std::min(bounds_(request), left));
  if (!reply.error.empty()) {
    diagnose(reply.error);
    return {nullptr, "", reply.error};
  }
  bool image = request.method == "capture-frame" || request.method == "capture-window";
  return readAnswer(std::move(reply.line), image);
}

}  // namespace tarnwick::mcp
