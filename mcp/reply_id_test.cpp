#include "mcp/reply_id.h"

#include <gtest/gtest.h>

namespace tarnwick::mcp {
namespace {

TEST(ReplyId, OnlyTheTopLevelIntegerIdCounts) {
  struct Case {
    std::string line;
    std::optional<int64_t> id;
  };
  const Case cases[] = {
      {R"({"id":7,"ok":true,"result":{"pid":1}})", 7},
      // Found after other keys, and not inside them.
      {R"({"result":{"id":9,"items":[{"id":10}]},"ok":true,"id":3})", 3},
      {R"({"error":{"code":"x"},"id":-2})", -2},
      // The rest of the line is not needed once the id is read.
      {R"({"id":4,"ok":true,"result":{"bytesBase64":"AAAA)", 4},
      {R"({"id":"4","ok":true})", std::nullopt},
      {R"({"id":4.5,"ok":true})", std::nullopt},
      {R"({"id":null,"ok":false})", std::nullopt},
      {R"({"id":{"n":4}})", std::nullopt},
      {R"([{"id":4}])", std::nullopt},
      {R"({"ok":true,"result":{"id":4}})", std::nullopt},
      {R"({"ok":true,)", std::nullopt},
      {"not a reply", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(replyId(c.line), c.id) << c.line;
}

}  // namespace
}  // namespace tarnwick::mcp
