#pragma once
// The frames of one screen-cast node, taken from the session's PipeWire
// daemon on a thread of their own. The latest frame stays in the stream's
// shared-memory buffer, kept from the stream until a newer one arrives, and
// is copied out only when it is asked for; the cursor the stream sends
// beside the frames is kept as it comes. A daemon or node that goes away
// ends the stream with an error, never a hang.

#include <cstdint>
#include <memory>
#include <string>

#include "companion/platform/gnome/pipewire/frame.h"

namespace tarnwick::pipewire {

// A connection to one PipeWire video node, consumed as the latest frame.
class PipewireFrames : public FrameSource {
 public:
  // Connects to the daemon of the session (XDG_RUNTIME_DIR, or
  // PIPEWIRE_REMOTE) and starts taking the node's frames; nothing, with the
  // reason in `error`, when the daemon cannot be reached.
  static std::unique_ptr<PipewireFrames> connect(uint32_t nodeId, std::string& error);
  ~PipewireFrames() override;
  PipewireFrames(const PipewireFrames&) = delete;
  PipewireFrames& operator=(const PipewireFrames&) = delete;

  std::shared_ptr<const Frame> latest(Deadline deadline, std::string& error) override;
  Cursor cursor() override;
  // Whether the stream has ended (the node or the daemon went away), as
  // opposed to having sent no frame yet.
  bool ended();

  struct Stream;  // the libpipewire objects and their thread

 private:
  explicit PipewireFrames(std::unique_ptr<Stream> stream);
  std::unique_ptr<Stream> stream_;
};

}  // namespace tarnwick::pipewire
