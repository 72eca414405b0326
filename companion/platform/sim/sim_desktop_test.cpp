/*
 * Drives SimDesktop through small JSON scenes and compares what it answers, what it logs and how
 * far its virtual clock moves. A test loads its scene, takes element handles by following
 * attributes down from an application, then reads, writes or acts and looks again at the same
 * desktop. State lasts for a whole test, so the order of calls matters: log positions and times
 * count everything done before. Time comes from the simulated clock, so a delay of 700 ms is
 * checked by arithmetic and not by waiting.
 */
#include "companion/platform/sim/sim_desktop.h"

#include <fstream>

#include <gtest/gtest.h>

namespace tarnwick::sim {
namespace {

// A failed load is reported with the loader's message, but the null pointer is still returned and
// the caller dereferences it. ASSERT_TRUE cannot be used here because it needs a function that
// returns void.
std::unique_ptr<SimDesktop> loadScene(const char* text) {
  std::string error;
  auto desktop = SimDesktop::load(Json::parse(text), ".", error);
  EXPECT_TRUE(desktop) << error;
  return desktop;
}

// Tests address the window's children by position, so their order is fixed: 0 is the button, 1 the
// text field, 2 the slider, 3 the slow group, followed by three static texts from one "repeat".
// The flags 1179648 in the key reaction are 0x120000, the value that the key test posts. A new
// child belongs at the end, and the counts of 7 and 6 change with it.
const char* kDialogScene = R"({
  "process": {"pid": 50, "parentPid": 40},
  "frontmost": 812,
  "applications": [{
    "pid": 812, "name": "Editor", "bundleId": "org.example.editor",
    "element": {"attributes": {"AXFocusedWindow": {"ref": "win"}, "AXFocusedUIElement": {"ref": "field"}},
      "windows": [{"id": "win", "attributes": {"AXRole": "AXWindow", "AXTitle": "Doc"},
        "children": [
          {"id": "ok", "attributes": {"AXRole": "AXButton", "AXTitle": "OK",
            "AXPosition": {"point": [10, 20]}, "AXSize": {"size": [80, 24]}}, "actions": ["AXPress"]},
          {"id": "field", "attributes": {"AXRole": "AXTextField", "AXValue": "abc"},
           "settable": ["AXValue"], "writes": "upper"},
          {"id": "slider", "attributes": {"AXRole": "AXSlider", "AXValue": 0.5}, "errors": {"AXTitle": -25204}},
          {"id": "slow", "attributes": {"AXRole": "AXGroup"}, "delayMs": 700},
          {"repeat": 3, "attributes": {"AXRole": "AXStaticText"}}
        ]}]}
  }, {"pid": 900, "name": "Other"}],
  "reactions": [
    {"on": {"action": "AXPress", "element": "ok"}, "once": true,
     "do": [{"set": {"element": "win", "attribute": "AXTitle", "value": "Saved"}}, {"remove": "slider"}]},
    {"on": {"key": 5, "flags": 1179648}, "do": [{"frontmost": 900}]}
  ],
  "scheduled": [{"at": 1.0, "do": [{"focus": "ok"}]}]
})";

// Reads AXChildren afresh on each call, so an index refers to the tree as it is now: once the
// slider is removed, index 2 is the slow group. The read must succeed, since the optional value is
// dereferenced unchecked; an index past the end throws from at().
Element child(SimDesktop& d, const Element& parent, size_t index) {
  auto children = d.copyAttributeValue(parent, "AXChildren");
  return std::get<ElementList>(*children.value).at(index);
}

