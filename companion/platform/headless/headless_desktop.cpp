#include "companion/platform/headless/headless_desktop.h"

#include <cmath>

namespace tarnwick {
namespace {

// An element of a desktop that cannot be reached.
class UnreachableElement : public ElementObject {
 public:
  bool denotesSameAs(const ElementObject& other) const override { return this == &other; }
};

constexpr const char* kNoScreen = "no display is reachable";

}  // namespace

Platform HeadlessDesktop::platform() {
  return Platform{*this, *this, *this, *this, *this, *this, *this, clock_, process_};
}

bool HeadlessDesktop::isProcessTrusted(bool) { return false; }
Element HeadlessDesktop::createApplication(int32_t) { return std::make_shared<UnreachableElement>(); }
Element HeadlessDesktop::createSystemWide() { return std::make_shared<UnreachableElement>(); }
void HeadlessDesktop::setMessagingTimeout(const Element& element, float seconds) {
  if (element) element->messagingTimeout = seconds;
}
AxResult<AxValue> HeadlessDesktop::copyAttributeValue(const Element&, const std::string&) {
  return {kAXErrorAPIDisabled, std::nullopt};
}
AxError HeadlessDesktop::setAttributeValue(const Element&, const std::string&, const AxValue&) {
  return kAXErrorAPIDisabled;
}
AxResult<bool> HeadlessDesktop::isAttributeSettable(const Element&, const std::string&) {
  return {kAXErrorAPIDisabled, std::nullopt};
}
AxError HeadlessDesktop::performAction(const Element&, const std::string&) { return kAXErrorAPIDisabled; }
AxResult<std::vector<std::string>> HeadlessDesktop::copyActionNames(const Element&) {
  return {kAXErrorAPIDisabled, std::nullopt};
}
AxResult<Element> HeadlessDesktop::copyElementAtPosition(const Element&, float, float) {
  return {kAXErrorAPIDisabled, std::nullopt};
}
AxResult<int32_t> HeadlessDesktop::getPid(const Element&) { return {kAXErrorAPIDisabled, std::nullopt}; }

std::shared_ptr<EventSource> HeadlessDesktop::createSource(int) { return nullptr; }
std::optional<Event> HeadlessDesktop::createKeyboardEvent(const EventSource&, uint16_t, bool) { return std::nullopt; }
std::optional<Event> HeadlessDesktop::createMouseEvent(const EventSource&, int, Point, int) { return std::nullopt; }
std::optional<Event> HeadlessDesktop::createScrollWheelEvent(const EventSource&, int, int, int32_t, int32_t) {
  return std::nullopt;
}
void HeadlessDesktop::post(int, const Event&) {}
double HeadlessDesktop::secondsSinceLastEventType(int, int) { return std::nan(""); }

std::optional<Json> HeadlessDesktop::copyWindowInfo(uint32_t, uint32_t) { return Json::array(); }

std::vector<RunningApplication> HeadlessDesktop::runningApplications() { return {}; }
std::optional<RunningApplication> HeadlessDesktop::frontmostApplication() { return std::nullopt; }
std::optional<RunningApplication> HeadlessDesktop::runningApplicationWithProcessIdentifier(int32_t) {
  return std::nullopt;
}
std::vector<RunningApplication> HeadlessDesktop::runningApplicationsWithBundleIdentifier(const std::string&) {
  return {};
}
bool HeadlessDesktop::activate(int32_t, unsigned) { return false; }
std::optional<Json> HeadlessDesktop::bundleInfoDictionary(const std::string&) { return std::nullopt; }

std::optional<size_t> HeadlessDesktop::itemCount() { return std::nullopt; }
std::vector<std::string> HeadlessDesktop::itemTypes(size_t) { return {}; }
std::optional<std::string> HeadlessDesktop::itemData(size_t, const std::string&) { return std::nullopt; }
void HeadlessDesktop::clearContents() {}
bool HeadlessDesktop::setString(const std::string&) { return false; }
bool HeadlessDesktop::writeObjects(const std::vector<PasteboardItem>&) { return false; }

std::optional<InputSource> HeadlessDesktop::copyCurrentKeyboardInputSource() { return std::nullopt; }
std::optional<std::string> HeadlessDesktop::inputSourceId(const InputSource&) { return std::nullopt; }
std::optional<bool> HeadlessDesktop::isAsciiCapable(const InputSource&) { return std::nullopt; }
std::optional<std::vector<InputSource>> HeadlessDesktop::createInputSourceList(const std::string&, bool) {
  return std::nullopt;
}
int32_t HeadlessDesktop::enableInputSource(const InputSource&) { return -1; }
int32_t HeadlessDesktop::selectInputSource(const InputSource&) { return -1; }

bool HeadlessDesktop::preflightAccess() { return false; }
void HeadlessDesktop::requestAccess() {}
void HeadlessDesktop::getShareableContent(bool, bool, ContentHandler done) { done(std::nullopt, kNoScreen); }
ContentFilter HeadlessDesktop::filterForDisplay(const Display& display) { return ContentFilter{display, {}, 1}; }
ContentFilter HeadlessDesktop::filterForWindow(const ShareableWindow& window) { return ContentFilter{{}, window, 1}; }
void HeadlessDesktop::captureImage(const ContentFilter&, const StreamConfiguration&, ImageHandler done) {
  done(std::nullopt, kNoScreen);
}

}  // namespace tarnwick
