#include "companion/platform/wayland/outputs.h"

#include <gtest/gtest.h>

#include "companion/platform/wayland/capture.h"

namespace tarnwick::wayland {
namespace {

Output outputAt(Point position, Size mode, int32_t scale, int32_t transform = 0, std::optional<Rect> logical = {}) {
  Output o;
  o.position = position;
  o.mode = mode;
  o.scale = scale;
  o.transform = transform;
  o.logical = logical;
  o.frame = logicalFrameOf(o);
  return o;
}

TEST(WaylandOutputs, PlaceInPointsComesFromXdgOutputElseFromModeScaleAndTransform) {
  struct Case {
    const char* what;
    Output output;
    Rect frame;
    double pixelsPerPoint;
  } cases[] = {
      {"scale 1", outputAt({0, 0}, {1920, 1080}, 1), {{0, 0}, {1920, 1080}}, 1},
      {"scale 2", outputAt({1920, 0}, {2560, 1600}, 2), {{1920, 0}, {1280, 800}}, 2},
      {"turned a quarter", outputAt({-768, -400}, {1024, 768}, 1, WL_OUTPUT_TRANSFORM_90), {{-768, -400}, {768, 1024}},
       1},
      {"150 % from xdg-output", outputAt({0, 0}, {3000, 2000}, 2, 0, Rect{{0, 0}, {2000, 1333}}),
       {{0, 0}, {2000, 1333}}, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.output.frame, c.frame);
    EXPECT_DOUBLE_EQ(pixelsPerPoint(c.output), c.pixelsPerPoint);
  }
}

// The layout the issue measured: the first output, a scale-2 one beside
// it, and one up and to the left.
std::vector<Output> threeOutputs() {
  return {outputAt({1920, 0}, {2560, 1600}, 2), outputAt({-1024, -400}, {1024, 768}, 1),
          outputAt({0, 0}, {1920, 1080}, 1)};
}

TEST(WaylandOutputs, LayoutSpansEveryOutputAndTheFirstIsAtTheOrigin) {
  std::vector<Output> outputs = threeOutputs();
  EXPECT_EQ(layoutBounds(outputs), (Rect{{-1024, -400}, {4224, 1480}}));
  EXPECT_EQ(firstOutput(outputs), &outputs[2]);
  // None at the origin: the one holding it, else the first offered.
  std::vector<Output> shifted = {outputAt({500, 0}, {800, 600}, 1), outputAt({-100, -100}, {800, 600}, 1)};
  EXPECT_EQ(firstOutput(shifted), &shifted[1]);
  std::vector<Output> apart = {outputAt({500, 0}, {800, 600}, 1), outputAt({1300, 0}, {800, 600}, 1)};
  EXPECT_EQ(firstOutput(apart), &apart[0]);
  EXPECT_EQ(firstOutput({}), nullptr);
  EXPECT_EQ(layoutBounds({}), (Rect{{0, 0}, {1, 1}}));
}

TEST(WaylandOutputs, WindowPartsAreLargestFirstAndTheWindowTakesTheLargestScale) {
  std::vector<Output> outputs = threeOutputs();
  // Mostly on the first output, a little on the scale-2 one.
  std::vector<OutputPart> spanning = partsOn(outputs, Rect{{1720, 100}, {300, 200}});
  ASSERT_EQ(spanning.size(), 2u);
  EXPECT_EQ(spanning[0].output, &outputs[2]);
  EXPECT_EQ(spanning[0].area, (Rect{{1720, 100}, {200, 200}}));
  EXPECT_EQ(spanning[1].area, (Rect{{1920, 100}, {100, 200}}));
  EXPECT_EQ(windowScale(spanning), 2);
  // Wholly on the output at negative coordinates.
  std::vector<OutputPart> left = partsOn(outputs, Rect{{-1000, -380}, {400, 300}});
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].output, &outputs[1]);
  EXPECT_EQ(windowScale(left), 1);
  // Between outputs: on none.
  EXPECT_TRUE(partsOn(outputs, Rect{{100, 1200}, {50, 50}}).empty());
}

}  // namespace
}  // namespace tarnwick::wayland
