// The window server, workspace, pasteboard and input sources of the
// simulated desktop.

#include "companion/platform/sim/sim_desktop.h"

namespace tarnwick::sim {

// Nothing is returned when the scene marks the list as unavailable. A scene value that is not an
// array is handed back as it is, so callers can be tested against malformed answers.
std::optional<Json> SimDesktop::copyWindowInfo(uint32_t options, uint32_t relativeToWindow) {
  count("copyWindowInfo");
  if (!windows_) return std::nullopt;
  if (!windows_->is_array()) return *windows_;
  Json out = Json::array();
  for (const Json& w : *windows_) {
    // Malformed entries bypass the filters and are kept in place.
    if (!w.is_object()) {
      out.push_back(w);
      continue;
    }
    // Asking for one window overrides the other two filters, so it is found even when off screen.
    // The search ends at the first match; with no match, only malformed entries are returned.
    if (options & kCGWindowListOptionIncludingWindow) {
      auto number = w.find(kCGWindowNumber);
      if (number != w.end() && number->is_number_integer() && number->get<int64_t>() == relativeToWindow) {
        out.push_back(w);
        break;
      }
      continue;
    }
    // A window without these keys counts as on screen and as no desktop element, so plain scene
    // entries pass both filters.
    if ((options & kCGWindowListOptionOnScreenOnly) && !w.value("onScreen", true)) continue;
    if ((options & kCGWindowListExcludeDesktopElements) && w.value("desktopElement", false)) continue;
    out.push_back(w);
  }
  return out;
}

// With duplicate pids the first entry wins. The pointer refers into applications_ and is good only
// until that list changes.
SimApplication* SimDesktop::application(int32_t pid) {
  for (SimApplication& app : applications_) {
    if (app.facts.processIdentifier == pid) return &app;
  }
  return nullptr;
}

std::vector<RunningApplication> SimDesktop::runningApplications() {
  count("runningApplications");
  std::vector<RunningApplication> out;
  for (const SimApplication& app : applications_) {
    RunningApplication facts = app.facts;
    // Worked out from the current frontmost pid, so the scene's own "active" value does not show
    // here and at most the frontmost application's pid is marked. The lookups by pid and by bundle
    // identifier return the stored value instead.
    facts.active = frontmost_ && *frontmost_ == facts.processIdentifier;
    out.push_back(facts);
  }
  return out;
}

std::optional<RunningApplication> SimDesktop::frontmostApplication() {
  count("frontmostApplication");
  if (!frontmost_) return std::nullopt;
  SimApplication* app = application(*frontmost_);
  // The scene or a reaction may name a frontmost pid that no application has; this then looks the
  // same as having none.
  if (!app) return std::nullopt;
  RunningApplication facts = app->facts;
  facts.active = true;
  return facts;
}

std::optional<RunningApplication> SimDesktop::runningApplicationWithProcessIdentifier(int32_t pid) {
  count("runningApplicationWithProcessIdentifier");
  SimApplication* app = application(pid);
  if (!app) return std::nullopt;
  return app->facts;
}

std::vector<RunningApplication> SimDesktop::runningApplicationsWithBundleIdentifier(const std::string& bundleId) {
  count("runningApplicationsWithBundleIdentifier");
  std::vector<RunningApplication> out;
  for (const SimApplication& app : applications_) {
    if (app.facts.bundleIdentifier == bundleId) out.push_back(app.facts);
  }
  return out;
}

// The attempt is logged before it is judged, so refusals appear in the log as well. The options
// are recorded but do not affect the outcome, and a refusal leaves the frontmost application as it
// was.
bool SimDesktop::activate(int32_t pid, unsigned options) {
  count("activate");
  record({{"type", "activate"}, {"pid", pid}, {"options", options}});
  SimApplication* app = application(pid);
  if (!app || app->facts.terminated || app->activationRefused) return false;
  frontmost_ = pid;
  return true;
}

std::optional<Json> SimDesktop::bundleInfoDictionary(const std::string& bundlePath) {
  count("bundleInfoDictionary");
  for (const SimApplication& app : applications_) {
    // An application with the right path but no info is passed over, so a later one with the same
    // path can still answer.
    if (app.facts.bundlePath == bundlePath && app.bundleInfo) return app.bundleInfo;
  }
  return std::nullopt;
}

std::optional<size_t> SimDesktop::itemCount() {
  count("itemCount");
  // Unavailable gives no count at all, as distinct from a count of 0 for an empty pasteboard.
  if (!pasteboardAvailable_) return std::nullopt;
  return pasteboard_.size();
}

// An item number past the end gives an empty list. Types without data are included, so a listed
// type does not promise that itemData will return anything.
std::vector<std::string> SimDesktop::itemTypes(size_t item) {
  count("itemTypes");
  std::vector<std::string> types;
  if (item < pasteboard_.size()) {
    for (const SimPasteboardEntry& e : pasteboard_[item]) types.push_back(e.type);
  }
  return types;
}

std::optional<std::string> SimDesktop::itemData(size_t item, const std::string& type) {
  count("itemData");
  if (item >= pasteboard_.size()) return std::nullopt;
  for (const SimPasteboardEntry& e : pasteboard_[item]) {
    // The first entry of the type decides, even if it holds no data; the caller cannot tell that
    // case from a type that is absent.
    if (e.type == type) return e.data;
  }
  return std::nullopt;
}

// Logged even when the pasteboard is unavailable and there is nothing to clear.
void SimDesktop::clearContents() {
  count("clearContents");
  record({{"type", "pasteboard-clear"}});
  if (pasteboardAvailable_) pasteboard_.clear();
}

bool SimDesktop::setString(const std::string& text) {
  count("setString");
  record({{"type", "pasteboard-set-string"}, {"text", text}});
  if (!pasteboardAvailable_ || setStringFails_) return false;
  // Replaces the whole content with one item holding one entry, whether or not the pasteboard was
  // cleared before.
  pasteboard_ = {{SimPasteboardEntry{kPasteboardTypeString, text}}};
  return true;
}

// Adds to what is there, unlike setString, so a caller that wants to replace the content clears it
// first. The log entry is made before the failure check, and a failed write adds none of the
// items.
bool SimDesktop::writeObjects(const std::vector<PasteboardItem>& items) {
  count("writeObjects");
  Json logged = Json::array();
  for (const PasteboardItem& item : items) {
    Json entries = Json::array();
    for (const auto& [type, data] : item.entries) entries.push_back({{"type", type}, {"data", data}});
    logged.push_back(entries);
  }
  record({{"type", "pasteboard-write"}, {"items", logged}});
  if (!pasteboardAvailable_ || writeObjectsFails_) return false;
  for (const PasteboardItem& item : items) {
    std::vector<SimPasteboardEntry> entries;
    for (const auto& [type, data] : item.entries) entries.push_back({type, data});
    pasteboard_.push_back(std::move(entries));
  }
  return true;
}

// Sources are keyed by their place in the scene ("#0"); a current source
// that the scene does not list is keyed by its identifier ("=id").
SimInputSource* SimDesktop::inputSource(const std::string& key) {
  // "#2" leads to the third source. A "=id" key gives null, as does an index past the end, so
  // callers must check. The pointer refers into inputSources_.
  if (key.size() < 2 || key[0] != '#') return nullptr;
  size_t index = std::stoul(key.substr(1));
  return index < inputSources_.size() ? &inputSources_[index] : nullptr;
}

std::optional<InputSource> SimDesktop::copyCurrentKeyboardInputSource() {
  count("copyCurrentKeyboardInputSource");
  if (!currentSource_) return std::nullopt;
  for (size_t i = 0; i < inputSources_.size(); ++i) {
    // When several sources share the identifier, the first one's place is returned.
    if (inputSources_[i].id == currentSource_) return InputSource{"#" + std::to_string(i)};
  }
  return InputSource{"=" + *currentSource_};
}

std::optional<std::string> SimDesktop::inputSourceId(const InputSource& source) {
  count("inputSourceId");
  // An unlisted source has no entry to look up, so its identifier is read from the key itself:
  // "=abc" gives "abc".
  if (!source.key.empty() && source.key[0] == '=') return source.key.substr(1);
  SimInputSource* s = inputSource(source.key);
  return s ? s->id : std::nullopt;
}

// No answer covers two cases: the source is not listed, or the scene does not say.
std::optional<bool> SimDesktop::isAsciiCapable(const InputSource& source) {
  count("isAsciiCapable");
  SimInputSource* s = inputSource(source.key);
  return s ? s->asciiCapable : std::nullopt;
}

// The identifier must match exactly. No match gives an empty list, not a missing one, and sources
// that share an identifier are each returned under their own place.
std::optional<std::vector<InputSource>> SimDesktop::createInputSourceList(const std::string& id,
                                                                          bool includeAllInstalled) {
  count("createInputSourceList");
  std::vector<InputSource> out;
  for (size_t i = 0; i < inputSources_.size(); ++i) {
    const SimInputSource& s = inputSources_[i];
    if (s.id == id && (includeAllInstalled || s.enabled)) out.push_back(InputSource{"#" + std::to_string(i)});
  }
  return out;
}

int32_t SimDesktop::enableInputSource(const InputSource& source) {
  count("enableInputSource");
  SimInputSource* s = inputSource(source.key);
  // Logged with a null id when the key leads to no listed source or that source has no identifier.
  record({{"type", "enable-input-source"}, {"id", s && s->id ? Json(*s->id) : Json()}});
  if (!s) return -50;
  s->enabled = true;
  // Enabling a source that is already enabled succeeds as well.
  return 0;
}

int32_t SimDesktop::selectInputSource(const InputSource& source) {
  count("selectInputSource");
  SimInputSource* s = inputSource(source.key);
  record({{"type", "select-input-source"}, {"id", s && s->id ? Json(*s->id) : Json()}});
  // The checks run in this order, so a disabled source gives -50 even if the scene sets a
  // selectStatus for it. On each failure the current source stays as it was.
  if (!s || !s->enabled) return -50;
  if (s->selectStatus != 0) return s->selectStatus;
  // A scene can have the selection of one source make another one current through "activates";
  // otherwise the source's own identifier becomes current.
  currentSource_ = s->activates ? s->activates : s->id;
  return 0;
}

}  // namespace tarnwick::sim
