#include "companion/platform/wayland/input_sources.h"

#include <algorithm>

#include "companion/platform/linux/layout_names.h"

namespace tarnwick::wayland {
namespace {

// Status answers: no layout by that identifier is configured (or
// installed), and the keymap could not take another layout.
constexpr int32_t kNoSuchLayout = -50;
constexpr int32_t kNotDone = -1;

}  // namespace

Keyboard* WaylandInputSources::keyboard() const { return display_.alive("reading input sources") ? keyboard_ : nullptr; }

std::optional<uint32_t> WaylandInputSources::groupOf(const std::string& id) const {
  if (!keyboard()) return std::nullopt;
  const std::vector<std::string>& ids = keyboard_->keymap().layoutIds();
  auto found = std::find(ids.begin(), ids.end(), id);
  if (found == ids.end()) return std::nullopt;
  // The second layout in the list, for example, is group 1.
  return static_cast<uint32_t>(found - ids.begin());
}

const std::vector<std::string>& WaylandInputSources::installed() {
  if (installed_.empty()) installed_ = linux::readInstalledLayouts("evdev");
  return installed_;
}

std::optional<InputSource> WaylandInputSources::copyCurrentKeyboardInputSource() {
  if (!keyboard()) return std::nullopt;
  return InputSource{keyboard_->keymap().layoutIds()[keyboard_->group()]};
}

std::optional<std::string> WaylandInputSources::inputSourceId(const InputSource& source) {
  if (source.key.empty()) return std::nullopt;
  return source.key;
}

std::optional<bool> WaylandInputSources::isAsciiCapable(const InputSource& source) {
  std::optional<uint32_t> group = groupOf(source.key);
  if (!group) return std::nullopt;
  // groupOf() gave a value, so keyboard_ is known not to be null here.
  return keyboard_->keymap().typesAsciiLetters(*group);
}

std::optional<std::vector<InputSource>> WaylandInputSources::createInputSourceList(const std::string& id,
                                                                                   bool includeAllInstalled) {
  // No value means that the sources cannot be read at all; an empty list, further down, means that
  // none has this identifier.
  if (!keyboard()) return std::nullopt;
  bool found = groupOf(id).has_value();
  if (!found && includeAllInstalled) {
    const std::vector<std::string>& all = installed();
    found = std::find(all.begin(), all.end(), id) != all.end();
  }
  if (!found) return std::vector<InputSource>{};
  return std::vector<InputSource>{InputSource{id}};
}

int32_t WaylandInputSources::enableInputSource(const InputSource& source) {
  // A layout that is already enabled counts as success, without rebuilding the keymap.
  if (groupOf(source.key)) return 0;
  const std::vector<std::string>& all = installed();
  if (!keyboard() || std::find(all.begin(), all.end(), source.key) == all.end()) return kNoSuchLayout;
  std::vector<std::string> ids = keyboard_->keymap().layoutIds();
  if (ids.size() >= kMostGroups) return kNotDone;
  // Adding at the end leaves the group numbers of the layouts before it unchanged.
  ids.push_back(source.key);
  return keyboard_->setLayouts(ids) ? 0 : kNotDone;
}

std::vector<std::string> WaylandInputSources::asciiLayoutIds() { return linux::usLayoutIds(); }

int32_t WaylandInputSources::selectInputSource(const InputSource& source) {
  std::optional<uint32_t> group = groupOf(source.key);
  if (!group) return kNoSuchLayout;
  return keyboard_->lockGroup(*group) ? 0 : kNotDone;
}

}  // namespace tarnwick::wayland
