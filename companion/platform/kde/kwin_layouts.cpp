#include "companion/platform/kde/kwin_layouts.h"

#include "companion/platform/dbus/messages.h"
#include "companion/platform/diagnostics.h"
#include "companion/platform/linux/layout_names.h"
#include "companion/platform/wayland/keymap.h"

namespace tarnwick::kde {
namespace {

constexpr const char* kLayoutsName = "org.kde.keyboard";
constexpr const char* kLayoutsPath = "/Layouts";
constexpr const char* kLayoutsInterface = "org.kde.KeyboardLayouts";
constexpr int kLayoutsCallMs = 1000;
// Status answers, as on the other desktops.
constexpr int32_t kNoSuchKwinLayout = -50;
constexpr int32_t kKwinNotDone = -1;
constexpr size_t kMostKwinLayoutsKept = 64;

// The identifiers of an a(sss) of (short name, variant, long name).
std::optional<std::vector<std::string>> layoutIdsOf(DBusMessage* message) {
  DBusMessageIter args, list;
  if (!dbus::firstArgument(message, args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY)
    return std::nullopt;
  std::vector<std::string> ids;
  for (dbus_message_iter_recurse(&args, &list); dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRUCT;
       dbus_message_iter_next(&list)) {
    DBusMessageIter fields;
    dbus_message_iter_recurse(&list, &fields);
    std::optional<std::string> name = dbus::stringAt(fields);
    std::optional<std::string> variant = dbus_message_iter_next(&fields) ? dbus::stringAt(fields) : std::nullopt;
    if (!name || !variant) return std::nullopt;
    ids.push_back(name->empty() ? "" : linux::layoutId(*name, *variant));
  }
  return ids;
}

}  // namespace

std::optional<std::vector<KwinLayout>> KwinLayouts::layouts() {
  if (!bus_) return std::nullopt;
  dbus::Pending list = bus_->send(dbus::methodCall(kLayoutsName, kLayoutsPath, kLayoutsInterface, "getLayoutsList"),
                                  kLayoutsCallMs);
  dbus::Pending current =
      bus_->send(dbus::methodCall(kLayoutsName, kLayoutsPath, kLayoutsInterface, "getLayout"), kLayoutsCallMs);
  dbus::Reply listed = list.wait();
  dbus::Reply index = current.wait();
  std::optional<std::vector<std::string>> ids = listed.ok() ? layoutIdsOf(listed.message()) : std::nullopt;
  std::optional<uint32_t> at = index.ok() ? dbus::readUint(index.message()) : std::nullopt;
  if (!ids || !at) {
    log("KWin's org.kde.KeyboardLayouts did not answer getLayoutsList and getLayout");
    return std::nullopt;
  }
  std::vector<KwinLayout> layouts;
  for (size_t i = 0; i < ids->size(); ++i) layouts.push_back({(*ids)[i], i == *at});
  return layouts;
}

std::optional<InputSource> KwinLayouts::copyCurrentKeyboardInputSource() {
  std::optional<std::vector<KwinLayout>> all = layouts();
  if (!all) return std::nullopt;
  for (const KwinLayout& layout : *all) {
    if (layout.current) return InputSource{layout.id};
  }
  return std::nullopt;
}

std::string KwinLayouts::currentLayoutId() {
  std::optional<InputSource> current = copyCurrentKeyboardInputSource();
  return current && !current->key.empty() ? current->key : "us";
}

std::optional<std::string> KwinLayouts::inputSourceId(const InputSource& source) {
  if (source.key.empty()) return std::nullopt;
  return source.key;
}

std::optional<bool> KwinLayouts::isAsciiCapable(const InputSource& source) {
  auto known = typesAscii_.find(source.key);
  if (known != typesAscii_.end()) return known->second;
  std::unique_ptr<wayland::Keymap> keymap = wayland::Keymap::build({source.key});
  if (!keymap) return std::nullopt;
  if (typesAscii_.size() >= kMostKwinLayoutsKept) typesAscii_.clear();
  return typesAscii_[source.key] = keymap->typesAsciiLetters(0);
}

std::optional<std::vector<InputSource>> KwinLayouts::createInputSourceList(const std::string& id, bool) {
  std::optional<std::vector<KwinLayout>> all = layouts();
  if (!all) return std::nullopt;
  for (const KwinLayout& layout : *all) {
    if (layout.id == id && !id.empty()) return std::vector<InputSource>{InputSource{id}};
  }
  return std::vector<InputSource>{};
}

int32_t KwinLayouts::enableInputSource(const InputSource& source) {
  std::optional<std::vector<InputSource>> found = createInputSourceList(source.key, false);
  return found && !found->empty() ? 0 : kNoSuchKwinLayout;
}

int32_t KwinLayouts::selectInputSource(const InputSource& source) {
  std::optional<std::vector<KwinLayout>> all = layouts();
  if (!all) return kKwinNotDone;
  for (uint32_t i = 0; i < all->size(); ++i) {
    if ((*all)[i].id != source.key || source.key.empty()) continue;
    dbus::Reply set = bus_->call(
        dbus::withUint(dbus::methodCall(kLayoutsName, kLayoutsPath, kLayoutsInterface, "setLayout"), i),
        kLayoutsCallMs);
    return set.ok() && dbus::readBool(set.message()).value_or(false) ? 0 : kKwinNotDone;
  }
  return kNoSuchKwinLayout;
}

std::vector<std::string> KwinLayouts::asciiLayoutIds() { return linux::usLayoutIds(); }

}  // namespace tarnwick::kde
