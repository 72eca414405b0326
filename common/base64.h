#pragma once
// Base64 with the standard alphabet and padding (RFC 4648).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarnwick {

// Encodes bytes with padding and without line breaks.
std::string base64Encode(std::span<const uint8_t> bytes);
std::string base64Encode(std::string_view bytes);

// Decodes strictly: any character outside the alphabet (white space
// included), a length that is not a multiple of four, or padding anywhere
// but at the end fails.
std::optional<std::string> base64DecodeStrict(std::string_view text);

}  // namespace tarnwick
