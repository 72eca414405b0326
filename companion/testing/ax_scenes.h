#pragma once
// Scenes and a request helper shared by the accessibility tests.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "common/json.h"
#include "companion/testing/sim_requests.h"

namespace tarnwick::axtest {

using testing::call;
using testing::load;
using testing::request;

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

}  // namespace tarnwick::axtest
