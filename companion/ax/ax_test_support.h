#pragma once
// Scenes and a request helper shared by the accessibility tests.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "common/json.h"
#include "companion/core/dispatcher.h"
#include "companion/platform/sim/sim_desktop.h"
#include "companion/testing/captured_wire.h"

namespace tarnwick::axtest {

inline std::unique_ptr<sim::SimDesktop> load(const Json& scene) {
  std::string error;
  auto desktop = sim::SimDesktop::load(scene, ".", error);
  EXPECT_TRUE(desktop) << error;
  return desktop;
}

// The save dialog of tests/scenes/ax, as JSON so that tests can vary it.
inline Json dialogScene() {
  std::ifstream in(TARNWICK_AX_SCENE_DIR "/dialog.json");
  return Json::parse(in);
}

// A button that qualifies for a snapshot.
inline Json button(const std::string& title) {
  return {{"actions", {"AXPress"}},
          {"attributes",
           {{"AXRole", "AXButton"}, {"AXTitle", title}, {"AXPosition", {{"point", {0, 0}}}},
            {"AXSize", {{"size", {10, 10}}}}}}};
}

// A plain group holding children.
inline Json group(Json children) { return {{"attributes", {{"AXRole", "AXGroup"}}}, {"children", std::move(children)}}; }

// Process 812 frontmost, with one focused window "win" holding children.
inline Json windowScene(Json children) {
  Json window = {{"id", "win"}, {"attributes", {{"AXRole", "AXWindow"}}}, {"children", std::move(children)}};
  Json app = {{"pid", 812}, {"name", "Editor"},
              {"element", {{"attributes", {{"AXFocusedWindow", {{"ref", "win"}}}}}, {"windows", {window}}}}};
  return {{"frontmost", 812}, {"applications", {app}}};
}

// One request through the dispatcher; the whole reply line.
inline Json request(sim::SimDesktop& desktop, const std::string& method, const Json& params = nullptr) {
  testing::CapturedWire captured;
  Platform platform = desktop.platform();
  dispatch(platform, captured.wire, 1, method, params.is_null() ? nullptr : &params);
  std::vector<Json> replies = captured.replies();
  EXPECT_EQ(replies.size(), 1u);
  return replies.empty() ? Json() : replies.front();
}

// The "result" of a success reply.
inline Json call(sim::SimDesktop& desktop, const std::string& method, const Json& params = nullptr) {
  Json reply = request(desktop, method, params);
  EXPECT_EQ(reply["ok"], true) << reply.dump();
  return reply["result"];
}

}  // namespace tarnwick::axtest
