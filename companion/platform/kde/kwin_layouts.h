#pragma once
// Keyboard layouts as input sources on KWin, through its keyboard-layout
// D-Bus interface (org.kde.keyboard, /Layouts, org.kde.KeyboardLayouts):
// getLayoutsList in the user's order, getLayout the current one's index,
// setLayout to select one. Identifiers are KWin's short names with their
// variant, as on the other Linux desktops ("us", "de", "us(dvorak)").
// Layouts are the user's configuration: one not configured is not added.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "companion/platform/dbus/bus.h"
#include "companion/platform/input_sources.h"

namespace tarnwick::kde {

// One layout as KWin lists it.
struct KwinLayout {
  std::string id;  // "de", "us(dvorak)"
  bool current = false;
};

// The input-source service over KWin's layouts; without a bus there are none.
class KwinLayouts : public InputSources {
 public:
  explicit KwinLayouts(dbus::Bus* bus) : bus_(bus) {}
  std::optional<InputSource> copyCurrentKeyboardInputSource() override;
  std::optional<std::string> inputSourceId(const InputSource& source) override;
  std::optional<bool> isAsciiCapable(const InputSource& source) override;
  std::optional<std::vector<InputSource>> createInputSourceList(const std::string& id,
                                                                bool includeAllInstalled) override;
  int32_t enableInputSource(const InputSource& source) override;
  int32_t selectInputSource(const InputSource& source) override;
  std::vector<std::string> asciiLayoutIds() override;

  // The current layout's identifier, "us" when KWin cannot say.
  std::string currentLayoutId();
  // KWin's layouts in its order; nothing when it did not answer.
  std::optional<std::vector<KwinLayout>> layouts();

 private:
  dbus::Bus* bus_;
  std::map<std::string, bool> typesAscii_;  // by layout, compiled once
};

}  // namespace tarnwick::kde
