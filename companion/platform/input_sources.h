#pragma once
// Keyboard input sources (layouts and input methods).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// A handle to one input source; what `key` means is the backend's.
struct InputSource {
  std::string key;
};

// The input-source operations.
class InputSources {
 public:
  virtual ~InputSources() = default;
  virtual std::optional<InputSource> copyCurrentKeyboardInputSource() = 0;
  // Properties of a source; nothing when absent.
  virtual std::optional<std::string> inputSourceId(const InputSource& source) = 0;
  virtual std::optional<bool> isAsciiCapable(const InputSource& source) = 0;
  // Sources whose identifier equals id: only enabled ones, or all installed
  // ones; nothing when no list can be had.
  virtual std::optional<std::vector<InputSource>> createInputSourceList(const std::string& id,
                                                                        bool includeAllInstalled) = 0;
  virtual int32_t enableInputSource(const InputSource& source) = 0;
  // 0 on success.
  virtual int32_t selectInputSource(const InputSource& source) = 0;
  // The identifiers of the layouts that type ASCII where typing by key codes
  // expects it, in order of preference: "input-source" reports them as US
  // layouts and "ensure-ascii-input" selects the first it can. The default
  // names the US layouts of the system these identifiers come from; a
  // backend with other names for its layouts gives its own.
  virtual std::vector<std::string> asciiLayoutIds() { return {"com.apple.keylayout.ABC", "com.apple.keylayout.US"}; }
};

}  // namespace tarnwick
