#pragma once
// Test support: one request through the dispatcher on a simulated desktop.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "companion/testing/sim_requests.h"

namespace tarnwick::testing {

// A desktop on a scene and the replies of the requests made on it.
class QueryDesk {
 public:
  explicit QueryDesk(const Json& scene) : desktop_(load(scene)) {}

  // The whole reply line of one request, parsed.
  Json reply(const std::string& method, const Json& params = nullptr) { return request(*desktop_, method, params); }

  // The "result" of a success reply.
  Json result(const std::string& method, const Json& params = nullptr) { return call(*desktop_, method, params); }

  sim::SimDesktop& desktop() { return *desktop_; }

  // The entries of the log of one type.
  std::vector<Json> logged(const std::string& type) const { return entries(desktop_->log(), type); }

  uint64_t calls(const std::string& op) const {
    auto it = desktop_->calls().find(op);
    return it == desktop_->calls().end() ? 0 : it->second;
  }

 private:
  std::unique_ptr<sim::SimDesktop> desktop_;
};

}  // namespace tarnwick::testing
