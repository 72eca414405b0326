#include "mcp/tool_results.h"

namespace tarnwick::mcp {
namespace {

// Stands for the image in the JSON until the response is written; no other
// string of a result can be equal to it.
constexpr std::string_view kImagePlaceholder = "tarnwick-mcp:image-data";

}  // namespace

// Failures the companion reports inside a successful reply.
bool isFailure(const Json& result) {
  if (!result.is_object()) return false;
  auto says = [&](const char* key, const Json& value) { return result.contains(key) && result[key] == value; };
  return says("ok", false) || says("status", "unavailable") || says("supported", false);
}

CallResult errorResult(const std::string& text) {
  return {{{"content", {{{"type", "text"}, {"text", text.empty() ? "the call failed" : text}}}}, {"isError", true}}, ""};
}

CallResult textResult(const std::string& text, Json structured) {
  return {{{"content", {{{"type", "text"}, {"text", text}}}}, {"structuredContent", std::move(structured)}, {"isError", false}},
          ""};
}

CallResult imageResult(std::string base64, const std::string& text, Json structured) {
  Json content = Json::array();
  content.push_back({{"type", "image"}, {"data", kImagePlaceholder}, {"mimeType", "image/png"}});
  content.push_back({{"type", "text"}, {"text", text}});
  return {{{"content", content}, {"structuredContent", std::move(structured)}, {"isError", false}}, std::move(base64)};
}

CallResult toolResult(const Tool& tool, Answer answer) {
  if (!answer.ok()) return errorResult(answer.error);
  Json result = std::move(answer.result);
  if (tool.shape == ResultShape::List) result = Json{{tool.listKey, std::move(result)}};
  std::string text = result.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (isFailure(result)) return errorResult(text);
  return textResult(text, std::move(result));
}

std::string responseLine(const Json& id, const CallResult& call, bool modern) {
  Json response = {{"jsonrpc", "2.0"}, {"id", id}, {"result", call.result}};
  if (modern) response["result"]["resultType"] = "complete";
  std::string line = response.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (!call.imageData.empty()) {
    std::string quoted = "\"" + std::string(kImagePlaceholder) + "\"";
    size_t at = line.find(quoted);
    if (at != std::string::npos) line.replace(at, quoted.size(), "\"" + call.imageData + "\"");
  }
  line += '\n';
  return line;
}

}  // namespace tarnwick::mcp
