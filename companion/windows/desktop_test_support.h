#pragma once
// Scenes and requests for the in-process tests of windows/ and menus/: a
// scene file loaded on the simulated desktop, requests through the
// dispatcher, and filters over the desktop's log.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/json.h"
#include "companion/core/dispatcher.h"
#include "companion/platform/sim/sim_desktop.h"
#include "companion/testing/captured_wire.h"

namespace tarnwick::desktoptest {

// A scene under tests/scenes, as JSON so that a test can vary it.
inline Json sceneFile(const std::string& relative) {
  std::ifstream in(std::string(TARNWICK_SOURCE_DIR) + "/tests/scenes/" + relative);
  return Json::parse(in);
}

// The scene the window tests share.
inline Json windowsScene() { return sceneFile("windows/windows.json"); }

inline std::unique_ptr<sim::SimDesktop> load(const Json& scene) {
  std::string error;
  auto desktop = sim::SimDesktop::load(scene, ".", error);
  EXPECT_TRUE(desktop) << error;
  return desktop;
}

// One request through the dispatcher; the whole reply.
inline Json request(sim::SimDesktop& desktop, const std::string& method, const Json& params = nullptr) {
  testing::CapturedWire captured;
  Platform platform = desktop.platform();
  dispatch(platform, captured.wire, 1, method, params.is_null() ? nullptr : &params);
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

// Posted keyboard events as "down:code:flags" / "up:code:flags", in order.
inline std::vector<std::string> keyEvents(const std::vector<Json>& log) {
  std::vector<std::string> out;
  for (const Json& e : entries(log, "event")) {
    const Json& ev = e["event"];
    int type = ev["type"].get<int>();
    if (type != 10 && type != 11) continue;
    out.push_back(std::string(type == 10 ? "down:" : "up:") + std::to_string(ev["keyCode"].get<int>()) + ":" +
                  std::to_string(ev["flags"].get<uint64_t>()));
  }
  return out;
}

}  // namespace tarnwick::desktoptest
