#include "companion/platform/x11/input_sources_keymap.h"

#include <sys/uio.h>
#include <xcb/xcbext.h>

// The XKB header names a member "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <array>
#include <optional>

#include "companion/platform/x11/text_keys.h"

namespace tarnwick::x11 {
namespace {

// The names of the keymap's components, in the order the server lists them
// for these bits.
constexpr uint32_t kComponentNames = XCB_XKB_NAME_DETAIL_KEYCODES | XCB_XKB_NAME_DETAIL_GEOMETRY |
                                     XCB_XKB_NAME_DETAIL_SYMBOLS | XCB_XKB_NAME_DETAIL_TYPES |
                                     XCB_XKB_NAME_DETAIL_COMPAT;
constexpr uint16_t kAllParts = 0xff;
// The server fails the request if a needed part is missing, but not for one that is merely wanted,
// so a keymap without geometry still loads.
constexpr uint16_t kPartsButGeometry = kAllParts & ~XCB_XKB_GBN_DETAIL_GEOMETRY;

std::optional<KeymapComponents> currentComponents(xcb_connection_t* c) {
  auto names = ownReply(xcb_xkb_get_names_reply(c, xcb_xkb_get_names(c, XCB_XKB_ID_USE_CORE_KBD, kComponentNames),
                                                nullptr));
  if (!names || (names->which & kComponentNames) != kComponentNames || names->length < 5) return std::nullopt;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_xkb_get_names_value_list(names.get()));
  std::array<xcb_get_atom_name_cookie_t, 5> cookies;
  // All five requests go out before the first reply is awaited, which costs one round trip instead
  // of five.
  for (size_t i = 0; i < cookies.size(); ++i) cookies[i] = xcb_get_atom_name(c, atoms[i]);
  std::array<std::string, 5> text;
  for (size_t i = 0; i < cookies.size(); ++i) {
    auto name = ownReply(xcb_get_atom_name_reply(c, cookies[i], nullptr));
    if (name) text[i] = std::string(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
  }
  // The other names may stay empty, but the new layout is appended to the symbols, so there is
  // nothing to build on without them.
  if (text[2].empty()) return std::nullopt;
  // The server lists keycodes, geometry, symbols, types, compat; the struct takes keycodes, types,
  // compat, symbols, geometry, hence 0, 3, 4, 2, 1.
  return KeymapComponents{text[0], text[3], text[4], text[2], text[1]};
}

// GetKbdByName with component names, which XCB's own request cannot carry.
bool loadKeymap(xcb_connection_t* c, const KeymapComponents& components) {
  std::optional<std::string> body = componentNamesBody(components);
  if (!body) return false;
  xcb_xkb_get_kbd_by_name_request_t fixed{};
  fixed.deviceSpec = XCB_XKB_ID_USE_CORE_KBD;
  fixed.need = kPartsButGeometry;
  fixed.want = kAllParts;
  fixed.load = 1;
  // XCB uses the two entries before the pointer it is given for itself, so the request's own two
  // parts start at index 2.
  iovec parts[4] = {{}, {}, {&fixed, sizeof fixed}, {body->data(), body->size()}};
  xcb_protocol_request_t request{2, &xcb_xkb_id, XCB_XKB_GET_KBD_BY_NAME, 0};
  xcb_xkb_get_kbd_by_name_cookie_t cookie{xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &request)};
  auto reply = ownReply(xcb_xkb_get_kbd_by_name_reply(c, cookie, nullptr));
  return reply && reply->loaded;
}

}  // namespace

bool addLayoutGroup(Connection& connection, xcb_atom_t rulesNamesAtom, RulesNames names, const std::string& id) {
  if (names.layouts.size() >= linux::kMostLayouts || rulesNamesAtom == XCB_ATOM_NONE) return false;
  xcb_connection_t* c = connection.xcb();
  std::optional<KeymapComponents> components = currentComponents(c);
  if (!components) return false;
  components->symbols = symbolsWithLayout(components->symbols, id, names.layouts.size());
  if (!loadKeymap(c, *components)) return false;
  TextKeys::keymapReplaced();
  auto [layout, variant] = linux::splitLayoutId(id);
  names.variants.resize(names.layouts.size());
  names.layouts.push_back(layout);
  names.variants.push_back(variant);
  std::string bytes = formatRulesNames(names);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, connection.root(), rulesNamesAtom, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(bytes.size()), bytes.data());
  return connection.sync("recording the keyboard's layouts");
}

}  // namespace tarnwick::x11
