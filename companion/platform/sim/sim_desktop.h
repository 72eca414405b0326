#pragma once
// A simulated desktop loaded from a JSON scene: applications, window-server
// entries, accessibility trees, focus, pasteboard, input sources, input
// history and displays. It logs everything done to it and keeps virtual
// time: waits advance the clock and are logged, never slept.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "companion/platform/platform.h"
#include "companion/platform/sim/sim_tree.h"

namespace tarnwick::sim {

// A simulated application: its workspace facts and its root element.
struct SimApplication {
  RunningApplication facts;
  std::optional<Json> bundleInfo;
  int element = -1;  // root node in the tree
  bool activationRefused = false;
};

// One pasteboard entry: a type and its data, or data that cannot be read.
struct SimPasteboardEntry {
  std::string type;
  std::optional<std::string> data;
};

// One installed input source.
struct SimInputSource {
  std::optional<std::string> id;
  std::optional<bool> asciiCapable;
  bool enabled = true;
  int32_t selectStatus = 0;
  std::optional<std::string> activates;  // what becomes current when it is selected
};

// Pixels of a display or window as the scene gives them.
struct SimSurface {
  Image image;
  float pointPixelScale = 1;
};

class SimDesktop : public Accessibility,
                   public Events,
                   public WindowServer,
                   public Workspace,
                   public Pasteboard,
                   public InputSources,
                   public ScreenCapture,
                   public Clock,
                   public ProcessInfo {
 public:
  // Loads a scene; baseDir resolves relative file names (PNG pixels).
  static std::unique_ptr<SimDesktop> load(const Json& scene, const std::string& baseDir, std::string& error);

  Platform platform();

  // Everything done to the desktop so far, one JSON object per entry.
  const std::vector<Json>& log() const { return log_; }
  // Called with every new log entry as it is made.
  void onLog(std::function<void(const Json&)> sink) { logSink_ = std::move(sink); }
  // Platform calls by operation name, for measuring how much work a walk does.
  const std::map<std::string, uint64_t>& calls() const { return calls_; }
  void resetCalls() { calls_.clear(); }
  // Virtual time since the scene started, in microseconds.
  int64_t nowMicros() const { return nowNanos_ / 1000; }
  SimTree& tree() { return tree_; }
  std::optional<int32_t> frontmostPid() const { return frontmost_; }
  std::vector<std::vector<SimPasteboardEntry>>& pasteboardItems() { return pasteboard_; }
  std::optional<std::string> currentInputSourceId() const { return currentSource_; }

  // Accessibility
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

  // Events
  std::shared_ptr<EventSource> createSource(int stateId) override;
  std::optional<Event> createKeyboardEvent(const EventSource& source, uint16_t keyCode, bool keyDown) override;
  std::optional<Event> createMouseEvent(const EventSource& source, int type, Point position, int button) override;
  std::optional<Event> createScrollWheelEvent(const EventSource& source, int units, int wheelCount, int32_t wheel1,
                                              int32_t wheel2) override;
  void post(int tap, const Event& event) override;
  bool confirmPosted() override;
  double secondsSinceLastEventType(int stateId, int eventType) override;

  // Window server
  std::optional<Json> copyWindowInfo(uint32_t options, uint32_t relativeToWindow) override;

  // Workspace
  std::vector<RunningApplication> runningApplications() override;
  std::optional<RunningApplication> frontmostApplication() override;
  std::optional<RunningApplication> runningApplicationWithProcessIdentifier(int32_t pid) override;
  std::vector<RunningApplication> runningApplicationsWithBundleIdentifier(const std::string& bundleId) override;
  bool activate(int32_t pid, unsigned options) override;
  std::optional<Json> bundleInfoDictionary(const std::string& bundlePath) override;

  // Pasteboard
  std::optional<size_t> itemCount() override;
  std::vector<std::string> itemTypes(size_t item) override;
  std::optional<std::string> itemData(size_t item, const std::string& type) override;
  void clearContents() override;
  bool setString(const std::string& text) override;
  bool writeObjects(const std::vector<PasteboardItem>& items) override;

  // Input sources
  std::optional<InputSource> copyCurrentKeyboardInputSource() override;
  std::optional<std::string> inputSourceId(const InputSource& source) override;
  std::optional<bool> isAsciiCapable(const InputSource& source) override;
  std::optional<std::vector<InputSource>> createInputSourceList(const std::string& id,
                                                                bool includeAllInstalled) override;
  int32_t enableInputSource(const InputSource& source) override;
  int32_t selectInputSource(const InputSource& source) override;

  // Screen capture
  bool preflightAccess() override;
  void requestAccess() override;
  void getShareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly, ContentHandler done) override;
  ContentFilter filterForDisplay(const Display& display) override;
  ContentFilter filterForWindow(const ShareableWindow& window) override;
  void captureImage(const ContentFilter& filter, const StreamConfiguration& config, ImageHandler done) override;

