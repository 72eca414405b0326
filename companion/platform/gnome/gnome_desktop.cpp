#include "companion/platform/gnome/gnome_desktop.h"

#include "companion/platform/dbus/messages.h"
#include "companion/platform/wayland/display.h"

namespace tarnwick::gnome {
namespace {

constexpr const char* kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
constexpr int kAskMs = 1000;

// Whether a name has an owner on the bus.
bool owned(dbus::Bus& bus, const char* name) {
  DBusMessage* ask = dbus::methodCall(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "NameHasOwner");
  dbus::Reply reply = bus.call(dbus::withString(ask, name), kAskMs);
  return reply.ok() && dbus::readBool(reply.message()).value_or(false);
}

}  // namespace

std::unique_ptr<GnomeDesktop> GnomeDesktop::open() {
  std::unique_ptr<dbus::Bus> bus = dbus::Bus::session();
  if (!bus || !owned(*bus, kRemoteDesktop)) return nullptr;
  // The compositor must answer, but nothing is asked of it over Wayland:
  // every service goes through mutter's D-Bus services and the extension.
  // A connection kept and never read would only fill with its events.
  if (!wayland::WaylandDisplay::connect()) return nullptr;
  return std::unique_ptr<GnomeDesktop>(new GnomeDesktop(std::move(bus)));
}

GnomeDesktop::GnomeDesktop(std::unique_ptr<dbus::Bus> shellBus)
    : shell_(std::move(shellBus)),
      snapshot_(shell_),
      windowServer_(snapshot_),
      workspace_(shell_, snapshot_),
      axWindows_(
          shell_, snapshot_, workspace_, [this] { return session_ && session_->ensure(); },
          [this] { return session_ ? session_->monitorLayout() : std::nullopt; }),
      accessibility_(axWindows_),
      inputSources_(shell_),
      session_(mutter::MutterSession::open()),
      frames_(session_ ? std::make_unique<CastFrames>(*session_) : nullptr),
      windowImages_(shell_, snapshot_, session_.get()),
      capture_(frames_.get(), &windowImages_) {
  // Said now rather than at the first request that needs it.
  shell_.available();
  if (!session_) return;
  events_ = std::make_unique<mutter::MutterEvents>(
      *session_, [this] { return inputSources_.currentLayoutId(); },
      [this](const std::string& text) { return shell_.commitText(text).value_or(false); });
  events_->setStrokeHandler(
      [this](uint16_t keyCode, uint64_t flags) { return accessibility_.takeGoToFolderStroke(keyCode, flags); });
  pasteboard_ = std::make_unique<mutter::MutterPasteboard>(*session_);
  // The session starts now, so that the first request finds its devices
  // taken up by the applications.
  session_->ensure();
}

GnomeDesktop::~GnomeDesktop() = default;

Platform GnomeDesktop::platform() {
  // Without a session the headless object stands in, so the reference is valid either way. The
  // cast gives both branches one common type.
  Events& events = events_ ? static_cast<Events&>(*events_) : nothing_;
  Pasteboard& pasteboard = pasteboard_ ? static_cast<Pasteboard&>(*pasteboard_) : nothing_;
  return Platform{accessibility_, events, windowServer_, workspace_, pasteboard, inputSources_, capture_, clock_,
                  process_};
}

}  // namespace tarnwick::gnome
