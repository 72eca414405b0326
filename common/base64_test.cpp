/*
 * Checks the encoder and the strict decoder against the same pairs, then feeds the decoder
 * malformed texts.
 */
#include "common/base64.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(Base64, RoundTripsTheStandardVectors) {
  // The last pair yields digits 62 and 63, covering '+' and '/'.
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {"\xfb\xff", "+/8="},
  };
  for (const auto& [plain, encoded] : vectors) {
    SCOPED_TRACE(encoded);
    EXPECT_EQ(base64Encode(std::string_view(plain)), encoded);
    EXPECT_EQ(base64DecodeStrict(encoded), plain);
  }
}

TEST(Base64, StrictDecodingRefusesAnythingOutsideTheAlphabet) {
  // Includes padding before the end, as in "Zm=v", and two padded texts joined together.
  const char* bad[] = {"Zm9v\n", " Zm9v", "Zm 9v", "Zm9", "Zm9vY", "Z===", "Zg=a", "Zm=v",
                       "Zm9v-_==", "Zg==Zg==", "\xc3\xa9\xc3\xa9"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(base64DecodeStrict(text));
  }
}

}  // namespace
}  // namespace tarnwick
