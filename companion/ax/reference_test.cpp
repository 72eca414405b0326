/*
 * Checks that references are written in their fixed form and that the reader accepts and rejects
 * the right texts. The table pairs each text with the pid and path it must give; for rejected
 * texts these two are fillers that are not compared. The upper limit of the pid is tested on both
 * sides: 2147483647 fits 32 bits and 2147483648 does not.
 */
#include "companion/ax/reference.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(ElementReference, WritesPidSignatureAndPath) {
  EXPECT_EQ(axReference(812, "0a1b2c3d", {0, 3, 1}), "ax1:812:0a1b2c3d:0.3.1");
  // A path of one index has no dot at all.
  EXPECT_EQ(axReference(7, "0a1b2c3d", {12}), "ax1:7:0a1b2c3d:12");
}

TEST(ElementReference, ReadsOnlyWellFormedText) {
  struct Case { const char* text; bool wellFormed; int32_t pid; std::vector<int64_t> path; };
  const Case cases[] = {
      {"ax1:812:0a1b2c3d:0.3.1", true, 812, {0, 3, 1}},
      {"ax1:+812:0a1b2c3d:0", true, 812, {0}},
      {"ax1:-5:0a1b2c3d:0", true, -5, {0}},
      {"ax1:812:ZZZZZZZZ:0", true, 812, {0}},           // content of the signature is not examined
      {"ax1:812:0a1b2c3d:0..1.", true, 812, {0, 1}},     // empty pieces are dropped
      {"ax1:812:0a1b2c3d:0.-1", true, 812, {0, -1}},     // negative indices are left to resolution
      {"ax1:812:0a1b2c3d:+2", true, 812, {2}},
      {"ax1:2147483647:0a1b2c3d:0", true, 2147483647, {0}},
      {"ax1:812:\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9:0", true, 812, {0}},  // 8 characters
      {"ax1:812:0a1b2c3d", false, 0, {}},
      {"ax1:812:0a1b2c3d:0:1", false, 0, {}},
      {"ax2:812:0a1b2c3d:0", false, 0, {}},
      {"AX1:812:0a1b2c3d:0", false, 0, {}},
      {"ax1::0a1b2c3d:0", false, 0, {}},
      {"ax1:81x:0a1b2c3d:0", false, 0, {}},
      {"ax1:+:0a1b2c3d:0", false, 0, {}},
      {"ax1:+-8:0a1b2c3d:0", false, 0, {}},
      {"ax1: 812:0a1b2c3d:0", false, 0, {}},
      {"ax1:2147483648:0a1b2c3d:0", false, 0, {}},            // beyond 32 bits
      {"ax1:812:0a1b2c3:0", false, 0, {}},
      {"ax1:812:0a1b2c3d9:0", false, 0, {}},
      {"ax1:812:0a1b2c3d:", false, 0, {}},
      {"ax1:812:0a1b2c3d:...", false, 0, {}},
      {"ax1:812:0a1b2c3d:0.x", false, 0, {}},
      {"ax1:812:0a1b2c3d:0.9223372036854775808", false, 0, {}},// beyond 64 bits
      {"", false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<ElementReference> ref = parseElementReference(c.text);
    // An ASSERT, so the first wrong verdict ends the test, and the checks below are reached only
    // when verdict and table agree.
    ASSERT_EQ(ref.has_value(), c.wellFormed);
    if (!ref) continue;
    // Only pid and path are compared; the signature stays outside this table.
    EXPECT_EQ(ref->pid, c.pid);
    EXPECT_EQ(ref->path, c.path);
  }
}

}  // namespace
}  // namespace tarnwick
