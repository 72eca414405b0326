/*
 * Turns the companion's reply line into the result of a tool call, and that result into the line
 * sent to the client. toolResult takes the image text out before parsing, sorts failures from
 * successes and shapes the content. responseLine later puts the image text where the placeholder
 * stands, so a large capture is neither parsed nor escaped on the way.
 */
#include "mcp/tool_results.h"

namespace tarnwick::mcp {
namespace {

// Stands for the image in the JSON until the response is written; no other
// string of a capture's result can be equal to it.
constexpr std::string_view kImagePlaceholder = "tarnwick-mcp:image-data";

// Cuts the capture's base64 text out of a reply line, leaving an empty
// string in its place; empty when the line has none.
std::string cutBase64(std::string& line) {
  // Matches only when there is no space around the colon; with other spacing no image is found.
  static constexpr std::string_view key = "\"bytesBase64\":\"";
  size_t start = line.find(key);
  if (start == std::string::npos) return {};
  start += key.size();
  // The scan skips two characters at a backslash, so an escaped quote does not end the text. That
  // step can pass the end of the line, hence the >= below.
  size_t end = start;
  while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
  if (end >= line.size()) return {};
  std::string data = line.substr(start, end - start);
  // The two quotes stay, so the line is still valid JSON.
  line.erase(start, end - start);
  return data;
}

// Failures the companion reports inside a successful reply.
bool isFailure(const Json& result) {
  if (!result.is_object()) return false;
  auto says = [&](const char* key, const Json& value) { return result.contains(key) && result[key] == value; };
  return says("ok", false) || says("status", "unavailable") || says("supported", false);
}

std::string describeImage(const Json& facts) {
  std::string size = std::to_string(facts.value("width", 0)) + "x" + std::to_string(facts.value("height", 0));
  if (!facts.contains("windowId")) return "PNG screenshot of the first display, " + size + " pixels";
  return "PNG screenshot of window " + facts["windowId"].dump() + ", " + size + " pixels";
}

CallResult imageResult(Json result, std::string data) {
  // Image results do not go through isFailure; a reply without image text becomes an error here.
  if (data.empty()) return errorResult("the companion's capture carried no image");
  result.erase("bytesBase64");
  Json content = Json::array();
  content.push_back({{"type", "image"}, {"data", kImagePlaceholder}, {"mimeType", "image/png"}});
  content.push_back({{"type", "text"}, {"text", describeImage(result) + "\n" + result.dump()}});
  return {{{"content", content}, {"structuredContent", result}, {"isError", false}}, std::move(data)};
}

}  // namespace

CallResult errorResult(const std::string& text) {
  return {{{"content", {{{"type", "text"}, {"text", text}}}}, {"isError", true}}, ""};
}

CallResult toolResult(const Tool& tool, std::string replyLine) {
  // Must come before parsing, which would otherwise copy the whole image into the JSON value.
  std::string image = tool.shape == ResultShape::Image ? cutBase64(replyLine) : "";
  std::optional<Json> reply = parseJson(replyLine);
  if (!reply || !reply->is_object()) return errorResult("the companion's reply could not be read");
  // A reply without "ok" counts as a failure too.
  if (reply->value("ok", false) != true) {
    const Json error = reply->value("error", Json::object());
    return errorResult(error.value("code", "error") + ": " + error.value("message", ""));
  }
  Json result = (*reply)["result"];
  if (tool.shape == ResultShape::Image) return imageResult(std::move(result), std::move(image));
  // Structured content has to be an object, so a bare array is wrapped, as in
  // {"applications":[...]}.
  if (tool.shape == ResultShape::List) result = Json{{tool.listKey, std::move(result)}};
  // The replace handler substitutes invalid UTF-8 where the default would throw.
  std::string text = result.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (isFailure(result)) return errorResult(text);
  return {{{"content", {{{"type", "text"}, {"text", text}}}}, {"structuredContent", result}, {"isError", false}}, ""};
}

std::string responseLine(const Json& id, const CallResult& call) {
  Json response = {{"jsonrpc", "2.0"}, {"id", id}, {"result", call.result}};
  std::string line = response.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (!call.imageData.empty()) {
    // The quotes are part of the match, so a whole JSON string is replaced. Base64 text needs no
    // escaping.
    std::string quoted = "\"" + std::string(kImagePlaceholder) + "\"";
    size_t at = line.find(quoted);
    if (at != std::string::npos) line.replace(at, quoted.size(), "\"" + call.imageData + "\"");
  }
  line += '\n';
  return line;
}

}  // namespace tarnwick::mcp
