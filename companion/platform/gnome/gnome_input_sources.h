#pragma once
// Keyboard layouts as input sources on GNOME: the shell's input sources, in
// its order; selecting one activates it and enabling an installed layout
// adds it to the user's sources, both through the project's extension.
// Identifiers as on X11 ("de(nodeadkeys)").

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "companion/platform/gnome/shell_extension.h"
#include "companion/platform/input_sources.h"

namespace tarnwick::gnome {

// The input-source service over the shell; without the extension there are
// no sources.
class GnomeInputSources : public InputSources {
 public:
  explicit GnomeInputSources(ShellExtension& shell) : shell_(shell) {}
  std::optional<InputSource> copyCurrentKeyboardInputSource() override;
  std::optional<std::string> inputSourceId(const InputSource& source) override;
  std::optional<bool> isAsciiCapable(const InputSource& source) override;
  std::optional<std::vector<InputSource>> createInputSourceList(const std::string& id,
                                                                bool includeAllInstalled) override;
  int32_t enableInputSource(const InputSource& source) override;
  int32_t selectInputSource(const InputSource& source) override;
  std::vector<std::string> asciiLayoutIds() override;

  // The current layout's identifier, "us" when the shell cannot say.
  std::string currentLayoutId();

 private:
  std::optional<ShellLayout> layoutWithId(const std::string& id);
  const std::vector<std::string>& installed();

  ShellExtension& shell_;
  std::vector<std::string> installed_;           // read once, on first need
  std::map<std::string, bool> typesAscii_;       // by layout, compiled once
};

}  // namespace tarnwick::gnome
