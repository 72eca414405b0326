/*
 * Turns the argument text into a Request in stages: strict base64, a size limit, JSON, the keys,
 * and last the cancel path prefix. A missing key, a wrong type or a broken rule makes readKeys
 * return nothing, which readRequest reports as kCommandInvalid; only the prefix rule has its own
 * code. A malformed "inputFiles" refuses nothing here and just leaves the list empty.
 */
#include "privileged/request.h"

#include <limits>
#include <optional>

#include "common/base64.h"
#include "common/unicode.h"

namespace tarnwick {
namespace {

constexpr size_t kMaxArgvElements = 64;
constexpr size_t kMaxArgvElementBytes = 2000;
constexpr size_t kMaxIdentityCharacters = 128;

// The pointer refers into the object and is valid only while that object lives unchanged.
const Json* member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> stringMember(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// An integer key within [low, high]; a fraction or an out-of-range number fails.
std::optional<int64_t> integerMember(const Json& object, const char* key, int64_t low, int64_t high) {
  const Json* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  std::optional<int64_t> n = exactInt64(*value);
  if (!n || *n < low || *n > high) return std::nullopt;
  return n;
}

// The limit counts bytes, not characters. A NUL is refused because arguments are passed on as C
// strings, where "a\0b" would arrive as "a".
bool validArgvElement(const std::string& element) {
  return !element.empty() && element.size() <= kMaxArgvElementBytes &&
         element.find('\0') == std::string::npos;
}

std::optional<std::vector<std::string>> readArgv(const Json& object) {
  const Json* value = member(object, "argv");
  if (value == nullptr || !value->is_array()) return std::nullopt;
  if (value->empty() || value->size() > kMaxArgvElements) return std::nullopt;
  std::vector<std::string> argv;
  for (const Json& element : *value) {
    if (!element.is_string()) return std::nullopt;
    std::string text = element.get<std::string>();
    if (!validArgvElement(text)) return std::nullopt;
    argv.push_back(std::move(text));
  }
  return argv;
}

// Anything but an array made only of objects counts as no input files.
std::vector<Json> readInputFiles(const Json& object) {
  const Json* value = member(object, "inputFiles");
  if (value == nullptr || !value->is_array()) return {};
  for (const Json& entry : *value) {
    if (!entry.is_object()) return {};
  }
  // Staging judges the count later: "installer" needs exactly one entry, other programs none.
  return std::vector<Json>(value->begin(), value->end());
}

bool hasAllowedCancelPrefix(std::string_view path) {
  return path.starts_with("/private/var/folders/") || path.starts_with("/private/tmp/");
}

// Step 5: the keys in their fixed order; the first broken rule ends it.
std::optional<Request> readKeys(const Json& object) {
  Request request;
  auto argv = readArgv(object);
  if (!argv) return std::nullopt;
  request.argv = std::move(*argv);

  auto cwd = stringMember(object, "cwd");
  if (!cwd || !cwd->starts_with('/')) return std::nullopt;
  request.cwd = std::move(*cwd);

  auto cancelPath = stringMember(object, "cancelPath");
  if (!cancelPath) return std::nullopt;
  request.cancelPath = std::move(*cancelPath);

  // The lower bound keeps out 0 and negative numbers, which kill would take as process groups, and
  // process 1. The upper bound makes the cast to int32_t lossless.
  auto parentPid = integerMember(object, "parentPid", 2, std::numeric_limits<int32_t>::max());
  if (!parentPid) return std::nullopt;
  request.parentPid = static_cast<int32_t>(*parentPid);

  auto identity = stringMember(object, "parentIdentity");
  if (!identity) return std::nullopt;
  // Counts user-visible characters, so a letter with a combining accent is one, however many bytes
  // it takes.
  size_t characters = graphemeCount(*identity);
  if (characters < 1 || characters > kMaxIdentityCharacters) return std::nullopt;
  request.parentIdentity = std::move(*identity);

  auto timeoutMs = integerMember(object, "timeoutMs", 1000, 120000);
  if (!timeoutMs) return std::nullopt;
  request.timeoutMs = *timeoutMs;

  auto outputLimit = integerMember(object, "outputLimitBytes", 1024, 32768);
  if (!outputLimit) return std::nullopt;
  request.outputLimitBytes = *outputLimit;

  request.inputFiles = readInputFiles(object);
  return request;
}

}  // namespace

Checked<Request> readRequest(std::string_view argument) {
  std::optional<std::string> bytes = base64DecodeStrict(argument);
  // The limit applies to the decoded bytes: 16384 pass, 16385 do not.
  if (!bytes || bytes->size() > kMaxRequestBytes) return Refusal{kCommandInvalid};
  std::optional<Json> json = parseJson(*bytes);
  if (!json || !json->is_object()) return Refusal{kCommandInvalid};
  std::optional<Request> request = readKeys(*json);
  if (!request) return Refusal{kCommandInvalid};
  // Runs after every key rule, so a request that breaks both a key rule and this one reports
  // kCommandInvalid.
  if (!hasAllowedCancelPrefix(request->cancelPath)) return Refusal{kCancelPathInvalid};
  return std::move(*request);
}

}  // namespace tarnwick
