#pragma once
// The desktop shell's own screenshot of the whole screen to a PNG file, over
// the session bus. The shell serves that call only to a few well-known
// names, among them the desktop's screenshot tool's; the caller owns that
// name on its private connection, as the tool does when it runs.

#include <dbus/dbus.h>

#include <string>

namespace tarnwick::bench {

// A session-bus connection that may ask the shell for screenshots.
class ShellScreenshot {
 public:
  // Fails the run when the bus or the name cannot be had.
  ShellScreenshot();
  ~ShellScreenshot();
  ShellScreenshot(const ShellScreenshot&) = delete;
  ShellScreenshot& operator=(const ShellScreenshot&) = delete;

  // Writes the screen, cursor included, to `file`; fails the run unless the
  // shell reports success and the file holds a PNG.
  void take(const std::string& file);

 private:
  DBusConnection* connection_ = nullptr;
};

}  // namespace tarnwick::bench
