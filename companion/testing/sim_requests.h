#pragma once
// Requests through the dispatcher on a simulated desktop, for in-process
// tests of the method families.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/json.h"
#include "companion/core/dispatcher.h"
#include "companion/method_table.h"
#include "companion/platform/sim/sim_desktop.h"
#include "companion/testing/captured_wire.h"

namespace tarnwick::testing {

// A simulated desktop on a scene; the test fails when the scene does not load.
inline std::unique_ptr<sim::SimDesktop> load(const Json& scene = Json::object()) {
  std::string error;
  auto desktop = sim::SimDesktop::load(scene, ".", error);
  EXPECT_TRUE(desktop) << error;
  return desktop;
}

// One request through the dispatcher; the whole reply.
inline Json request(sim::SimDesktop& desktop, const std::string& method, const Json& params = nullptr) {
  CapturedWire captured;
  Platform platform = desktop.platform();
  dispatch(companionMethodTable(), platform, captured.wire, 1, method, params.is_null() ? nullptr : &params);
  std::vector<Json> replies = captured.replies();
  EXPECT_EQ(replies.size(), 1u);
  return replies.empty() ? Json() : replies.front();
}

// The "result" of a request that must get a success reply.
inline Json call(sim::SimDesktop& desktop, const std::string& method, const Json& params = nullptr) {
  Json reply = request(desktop, method, params);
  EXPECT_EQ(reply["ok"], true) << reply.dump();
  return reply["result"];
}

// The log entries of one type.
inline std::vector<Json> entries(const std::vector<Json>& log, const std::string& type) {
  std::vector<Json> out;
  for (const Json& e : log) {
    if (e["type"] == type) out.push_back(e);
  }
  return out;
}

}  // namespace tarnwick::testing
