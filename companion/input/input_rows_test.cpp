// The input methods through the dispatcher: how their parameters are read
// and what the replies carry.

#include <gtest/gtest.h>

#include "companion/core/dispatcher.h"
#include "companion/method_table.h"
#include "companion/testing/captured_wire.h"
#include "companion/testing/input_trace.h"

namespace tarnwick {
namespace {

using testing::load;
using testing::trace;
using Lines = std::vector<std::string>;

// One request on a fresh desktop: the reply and the events it posted.
struct Outcome {
  Json reply;
  Lines events;
};

Outcome call(const std::string& method, const Json& params, const Json& scene = Json::object()) {
  auto d = load(scene);
  Platform p = d->platform();
  testing::CapturedWire captured;
  dispatch(companionMethodTable(), p, captured.wire, 7, method, params.is_null() ? nullptr : &params);
  std::vector<Json> replies = captured.replies();
  EXPECT_EQ(replies.size(), 1u);
  return {replies.empty() ? Json() : replies[0], trace(*d)};
}

const Json kUnknownKey = {{"id", 7}, {"ok", false},
                          {"error", {{"code", "unknown-key"}, {"message", "key not recognised and no keyCode supplied"}}}};

TEST(PressKeyMethod, ReadsKeyKeyCodeAndModifiers) {
  // The number in the modifier list discards the whole list, "cmd" included, so the flags are 0x0.
  // The name "Tab" matches without regard to case.
  Outcome ignored = call("press-key", {{"key", "Tab"}, {"modifiers", {"cmd", 1}}});
  EXPECT_EQ(ignored.reply, Json({{"id", 7}, {"ok", true}, {"result", {{"ok", true}}}}));
  EXPECT_EQ(ignored.events, (Lines{"down 48 0x0", "sleep 8000", "up 48 0x0"}));
  // 0.0 is a whole number and reads as key code 0, which counts as supplied.
  EXPECT_EQ(call("press-key", {{"keyCode", 0.0}, {"modifiers", {"ctrl"}}}).events,
            (Lines{"down 0 0x40000", "sleep 8000", "up 0 0x40000"}));
  // These cover absent parameters, a single character instead of a key name, codes outside 16
  // bits, an unknown modifier beside a valid key, and a fractional code. All of them must fail
  // before anything is posted.
  const Json failing[] = {nullptr, Json::object(), {{"key", "a"}}, {{"keyCode", 70000}}, {{"keyCode", -1}},
                          {{"key", "tab"}, {"modifiers", {"hyper"}}}, {{"keyCode", 2.5}}};
  for (const Json& params : failing) {
    SCOPED_TRACE(params.dump());
    Outcome o = call("press-key", params);
    EXPECT_EQ(o.reply, kUnknownKey);
    EXPECT_TRUE(o.events.empty());
  }
  // A missing event source gives the same error as an unknown key.
  EXPECT_EQ(call("press-key", {{"key", "tab"}}, {{"eventSource", false}}).reply, kUnknownKey);
}

TEST(TypeTextMethod, ReportsTypedCountInASuccessReply) {
  Outcome none = call("type-text", nullptr);
  EXPECT_EQ(none.reply["result"], Json({{"ok", true}, {"typed", 0}}));
  EXPECT_TRUE(none.events.empty());
  // The delay given as a string is ignored, so the last wait is the default 30 ms, logged as 30000
  // microseconds.
  Outcome typed = call("type-text", {{"text", "a"}, {"interCharDelayMs", "5"}});
  EXPECT_EQ(typed.reply["result"], Json({{"ok", true}, {"typed", 1}}));
  EXPECT_EQ(typed.events.back(), "sleep 30000");
  // Two event creations are enough for the down and up of "a". The pair for "b" then fails, which
  // leaves typed at 1 inside a success reply.
  Outcome failed = call("type-text", {{"text", "ab"}}, {{"eventCreationsBeforeFailure", 2}});
  EXPECT_EQ(failed.reply, Json({{"id", 7}, {"ok", true}, {"result", {{"ok", false}, {"typed", 1}}}}));
}

TEST(ClickMethod, TakesDefaultsForMissingOrMistypedValues) {
  // A string "10" for x reads as 0, a numeric button as left and a click count of 1.5 as 1. In the
  // last case "Right" is accepted despite its capital, and the double click posts a full pair with
  // click state 1, then one with state 2.
  const std::pair<Json, Lines> cases[] = {
      {nullptr, {"mouse 1 0,0 b0 c1", "mouse 2 0,0 b0 c1"}},
      {{{"x", "10"}, {"y", 3.25}}, {"mouse 1 0,3.25 b0 c1", "mouse 2 0,3.25 b0 c1"}},
      {{{"x", 10.0}, {"button", 7}, {"clickCount", 1.5}}, {"mouse 1 10,0 b0 c1", "mouse 2 10,0 b0 c1"}},
      {{{"x", 10}, {"button", "Right"}, {"clickCount", 2}},
       {"mouse 3 10,0 b1 c1", "mouse 4 10,0 b1 c1", "mouse 3 10,0 b1 c2", "mouse 4 10,0 b1 c2"}},
  };
  for (const auto& [params, events] : cases) {
    SCOPED_TRACE(params.dump());
    Outcome o = call("click", params);
    EXPECT_EQ(o.reply["result"], Json({{"ok", true}}));
    EXPECT_EQ(o.events, events);
  }
  EXPECT_EQ(call("click", nullptr, {{"eventSource", false}}).reply["result"], Json({{"ok", false}}));
}

TEST(ScrollMethod, ReadsIntegerDeltasOnly) {
  // The last two numbers of a line are the vertical delta, then the horizontal one. With deltaX 3
  // and deltaY 2.5, the fraction is dropped to 0 and the line ends in "0 3", while -4.0 is whole
  // and is kept.
  const std::pair<Json, Lines> cases[] = {
      {nullptr, {"scroll 0,0 u0 w2 0 0"}},
      {{{"x", 1.5}, {"y", 2}, {"deltaX", 3}, {"deltaY", 2.5}}, {"scroll 1.5,2 u0 w2 0 3"}},
      {{{"deltaX", -4.0}, {"deltaY", 9}}, {"scroll 0,0 u0 w2 9 -4"}},
  };
  for (const auto& [params, events] : cases) {
    SCOPED_TRACE(params.dump());
    Outcome o = call("scroll", params);
    EXPECT_EQ(o.reply["result"], Json({{"ok", true}}));
    EXPECT_EQ(o.events, events);
  }
  // 4294967296 is 2^32, too large for 32 bits. The scroll must be refused without an event, not
  // cut down to a delta of 0.
  Outcome huge = call("scroll", {{"deltaY", 4294967296LL}});
  EXPECT_EQ(huge.reply, Json({{"id", 7}, {"ok", true}, {"result", {{"ok", false}}}}));
  EXPECT_TRUE(huge.events.empty());
}

TEST(DragMethod, AnswersInASuccessReplyWithOrWithoutParams) {
  EXPECT_EQ(call("drag", nullptr).reply, Json({{"id", 7}, {"ok", true}, {"result", {{"ok", false}}}}));
  Outcome o = call("drag", {{"fromX", 0}, {"fromY", 0}, {"toX", 9}, {"toY", 9}, {"durationMs", 150}});
  EXPECT_EQ(o.reply["result"], Json({{"ok", true}}));
  // The log holds waits as well as events: 2 + 18 + 2 = 22 entries for this drag.
  EXPECT_EQ(o.events.size(), 2u + 9 * 2 + 2);
}

}  // namespace
}  // namespace tarnwick
