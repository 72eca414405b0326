/*
 * Turns companion replies into checked numbers: an image size or a time in seconds. typeText()
 * stops its clock before it parses the reply, while timeRepeated() looks at no reply, so a caller
 * who wants those verified passes one to checkFrame() separately. A failed check ends the run
 * through fail().
 */
#include "checked_requests.h"

#include <chrono>

#include "common/json.h"

namespace tarnwick::bench {

size_t checkFrame(const std::string& line) {
  std::optional<Json> reply = parseJson(line);
  if (!reply || !reply->is_object() || !reply->contains("result")) fail("capture-frame: " + line.substr(0, 200));
  const Json& result = (*reply)["result"];
  std::string png = result.value("bytesBase64", "");
  if (result.value("format", "") != "png" || result.value("width", 0) <= 0 || result.value("height", 0) <= 0 ||
      png.size() < 1000)
    fail("capture-frame gave no image: " + line.substr(0, 200));
  // Four base64 characters carry three bytes, less one for each "=": 1336 characters ending in
  // "==" give 334 * 3 - 2 = 1000 bytes.
  size_t padding = png.ends_with("==") ? 2 : png.ends_with("=") ? 1 : 0;
  return png.size() / 4 * 3 - padding;
}

double timeRepeated(CompanionPipe& companion, const std::string& request, int count) {
  auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) companion.call(request);
  return secondsSince(begin) / count;
}

double typeText(CompanionPipe& companion, int id, const char* text) {
  Json request = {{"id", id}, {"method", "type-text"}, {"params", {{"text", text}, {"interCharDelayMs", 20}}}};
  auto begin = std::chrono::steady_clock::now();
  std::string line = companion.call(request.dump());
  double seconds = secondsSince(begin);
  std::optional<Json> reply = parseJson(line);
  if (!reply || !reply->is_object() || !reply->value("ok", false) || !(*reply)["result"].value("ok", false)) {
    fail("type-text failed: " + line);
  }
  return seconds;
}

}  // namespace tarnwick::bench
