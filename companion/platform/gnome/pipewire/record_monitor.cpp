#include "companion/platform/gnome/pipewire/record_monitor.h"

#include <chrono>
#include <optional>
#include <thread>

namespace tarnwick::pipewire {
namespace {

// How long mutter may take to announce the stream's node.
constexpr auto kNodeWait = std::chrono::seconds(5);

}  // namespace

std::unique_ptr<RecordMonitor> RecordMonitor::start(std::string& error) {
  std::unique_ptr<mutter::MutterSession> session = mutter::MutterSession::open();
  if (!session) {
    error = "session bus: unreachable";
    return nullptr;
  }
  if (!session->ensurePointer()) {
    error = "no remote-desktop session with a screen cast could be made";
    return nullptr;
  }
  auto deadline = std::chrono::steady_clock::now() + kNodeWait;
  std::optional<uint32_t> node;
  while (!(node = session->pipewireNode()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (!node) {
    error = "no PipeWireStreamAdded signal within 5 s";
    return nullptr;
  }
  return std::unique_ptr<RecordMonitor>(new RecordMonitor(std::move(session), *node));
}

}  // namespace tarnwick::pipewire
