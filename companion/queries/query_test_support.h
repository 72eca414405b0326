#pragma once
// Test support: one request through the dispatcher on a simulated desktop.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "companion/core/dispatcher.h"
#include "companion/platform/sim/sim_desktop.h"
#include "companion/testing/captured_wire.h"

namespace tarnwick::testing {

// A desktop on a scene and the replies of the requests made on it.
class QueryDesk {
 public:
  explicit QueryDesk(const Json& scene) {
    std::string error;
    desktop_ = sim::SimDesktop::load(scene, ".", error);
    EXPECT_TRUE(desktop_) << error;
  }

  // The whole reply line of one request, parsed.
  Json reply(const std::string& method, const Json& params = nullptr) {
    Platform p = desktop_->platform();
    CapturedWire captured;
    dispatch(p, captured.wire, 1, method, params.is_null() ? nullptr : &params);
    std::vector<Json> replies = captured.replies();
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? Json() : replies[0];
  }

  // The "result" of a success reply.
  Json result(const std::string& method, const Json& params = nullptr) {
    Json r = reply(method, params);
    EXPECT_EQ(r["ok"], true) << r.dump();
    return r["result"];
  }

  sim::SimDesktop& desktop() { return *desktop_; }

  // The entries of the log of one type.
  std::vector<Json> logged(const std::string& type) const {
    std::vector<Json> out;
    for (const Json& e : desktop_->log()) {
      if (e["type"] == type) out.push_back(e);
    }
    return out;
  }

  uint64_t calls(const std::string& op) const {
    auto it = desktop_->calls().find(op);
    return it == desktop_->calls().end() ? 0 : it->second;
  }

 private:
  std::unique_ptr<sim::SimDesktop> desktop_;
};

}  // namespace tarnwick::testing
