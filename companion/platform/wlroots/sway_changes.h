#pragma once
// Whether sway's windows may have changed since the companion last looked,
// from a subscription to the events sway sends when a window opens, closes,
// gains focus, changes its title or moves between containers or workspaces,
// and when workspaces change. sway sends nothing when a
// window is dragged or resized, so a reader still bounds how long it trusts
// what it read.

#include <chrono>

#include "companion/platform/wlroots/sway_ipc.h"

namespace tarnwick::wlroots {

// What the subscription tells about the time since the previous look.
enum class SwayChange { Unknown, Quiet, Changed };

// A subscription on a connection of its own, made on first use and again
// after it fails. Used from one thread.
class SwayChanges {
 public:
  explicit SwayChanges(SwayIpc::Opener opener = connectSwaySocket, std::chrono::milliseconds wait = kSwayAnswerWait)
      : opener_(std::move(opener)), wait_(wait) {}
  ~SwayChanges();
  SwayChanges(const SwayChanges&) = delete;
  SwayChanges& operator=(const SwayChanges&) = delete;

  // Quiet when no event came since the previous call, Changed when one did
  // (what came is read and dropped), Unknown when there is no subscription
  // (one is made for the next call).
  SwayChange sincePreviousLook();

 private:
  void subscribe();
  void close();

  SwayIpc::Opener opener_;
  std::chrono::milliseconds wait_;
  int fd_ = -1;
};

}  // namespace tarnwick::wlroots