TEST(SimDesktop, ReadsTypedAttributesAndPerCallErrors) {
  auto d = loadScene(kDialogScene);
  Element app = d->createApplication(812);
  Element win = std::get<Element>(*d->copyAttributeValue(app, "AXFocusedWindow").value);
  EXPECT_EQ(std::get<std::string>(*d->copyAttributeValue(win, "AXTitle").value), "Doc");
  // Four children written out plus one description repeated three times make seven.
  EXPECT_EQ(std::get<ElementList>(*d->copyAttributeValue(win, "AXChildren").value).size(), 7u);
  Element ok = child(*d, win, 0);
  EXPECT_EQ(std::get<Point>(*d->copyAttributeValue(ok, "AXPosition").value), (Point{10, 20}));
  EXPECT_EQ(std::get<Size>(*d->copyAttributeValue(ok, "AXSize").value), (Size{80, 24}));
  // An attribute that the element does not have gives its own error, unlike the error the scene
  // plants on the slider's AXTitle below, which leaves the slider's other attributes readable.
  EXPECT_EQ(d->copyAttributeValue(ok, "AXValue").error, kAXErrorAttributeUnsupported);
  Element slider = child(*d, win, 2);
  EXPECT_EQ(std::get<AxNumber>(*d->copyAttributeValue(slider, "AXValue").value).value, 0.5);
  EXPECT_EQ(d->copyAttributeValue(slider, "AXTitle").error, kAXErrorCannotComplete);
  // The focused element was given as a reference by id, and must resolve to the same element that
  // the window lists as its child, not to a copy.
  EXPECT_TRUE(sameElement(std::get<Element>(*d->copyAttributeValue(app, "AXFocusedUIElement").value), child(*d, win, 1)));
  EXPECT_FALSE(sameElement(ok, slider));
  // Creating an application element for a pid that the scene lacks still succeeds; the error
  // appears at the first read.
  EXPECT_EQ(d->copyAttributeValue(d->createApplication(12345), "AXRole").error, kAXErrorInvalidUIElement);
}

TEST(SimDesktop, SlowElementsCostVirtualTimeAndTimeOut) {
  auto d = loadScene(kDialogScene);
  Element win = std::get<Element>(*d->copyAttributeValue(d->createApplication(812), "AXFocusedWindow").value);
  Element slow = child(*d, win, 3);
  // Times are taken relative to this point. The first read costs the full 700 ms, 700000
  // microseconds. The second is cut off by its 0.4 s timeout and costs just 400000, which gives
  // 1100000 in total.
  int64_t before = d->nowMicros();
  EXPECT_EQ(d->copyAttributeValue(slow, "AXRole").error, kAXErrorSuccess);  // default timeout is long
  EXPECT_EQ(d->nowMicros() - before, 700000);
  d->setMessagingTimeout(slow, 0.4f);
  EXPECT_EQ(d->copyAttributeValue(slow, "AXRole").error, kAXErrorCannotComplete);
  // The timeout is a float and 0.4 has no exact binary form, so the sum may be off by a
  // microsecond.
  EXPECT_NEAR(static_cast<double>(d->nowMicros() - before), 1100000, 1);
}

TEST(SimDesktop, WritesFollowTheFieldsBehaviourAndActionsReact) {
  auto d = loadScene(kDialogScene);
  Element win = std::get<Element>(*d->copyAttributeValue(d->createApplication(812), "AXFocusedWindow").value);
  Element field = child(*d, win, 1);
  Element ok = child(*d, win, 0);
  Element slider = child(*d, win, 2);
  // The field upper-cases what is written to it, so "hello" reads back as "HELLO", while the log
  // keeps the text as it was sent.
  EXPECT_EQ(*d->isAttributeSettable(field, "AXValue").value, true);
  EXPECT_EQ(d->setAttributeValue(field, "AXValue", std::string("hello")), kAXErrorSuccess);
  EXPECT_EQ(std::get<std::string>(*d->copyAttributeValue(field, "AXValue").value), "HELLO");
  EXPECT_EQ(d->setAttributeValue(ok, "AXValue", std::string("x")), kAXErrorAttributeUnsupported);
  EXPECT_EQ(d->performAction(slider, "AXPress"), kAXErrorActionUnsupported);

  // The press sets off the first reaction, which renames the window and removes the slider. The
  // handle taken earlier then reports an invalid element, and the window is down to six children.
  EXPECT_EQ(d->performAction(ok, "AXPress"), kAXErrorSuccess);
  EXPECT_EQ(std::get<std::string>(*d->copyAttributeValue(win, "AXTitle").value), "Saved");
  EXPECT_EQ(d->copyAttributeValue(slider, "AXRole").error, kAXErrorInvalidUIElement);
  EXPECT_EQ(std::get<ElementList>(*d->copyAttributeValue(win, "AXChildren").value).size(), 6u);

  std::vector<std::string> types;
  for (const Json& e : d->log()) types.push_back(e["type"]);
  // Refused calls are logged too: the second "set" and the first "action" are the ones that failed
  // above. Reads leave no entry.
  EXPECT_EQ(types, (std::vector<std::string>{"set", "set", "action", "action", "reaction"}));
  EXPECT_EQ(d->log()[0]["value"], "hello");
}

