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
#include "companion/testing/sim_requests.h"

namespace tarnwick::desktoptest {

// A scene under tests/scenes, as JSON so that a test can vary it.
inline Json sceneFile(const std::string& relative) {
  std::ifstream in(std::string(TARNWICK_SOURCE_DIR) + "/tests/scenes/" + relative);
  return Json::parse(in);
}

// The scene the window tests share.
inline Json windowsScene() { return sceneFile("windows/windows.json"); }

using testing::call;
using testing::entries;
using testing::load;
using testing::request;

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
