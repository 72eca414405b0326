#pragma once
// What the screen-cast capture needs on GNOME: the frames of the
// remote-desktop session's cast, followed to a new cast when the session is
// made anew (gnome-shell restarted), and the windows with their own pixels
// from the shell extension.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "companion/platform/gnome/shell_snapshot.h"
#include "companion/platform/gnome/mutter/mutter_session.h"
#include "companion/platform/gnome/pipewire/pipewire_frames.h"
#include "companion/platform/gnome/pipewire/screencast_capture.h"

namespace tarnwick::gnome {

// The latest frame of the session's cast, connected on first need and again
// after the stream ended or the session changed its cast.
class CastFrames : public pipewire::FrameSource {
 public:
  explicit CastFrames(mutter::MutterSession& session) : session_(session) {}
  std::shared_ptr<const pipewire::Frame> latest(pipewire::Deadline deadline, std::string& error) override;
  pipewire::Cursor cursor() override;
  // The primary monitor's size in the layout, where that is in points.
  std::optional<std::pair<int, int>> pointSize() override;

 private:
  mutter::MutterSession& session_;
  std::unique_ptr<pipewire::PipewireFrames> frames_;
  uint32_t node_ = 0;  // what frames_ is connected to
};

// The application windows of the snapshot, and a window's own pixels (cut
// to its frame) from the extension.
class ShellWindowImages : public pipewire::WindowImages {
 public:
  // session may be null (no monitors known: a pixel a point).
  ShellWindowImages(ShellExtension& shell, ShellSnapshot& snapshot, mutter::MutterSession* session)
      : shell_(shell), snapshot_(snapshot), session_(session) {}
  std::vector<ShareableWindow> shareableWindows(bool onScreenOnly) override;
  std::optional<Image> windowImage(uint32_t id, std::string& error) override;
  // The largest scale of the monitors the window is on where the layout is
  // in points; 1 where it is in pixels.
  float pixelsPerPoint(const ShareableWindow& window) override;

 private:
  ShellExtension& shell_;
  ShellSnapshot& snapshot_;
  mutter::MutterSession* session_;
};

}  // namespace tarnwick::gnome