TEST(SimDesktop, KeyChordsAndScheduledStepsChangeTheDesktop) {
  auto d = loadScene(kDialogScene);
  auto source = d->createSource(kCGEventSourceStateHIDSystemState);
  ASSERT_TRUE(source);
  // The event is created without flags, so they are set by hand; the reaction asks for both key 5
  // and these flags.
  Event down = *d->createKeyboardEvent(*source, 5, true);
  down.flags = 0x120000;
  d->post(kCGHIDEventTap, down);
  // Nothing runs between the post and this check: the reaction has taken effect by the time post
  // returns.
  EXPECT_EQ(d->frontmostApplication()->processIdentifier, 900);
  const Json& posted = d->log()[0];
  EXPECT_EQ(posted["type"], "event");
  EXPECT_EQ(posted["event"]["keyCode"], 5);
  EXPECT_EQ(posted["event"]["flags"], 0x120000);

  d->sleepMicros(8000);
  // The sleep brings the clock to 8000 microseconds and the run loop adds 1000000, which passes
  // the step scheduled at 1.0 s and moves the focus to the button.
  d->runLoop(1.0);
  EXPECT_EQ(d->nowMicros(), 1008000);
  Element app = d->createApplication(812);
  auto focused = std::get<Element>(*d->copyAttributeValue(app, "AXFocusedUIElement").value);
  EXPECT_EQ(std::get<std::string>(*d->copyAttributeValue(focused, "AXTitle").value), "OK");
  // Reaction indexes count from zero, so 1 is the second. An entry carries the time at which its
  // call began: the sleep is stamped 0 and the run loop 8000.
  EXPECT_EQ(d->log()[1], (Json{{"type", "reaction"}, {"index", 1}, {"t", 0}}));
  EXPECT_EQ(d->log()[2], (Json{{"type", "sleep"}, {"us", 8000}, {"t", 0}}));
  EXPECT_EQ(d->log()[3], (Json{{"type", "run-loop"}, {"seconds", 1.0}, {"t", 8000}}));
  EXPECT_EQ(d->log()[4]["type"], "scheduled");
}

TEST(SimDesktop, WindowListPasteboardAndInputSources) {
  auto d = loadScene(R"({
    "windows": [{"kCGWindowNumber": 1, "onScreen": false}, {"kCGWindowNumber": 2}, "junk"],
    "pasteboard": [[{"type": "public.png", "data": "PNG"}, {"type": "public.utf8-plain-text"}]],
    "inputSources": {"current": "com.apple.keylayout.German", "sources": [
      {"id": "com.apple.keylayout.German", "asciiCapable": true},
      {"id": "com.apple.keylayout.US", "enabled": false}]}
  })");
  // 17 combines on-screen only (1) with no desktop elements (16), so window 1 drops out while
  // window 2 and the malformed "junk" entry stay. 16 alone keeps all three, and 8 picks out window
  // 1 although it is off screen.
  EXPECT_EQ(d->copyWindowInfo(17, 0)->size(), 2u);
  EXPECT_EQ(d->copyWindowInfo(16, 0)->size(), 3u);
  EXPECT_EQ((*d->copyWindowInfo(8, 1))[0]["kCGWindowNumber"], 1);

  EXPECT_EQ(d->itemCount(), 1u);
  EXPECT_EQ(d->itemTypes(0), (std::vector<std::string>{"public.png", "public.utf8-plain-text"}));
  EXPECT_EQ(d->itemData(0, "public.png"), "PNG");
  // A type may be listed without data; asking for its data then yields nothing.
  EXPECT_FALSE(d->itemData(0, "public.utf8-plain-text"));

  // A disabled source is found only when all installed ones are asked for, and it cannot be
  // selected until it has been enabled.
  EXPECT_EQ(d->createInputSourceList("com.apple.keylayout.US", false)->size(), 0u);
  auto all = *d->createInputSourceList("com.apple.keylayout.US", true);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_NE(d->selectInputSource(all[0]), 0);
  d->enableInputSource(all[0]);
  EXPECT_EQ(d->selectInputSource(all[0]), 0);
  EXPECT_EQ(d->inputSourceId(*d->copyCurrentKeyboardInputSource()), "com.apple.keylayout.US");
}

