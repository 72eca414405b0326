#pragma once
// Keyboard layouts as input sources: the layouts the X server's keyboard is
// configured with are the enabled sources, one per XKB group; the current
// source is the locked group's layout, and selecting one locks its group.

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "companion/platform/input_sources.h"
#include "companion/platform/x11/connection.h"
#include "companion/platform/x11/input_sources_names.h"

namespace tarnwick::x11 {

// The input-source service of an X11 desktop, through XKB.
class X11InputSources : public InputSources {
 public:
  explicit X11InputSources(Connection& connection);
  ~X11InputSources() override;
  X11InputSources(const X11InputSources&) = delete;
  X11InputSources& operator=(const X11InputSources&) = delete;

  std::optional<InputSource> copyCurrentKeyboardInputSource() override;
  std::optional<std::string> inputSourceId(const InputSource& source) override;
  std::optional<bool> isAsciiCapable(const InputSource& source) override;
  std::optional<std::vector<InputSource>> createInputSourceList(const std::string& id,
                                                                bool includeAllInstalled) override;
  int32_t enableInputSource(const InputSource& source) override;
  int32_t selectInputSource(const InputSource& source) override;
  std::vector<std::string> asciiLayoutIds() override { return linux::usLayoutIds(); }

 private:
  bool xkbReady();
  // The root's _XKB_RULES_NAMES; nothing when unreadable.
  std::optional<RulesNames> rulesNames();
  // The group whose layout has this identifier.
  std::optional<uint8_t> groupOf(const std::string& layout);
  std::optional<uint8_t> lockedGroup();
  std::vector<std::string> installedLayouts();

  Connection& connection_;
  std::optional<bool> xkbReady_;  // set once XKB was asked for
  xcb_atom_t rulesNamesAtom_ = XCB_ATOM_NONE;
  xkb_context* context_ = nullptr;
};

}  // namespace tarnwick::x11
