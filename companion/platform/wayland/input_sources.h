#pragma once
// Keyboard layouts as input sources on Wayland: the layouts of the
// companion's own keymap are the enabled sources, one per group (the
// compositor knows no other keyboard of the companion's); the current source
// is the locked group's layout, selecting one locks its group, and enabling
// an installed layout adds a group to the keymap.

#include <string>
#include <vector>

#include "companion/platform/input_sources.h"
#include "companion/platform/wayland/keyboard.h"

namespace tarnwick::wayland {

// The input-source service over the companion's keyboard; without one there
// are no sources.
class WaylandInputSources : public InputSources {
 public:
  WaylandInputSources(WaylandDisplay& display, Keyboard* keyboard) : display_(display), keyboard_(keyboard) {}

  std::optional<InputSource> copyCurrentKeyboardInputSource() override;
  std::optional<std::string> inputSourceId(const InputSource& source) override;
  std::optional<bool> isAsciiCapable(const InputSource& source) override;
  std::optional<std::vector<InputSource>> createInputSourceList(const std::string& id,
                                                                bool includeAllInstalled) override;
  int32_t enableInputSource(const InputSource& source) override;
  int32_t selectInputSource(const InputSource& source) override;
  // The layouts are XKB's, named as on X11.
  std::vector<std::string> asciiLayoutIds() override;

 private:
  std::optional<uint32_t> groupOf(const std::string& id) const;
  const std::vector<std::string>& installed();

  // The keyboard while the compositor is there, else null.
  Keyboard* keyboard() const;

  WaylandDisplay& display_;
  Keyboard* keyboard_;
  std::vector<std::string> installed_;  // read once, on first need
};

}  // namespace tarnwick::wayland
