#pragma once
// The two eras of the protocol: 2025-era sessions that begin with
// "initialize", and 2026-07-28 requests that each carry their protocol
// version and the client's capabilities in _meta, begin (if at all) with
// "server/discover" and get results marked with resultType.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

namespace tarnwick::mcp {

// The revision of the per-request era.
inline constexpr std::string_view kModernVersion = "2026-07-28";
// The revisions negotiated through "initialize", newest first.
inline constexpr std::array<std::string_view, 3> kProtocolVersions = {"2025-11-25", "2025-06-18", "2025-03-26"};

// The error for a per-request version the server does not speak.
inline constexpr int kUnsupportedVersion = -32022;

// How long a client may keep "server/discover" and "tools/list" results:
// they change only with another tarnwick-mcp and its command line.
inline constexpr int64_t kCacheTtlMs = 300000;

// A request's era, or the error that refuses it.
struct Era {
  bool modern = false;
  std::optional<int> errorCode;
  std::string errorMessage;
  Json errorData;
};

// Reads the era from a request's params; "server/discover" is of the new
// era only.
Era requestEra(const std::string& method, const Json& params);

// Every version this server speaks, the per-request one first.
Json supportedVersions();

// The result of "server/discover".
Json discoverResult(const Json& serverInfo, const std::string& instructions);

// A result marked for the new era: resultType, and cache hints when the
// result may be cached.
Json modernResult(Json result, bool cacheable);

}  // namespace tarnwick::mcp