  // Clock and process
  void sleepMicros(uint64_t micros) override;
  void runLoop(double seconds) override;
  int64_t monotonicNanos() override;
  int64_t wallClockMillis() override;
  // Services that answer do so at once on the capture's thread, so this
  // waits for real; once a capture request has been dropped (the scene's
  // services never answer) the wait runs out in virtual time.
  bool waitForSignal(std::counting_semaphore<>& semaphore, double seconds) override;
  int32_t pid() override;
  int32_t parentPid() override;

 private:
  friend class SceneLoader;
  friend class SimElement;

  void record(Json entry);
  void count(const char* operation) { ++calls_[operation]; }
  void advance(int64_t nanos);
  // Charges the cost of one call on a node; false when the node is gone or
  // the call outlasts the element's messaging timeout.
  AxError enter(const Element& element, int& node);
  Element handle(int node, float timeout);
  AxValue toAxValue(const SimAttribute& attribute, float timeout);
  void react(const Json& trigger);
  void perform(const Json& steps);
  SimApplication* application(int32_t pid);
  SimInputSource* inputSource(const std::string& key);

  SimTree tree_;
  std::vector<SimApplication> applications_;
  std::optional<int32_t> frontmost_;
  int32_t pid_ = 0;
  int32_t parentPid_ = 0;
  bool trusted_ = true;
  bool promptGrants_ = false;
  bool captureAccess_ = true;
  bool captureRequestGrants_ = false;
  bool eventSource_ = true;
  int64_t eventCreationsLeft_ = -1;  // -1: unlimited
  int64_t eventsTakenLeft_ = -1;     // posts the desktop takes before it is lost; -1: unlimited
  bool eventLost_ = false;           // a post since the last confirmation never arrived
  std::optional<Json> windows_;      // window-server entries; nothing: list unavailable
  std::vector<std::vector<SimPasteboardEntry>> pasteboard_;
  bool pasteboardAvailable_ = true;
  bool setStringFails_ = false;
  bool writeObjectsFails_ = false;
  std::vector<SimInputSource> inputSources_;
  std::optional<std::string> currentSource_;
  std::map<int, Json> inputHistory_;  // event type -> seconds ago at start, or a raw reading
  std::map<int, int64_t> lastPosted_;  // event type -> virtual time of the last posted one
  std::vector<Display> displays_;
  std::map<uint32_t, SimSurface> displayPixels_;
  std::vector<ShareableWindow> shareableWindows_;
  std::map<uint32_t, SimSurface> windowPixels_;
  std::optional<std::string> contentError_;
  std::optional<std::string> imageError_;
  bool captureNeverAnswers_ = false;
  std::atomic<bool> captureDropped_{false};  // set on the capture's thread
  std::vector<Json> hitTargets_;
  std::vector<Json> reactions_;
  std::vector<Json> scheduled_;  // {"at": seconds, "do": [...]}, fired in time order
  int64_t nowNanos_ = 0;
  int64_t wallClockStartMs_ = 1700000000000;
  std::vector<Json> log_;
  std::function<void(const Json&)> logSink_;
  std::map<std::string, uint64_t> calls_;
  int systemWide_ = -1;
};

}  // namespace tarnwick::sim