TEST(SimDesktop, CapturesTheScenesPixels) {
  auto d = loadScene(R"({
    "displays": [{"id": 7, "width": 4, "height": 2, "pixels": {"fill": [1, 2, 3, 255]}}],
    "shareableWindows": [{"windowId": 9, "frame": [0, 0, 3, 2], "pointPixelScale": 2}]
  })");
  std::optional<ShareableContent> content;
  // The test reads the result straight after the call, so it relies on the callback having run by
  // then.
  d->getShareableContent(false, true, [&](auto c, auto) { content = c; });
  ASSERT_TRUE(content);
  ASSERT_EQ(content->displays.size(), 1u);
  std::optional<Image> image;
  d->captureImage(d->filterForDisplay(content->displays[0]), {4, 2, true}, [&](auto i, auto) { image = i; });
  ASSERT_TRUE(image);
  // 4 x 2 pixels of four bytes are 32 bytes; byte 4 is the red value of the second pixel.
  EXPECT_EQ(image->rgba.size(), 32u);
  EXPECT_EQ(image->rgba[4], 1);
  EXPECT_EQ(d->filterForWindow(content->windows[0]).pointPixelScale, 2.0f);
}

TEST(SimDesktop, LoadsTheDocumentedExampleScene) {
  // Loads the example from the source tree, so an edit to that document that changes its element
  // order or timing shows up here.
  std::ifstream in(std::string(TARNWICK_SOURCE_DIR) + "/docs/examples/save-dialog.json");
  std::string error;
  auto d = SimDesktop::load(Json::parse(in), TARNWICK_SOURCE_DIR "/docs/examples", error);
  ASSERT_TRUE(d) << error;
  EXPECT_EQ(d->frontmostApplication()->bundleIdentifier, "org.example.Editor");
  Element app = d->createApplication(812);
  Element doc = std::get<Element>(*d->copyAttributeValue(app, "AXFocusedWindow").value);
  // Save is found by position, as the second child of the window.
  Element save = std::get<ElementList>(*d->copyAttributeValue(doc, "AXChildren").value)[1];
  EXPECT_EQ(d->performAction(save, "AXPress"), kAXErrorSuccess);
  EXPECT_EQ(std::get<std::string>(*d->copyAttributeValue(doc, "AXTitle").value), "Report");
  // The title changes with the press itself, whereas the switch to pid 900 is checked only after
  // 2.5 simulated seconds.
  d->runLoop(2.5);
  EXPECT_EQ(d->frontmostApplication()->processIdentifier, 900);
}

TEST(SimDesktop, RefusesScenesThatNameUnknownElements) {
  std::string error;
  // Three ways to fail: a reference to an id that no element has, a value of the wrong JSON type,
  // and a picture file that cannot be read.
  EXPECT_FALSE(SimDesktop::load(Json::parse(R"({"applications": [{"pid": 1,
    "element": {"attributes": {"AXFocusedWindow": {"ref": "nowhere"}}}}]})"), ".", error));
  EXPECT_EQ(error, "unknown element id: nowhere");
  EXPECT_FALSE(SimDesktop::load(Json::parse(R"({"applications": 5})"), ".", error));
  EXPECT_FALSE(SimDesktop::load(Json::parse(R"({"displays": [{"pixels": {"png": "missing.png"}}]})"), ".", error));
}

}  // namespace
}  // namespace tarnwick::sim
