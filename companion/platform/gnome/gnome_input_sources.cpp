#include "companion/platform/gnome/gnome_input_sources.h"

#include <algorithm>

#include "companion/platform/linux/layout_names.h"
#include "companion/platform/wayland/keymap.h"

namespace tarnwick::gnome {
namespace {

// Status answers, as on the other desktops.
constexpr int32_t kNoSuchLayout = -50;
constexpr int32_t kNotDone = -1;
// Bounds typesAscii_, whose keys come from callers.
constexpr size_t kMostLayoutsKept = 64;

// The identifier of a shell input source: XKB's for layouts; an input
// method's own name otherwise.
std::string idOf(const ShellLayout& layout) { return layout.type == "xkb" ? xkbLayoutId(layout.id) : layout.id; }

}  // namespace

std::optional<ShellLayout> GnomeInputSources::layoutWithId(const std::string& id) {
  std::optional<std::vector<ShellLayout>> layouts = shell_.layouts();
  if (!layouts) return std::nullopt;
  for (const ShellLayout& layout : *layouts) {
    if (idOf(layout) == id) return layout;
  }
  return std::nullopt;
}

const std::vector<std::string>& GnomeInputSources::installed() {
  if (installed_.empty()) installed_ = linux::readInstalledLayouts("evdev");
  return installed_;
}

std::optional<InputSource> GnomeInputSources::copyCurrentKeyboardInputSource() {
  std::optional<std::vector<ShellLayout>> layouts = shell_.layouts();
  if (!layouts) return std::nullopt;
  for (const ShellLayout& layout : *layouts) {
    if (layout.active) return InputSource{idOf(layout)};
  }
  return std::nullopt;
}

// "us" also stands in when the shell answers but marks no source active. For an input method this
// is the method's own name, not a layout.
std::string GnomeInputSources::currentLayoutId() {
  std::optional<InputSource> current = copyCurrentKeyboardInputSource();
  return current ? current->key : "us";
}

std::optional<std::string> GnomeInputSources::inputSourceId(const InputSource& source) {
  if (source.key.empty()) return std::nullopt;
  return source.key;
}

// Compiles the layout's keymap at the first question and remembers the answer. Failures are not
// remembered, so an input method is tried again each time.
std::optional<bool> GnomeInputSources::isAsciiCapable(const InputSource& source) {
  auto known = typesAscii_.find(source.key);
  if (known != typesAscii_.end()) return known->second;
  std::unique_ptr<wayland::Keymap> keymap = wayland::Keymap::build({source.key});
  if (!keymap) return std::nullopt;  // an input method, or a layout XKB does not know
  // At 64 entries the whole map is emptied before the next is stored; dropped layouts are just
  // compiled again.
  if (typesAscii_.size() >= kMostLayoutsKept) typesAscii_.clear();
  return typesAscii_[source.key] = keymap->typesAsciiLetters(0);
}

std::optional<std::vector<InputSource>> GnomeInputSources::createInputSourceList(const std::string& id,
                                                                                 bool includeAllInstalled) {
  std::optional<std::vector<ShellLayout>> layouts = shell_.layouts();
  if (!layouts) return std::nullopt;
  bool found = std::any_of(layouts->begin(), layouts->end(), [&](const ShellLayout& l) { return idOf(l) == id; });
  // The installed layouts are consulted only when the shell's list lacks the id. If "de" is
  // installed but not enabled, the result is empty without includeAllInstalled and holds "de" with
  // it.
  if (!found && includeAllInstalled) {
    const std::vector<std::string>& all = installed();
    found = std::find(all.begin(), all.end(), id) != all.end();
  }
  if (!found) return std::vector<InputSource>{};
  return std::vector<InputSource>{InputSource{id}};
}

int32_t GnomeInputSources::enableInputSource(const InputSource& source) {
  // A source the shell already lists counts as enabled, so it is not added twice.
  if (layoutWithId(source.key)) return 0;
  const std::vector<std::string>& all = installed();
  if (std::find(all.begin(), all.end(), source.key) == all.end()) return kNoSuchLayout;
  return shell_.addLayout("xkb", shellLayoutId(source.key)) ? 0 : kNotDone;
}

int32_t GnomeInputSources::selectInputSource(const InputSource& source) {
  // The shell selects by index, so the position is looked up right before use. A layout that is
  // installed but not enabled ends in kNoSuchLayout.
  std::optional<ShellLayout> layout = layoutWithId(source.key);
  if (!layout) return kNoSuchLayout;
  return shell_.selectLayout(layout->index) ? 0 : kNotDone;
}

std::vector<std::string> GnomeInputSources::asciiLayoutIds() { return linux::usLayoutIds(); }

}  // namespace tarnwick::gnome
