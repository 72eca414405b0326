#include "mcp/eras.h"

namespace tarnwick::mcp {
namespace {

constexpr const char* kVersionKey = "io.modelcontextprotocol/protocolVersion";
constexpr const char* kCapabilitiesKey = "io.modelcontextprotocol/clientCapabilities";
constexpr const char* kServerInfoKey = "io.modelcontextprotocol/serverInfo";

Era refused(int code, std::string message, Json data = nullptr) {
  return Era{true, code, std::move(message), std::move(data)};
}

}  // namespace

Json supportedVersions() {
  Json versions = Json::array({kModernVersion});
  for (std::string_view version : kProtocolVersions) versions.push_back(version);
  return versions;
}

Era requestEra(const std::string& method, const Json& params) {
  const Json meta = params.value("_meta", Json::object());
  bool carriesVersion = meta.is_object() && meta.contains(kVersionKey);
  if (!carriesVersion) {
    if (method != "server/discover") return Era{};
    return refused(-32602, std::string("server/discover needs _meta with ") + kVersionKey + " and " + kCapabilitiesKey);
  }
  const Json& requested = meta[kVersionKey];
  if (requested != kModernVersion) {
    return refused(kUnsupportedVersion, "Unsupported protocol version",
                   {{"supported", supportedVersions()}, {"requested", requested}});
  }
  if (!meta.contains(kCapabilitiesKey) || !meta[kCapabilitiesKey].is_object()) {
    return refused(-32602, std::string("the request's _meta lacks ") + kCapabilitiesKey);
  }
  return Era{true, std::nullopt, "", nullptr};
}

Json discoverResult(const Json& serverInfo, const std::string& instructions) {
  Json result = {{"supportedVersions", supportedVersions()},
                 {"capabilities", {{"tools", {{"listChanged", false}}}}},
                 {"serverInfo", serverInfo},
                 {"instructions", instructions},
                 {"_meta", {{kServerInfoKey, serverInfo}}}};
  return modernResult(std::move(result), true);
}

Json modernResult(Json result, bool cacheable) {
  result["resultType"] = "complete";
  if (cacheable) {
    result["ttlMs"] = kCacheTtlMs;
    result["cacheScope"] = "private";
  }
  return result;
}

}  // namespace tarnwick::mcp
