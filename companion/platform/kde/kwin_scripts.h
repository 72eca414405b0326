#pragma once
// KWin scripts run on the companion's behalf: each is loaded over D-Bus
// (/Scripting loadScript, then Script<N> run), hands its answer back with
// callDBus to this connection as JSON, and is unloaded. A script runs
// inside KWin, so what it reports is KWin's own view at that moment.

#include <dbus/dbus.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace tarnwick::kde {

// How long one script may take from loading to its report.
inline constexpr std::chrono::milliseconds kScriptBound{3000};

// A private session-bus connection that runs scripts and takes their reports.
class KwinScripts {
 public:
  // Nothing when no session bus answers or KWin's scripting is not on it.
  static std::unique_ptr<KwinScripts> open();
  ~KwinScripts();
  KwinScripts(const KwinScripts&) = delete;
  KwinScripts& operator=(const KwinScripts&) = delete;

  // Runs a script whose body calls report(value) once; the value as JSON
  // text, or nothing when KWin refused the script or it did not report in
  // time (the failure is named in a diagnostic).
  std::optional<std::string> run(const std::string& body);

 private:
  explicit KwinScripts(DBusConnection* connection);
  std::optional<std::string> awaitReport(const std::string& token);

  DBusConnection* connection_;
  std::string uniqueName_;
  uint64_t runs_ = 0;
};

}  // namespace tarnwick::kde
