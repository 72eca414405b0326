#include "companion/core/dispatcher.h"

#include <gtest/gtest.h>

#include "companion/platform/headless/headless_desktop.h"
#include "companion/testing/captured_wire.h"

namespace tarnwick {
namespace {

struct DispatcherTest : ::testing::Test {
  HeadlessDesktop desktop;
  Platform platform = desktop.platform();
  testing::CapturedWire captured;
  // The dispatcher's own rows only: what it answers without any family.
  const MethodTable table{infoRows(), {}};

  Json replyTo(const std::string& method, const Json* params = nullptr) {
    dispatch(table, platform, captured.wire, 1, method, params);
    auto replies = captured.replies();
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? Json() : replies.back();
  }
};

TEST_F(DispatcherTest, InfoReportsVersionPlatformAndCapabilities) {
  Json params = {{"ignored", true}};
  Json reply = replyTo("info", &params);
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["id"], 1);
  const Json& result = reply["result"];
  EXPECT_EQ(result["version"], "0.1.0");
  EXPECT_EQ(result["platform"], "linux");
  // Arrays compare element by element, so order counts as well as content.
  Json want = {"permissions", "applications", "windows", "capture", "click", "type-text", "press-key",
               "scroll", "focus-app", "focus-window", "click-count", "press-key-modifiers", "frontmost-app",
               "type-text-keycodes", "input-source", "capture-window", "input-activity", "ax-elements",
               "ax-focused", "window-ops", "ax-find", "drag", "menu-path", "file-dialog", "paste-text"};
  EXPECT_EQ(result["capabilities"], want);
}

TEST_F(DispatcherTest, UnknownNamesGetUnknownMethod) {
  for (const char* name : {"Info", "", "info ", "nope"}) {
    SCOPED_TRACE(name);
    testing::CapturedWire fresh;
    dispatch(table, platform, fresh.wire, 9, name, nullptr);
    auto replies = fresh.replies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], (Json{{"id", 9}, {"ok", false},
                                {"error", {{"code", "unknown-method"},
                                           {"message", std::string("method not supported: ") + name}}}}));
  }
}

TEST_F(DispatcherTest, ReplyThatCannotBeSerialisedBecomesTheFallbackLine) {
  // The byte 0xFF occurs in no valid UTF-8, so writeOK gets no text for it and sends the fixed
  // line, in which id 3 does not appear.
  Json bad("\xff");
  captured.wire.writeOK(3, &bad);
  EXPECT_EQ(captured.out.contents(), std::string(kEncodingFallbackLine));
}

}  // namespace
}  // namespace tarnwick
