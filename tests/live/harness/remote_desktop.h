#pragma once
// A session of mutter's remote-desktop D-Bus API, opened by the test itself
// (libdbus): once it has sent its first key the headless shell's seat has a
// keyboard, so windows get the keyboard focus (and text inputs with it), and
// key codes can be sent.

#include <cstdint>
#include <string>

struct DBusConnection;

namespace tarnwick::live {

class RemoteDesktopSession {
 public:
  // Connects to the session bus at the address, starts a session and taps
  // Shift.
  explicit RemoteDesktopSession(const std::string& busAddress);
  // Stops the session.
  ~RemoteDesktopSession();
  RemoteDesktopSession(const RemoteDesktopSession&) = delete;
  RemoteDesktopSession& operator=(const RemoteDesktopSession&) = delete;

  bool started() const { return !session_.empty(); }
  // Why it did not start, or the last call's error.
  const std::string& error() const { return error_; }
  // Presses and releases the evdev key code (KEY_Y is 21).
  bool tap(uint32_t evdevCode);
  // Moves the pointer one pixel right and back: the seat gains a pointer
  // with a session's first motion, as it gains a keyboard with its first key.
  bool nudgePointer();

 private:
  bool call(const char* path, const char* interface, const char* method, int firstType, ...);

  DBusConnection* bus_ = nullptr;
  std::string session_;
  std::string error_;
};

}  // namespace tarnwick::live
