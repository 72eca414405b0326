#pragma once
// Every service as a desktop answers that does not give it: not trusted for
// accessibility, no screen-capture access, no applications, windows or
// frontmost application, no event source, no pasteboard and no input
// source. The headless backend is these alone; a live desktop stands them
// in for what it lacks.

#include "companion/platform/platform.h"

namespace tarnwick {

class UnavailableServices : public Accessibility,
                        public Events,
                        public WindowServer,
                        public Workspace,
                        public Pasteboard,
                        public InputSources,
                        public ScreenCapture {
 public:
  // Accessibility: every element call fails as the services do when they
  // are disabled.
  bool isProcessTrusted(bool prompt) override;
  Element createApplication(int32_t pid) override;
  Element createSystemWide() override;
  void setMessagingTimeout(const Element& element, float seconds) override;
  AxResult<AxValue> copyAttributeValue(const Element& element, const std::string& attribute) override;
  AxError setAttributeValue(const Element& element, const std::string& attribute, const AxValue& value) override;
  AxResult<bool> isAttributeSettable(const Element& element, const std::string& attribute) override;
  AxError performAction(const Element& element, const std::string& action) override;
  AxResult<std::vector<std::string>> copyActionNames(const Element& element) override;
  AxResult<Element> copyElementAtPosition(const Element& systemWide, float x, float y) override;
  AxResult<int32_t> getPid(const Element& element) override;

  // Events: no source, so nothing can be created or posted.
  std::shared_ptr<EventSource> createSource(int stateId) override;
  std::optional<Event> createKeyboardEvent(const EventSource& source, uint16_t keyCode, bool keyDown) override;
  std::optional<Event> createMouseEvent(const EventSource& source, int type, Point position, int button) override;
  std::optional<Event> createScrollWheelEvent(const EventSource& source, int units, int wheelCount, int32_t wheel1,
                                              int32_t wheel2) override;
  void post(int tap, const Event& event) override;
  double secondsSinceLastEventType(int stateId, int eventType) override;

  // Window server: an empty list.
  std::optional<Json> copyWindowInfo(uint32_t options, uint32_t relativeToWindow) override;

  // Workspace: no applications.
  std::vector<RunningApplication> runningApplications() override;
  std::optional<RunningApplication> frontmostApplication() override;
  std::optional<RunningApplication> runningApplicationWithProcessIdentifier(int32_t pid) override;
  std::vector<RunningApplication> runningApplicationsWithBundleIdentifier(const std::string& bundleId) override;
  bool activate(int32_t pid, unsigned options) override;
  std::optional<Json> bundleInfoDictionary(const std::string& bundlePath) override;

  // Pasteboard: none to read or write.
  std::optional<size_t> itemCount() override;
  std::vector<std::string> itemTypes(size_t item) override;
  std::optional<std::string> itemData(size_t item, const std::string& type) override;
  void clearContents() override;
  bool setString(const std::string& text) override;
  bool writeObjects(const std::vector<PasteboardItem>& items) override;

  // Input sources: none.
  std::optional<InputSource> copyCurrentKeyboardInputSource() override;
  std::optional<std::string> inputSourceId(const InputSource& source) override;
  std::optional<bool> isAsciiCapable(const InputSource& source) override;
  std::optional<std::vector<InputSource>> createInputSourceList(const std::string& id,
                                                                bool includeAllInstalled) override;
  int32_t enableInputSource(const InputSource& source) override;
  int32_t selectInputSource(const InputSource& source) override;

  // Screen capture: no access; every request fails at once.
  bool preflightAccess() override;
  void requestAccess() override;
  void getShareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly, ContentHandler done) override;
  ContentFilter filterForDisplay(const Display& display) override;
  ContentFilter filterForWindow(const ShareableWindow& window) override;
  void captureImage(const ContentFilter& filter, const StreamConfiguration& config, ImageHandler done) override;
};

}  // namespace tarnwick
