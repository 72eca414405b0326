#include "companion/platform/unavailable_services.h"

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

bool UnavailableServices::isProcessTrusted(bool) { return false; }
Element UnavailableServices::createApplication(int32_t) { return std::make_shared<UnreachableElement>(); }
Element UnavailableServices::createSystemWide() { return std::make_shared<UnreachableElement>(); }
void UnavailableServices::setMessagingTimeout(const Element& element, float seconds) {
  if (element) element->messagingTimeout = seconds;
}
AxResult<AxValue> UnavailableServices::copyAttributeValue(const Element&, const std::string&) {
  return {kAXErrorAPIDisabled, std::nullopt};
}
AxError UnavailableServices::setAttributeValue(const Element&, const std::string&, const AxValue&) {
  return kAXErrorAPIDisabled;
}
AxResult<bool> UnavailableServices::isAttributeSettable(const Element&, const std::string&) {
  return {kAXErrorAPIDisabled, std::nullopt};
}
AxError UnavailableServices::performAction(const Element&, const std::string&) { return kAXErrorAPIDisabled; }
AxResult<std::vector<std::string>> UnavailableServices::copyActionNames(const Element&) {
  return {kAXErrorAPIDisabled, std::nullopt};
}
AxResult<Element> UnavailableServices::copyElementAtPosition(const Element&, float, float) {
  return {kAXErrorAPIDisabled, std::nullopt};
}
AxResult<int32_t> UnavailableServices::getPid(const Element&) { return {kAXErrorAPIDisabled, std::nullopt}; }

std::shared_ptr<EventSource> UnavailableServices::createSource(int) { return nullptr; }
std::optional<Event> UnavailableServices::createKeyboardEvent(const EventSource&, uint16_t, bool) { return std::nullopt; }
std::optional<Event> UnavailableServices::createMouseEvent(const EventSource&, int, Point, int) { return std::nullopt; }
std::optional<Event> UnavailableServices::createScrollWheelEvent(const EventSource&, int, int, int32_t, int32_t) {
  return std::nullopt;
}
void UnavailableServices::post(int, const Event&) {}
double UnavailableServices::secondsSinceLastEventType(int, int) { return std::nan(""); }

std::optional<Json> UnavailableServices::copyWindowInfo(uint32_t, uint32_t) { return Json::array(); }

std::vector<RunningApplication> UnavailableServices::runningApplications() { return {}; }
std::optional<RunningApplication> UnavailableServices::frontmostApplication() { return std::nullopt; }
std::optional<RunningApplication> UnavailableServices::runningApplicationWithProcessIdentifier(int32_t) {
  return std::nullopt;
}
std::vector<RunningApplication> UnavailableServices::runningApplicationsWithBundleIdentifier(const std::string&) {
  return {};
}
bool UnavailableServices::activate(int32_t, unsigned) { return false; }
std::optional<Json> UnavailableServices::bundleInfoDictionary(const std::string&) { return std::nullopt; }

std::optional<size_t> UnavailableServices::itemCount() { return std::nullopt; }
std::vector<std::string> UnavailableServices::itemTypes(size_t) { return {}; }
std::optional<std::string> UnavailableServices::itemData(size_t, const std::string&) { return std::nullopt; }
void UnavailableServices::clearContents() {}
bool UnavailableServices::setString(const std::string&) { return false; }
bool UnavailableServices::writeObjects(const std::vector<PasteboardItem>&) { return false; }

std::optional<InputSource> UnavailableServices::copyCurrentKeyboardInputSource() { return std::nullopt; }
std::optional<std::string> UnavailableServices::inputSourceId(const InputSource&) { return std::nullopt; }
std::optional<bool> UnavailableServices::isAsciiCapable(const InputSource&) { return std::nullopt; }
std::optional<std::vector<InputSource>> UnavailableServices::createInputSourceList(const std::string&, bool) {
  return std::nullopt;
}
int32_t UnavailableServices::enableInputSource(const InputSource&) { return -1; }
int32_t UnavailableServices::selectInputSource(const InputSource&) { return -1; }

bool UnavailableServices::preflightAccess() { return false; }
void UnavailableServices::requestAccess() {}
void UnavailableServices::getShareableContent(bool, bool, ContentHandler done) { done(std::nullopt, kNoScreen); }
ContentFilter UnavailableServices::filterForDisplay(const Display& display) { return ContentFilter{display, {}, 1}; }
ContentFilter UnavailableServices::filterForWindow(const ShareableWindow& window) { return ContentFilter{{}, window, 1}; }
void UnavailableServices::captureImage(const ContentFilter&, const StreamConfiguration&, ImageHandler done) {
  done(std::nullopt, kNoScreen);
}

}  // namespace tarnwick
