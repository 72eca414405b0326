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
};

}  // namespace tarnwick
