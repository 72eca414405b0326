#include "companion/platform/x11/input_sources.h"

// The XKB header names a member "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <cstring>

#include "companion/platform/x11/input_sources_ascii.h"
#include "companion/platform/x11/input_sources_keymap.h"

namespace tarnwick::x11 {
namespace {

// Status answers: no layout by that identifier is configured (or
// installed), and the server did not confirm or carry out a request.
constexpr int32_t kNoSuchLayout = -50;
constexpr int32_t kNotConfirmed = -1;

}  // namespace

X11InputSources::X11InputSources(Connection& connection) : connection_(connection) {}

X11InputSources::~X11InputSources() {
  if (context_) xkb_context_unref(context_);
}

// The first call makes the round trips and later ones reuse its answer, adding only whether the
// connection still lives. The server has to be asked to use XKB before any other XKB request is
// made.
bool X11InputSources::xkbReady() {
  if (xkbReady_) return *xkbReady_ && connection_.alive();
  xcb_connection_t* c = connection_.xcb();
  auto use = ownReply(xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
  xkbReady_ = use && use->supported;
  const char* name = "_XKB_RULES_NAMES";
  // The 1 asks for the atom only if it already exists; otherwise it stays XCB_ATOM_NONE and
  // rulesNames() gives nothing.
  auto atom = ownReply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::strlen(name), name), nullptr));
  if (atom) rulesNamesAtom_ = atom->atom;
  // The keymap is built from what the server sends, so the context needs neither include folders
  // nor environment settings.
  context_ = xkb_context_new(
      static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
  return *xkbReady_;
}

std::optional<RulesNames> X11InputSources::rulesNames() {
  if (!xkbReady() || rulesNamesAtom_ == XCB_ATOM_NONE) return std::nullopt;
  xcb_connection_t* c = connection_.xcb();
  // The length counts 32-bit units, so up to 16384 bytes are read.
  auto cookie = xcb_get_property(c, 0, connection_.root(), rulesNamesAtom_, XCB_ATOM_STRING, 0, 4096);
  auto reply = ownReply(xcb_get_property_reply(c, cookie, nullptr));
  // A missing property comes back with format 0 and is turned away here too.
  if (!reply || reply->format != 8) return std::nullopt;
  return parseRulesNames(propertyBytes(reply.get()));
}

// With the identifiers {"us", "de"}, "de" is group 1. If one is listed twice, the first group
// wins.
std::optional<uint8_t> X11InputSources::groupOf(const std::string& layout) {
  std::optional<RulesNames> names = rulesNames();
  if (!names) return std::nullopt;
  std::vector<std::string> ids = configuredLayoutIds(*names);
  auto found = std::find(ids.begin(), ids.end(), layout);
  if (found == ids.end()) return std::nullopt;
  return static_cast<uint8_t>(found - ids.begin());
}

std::optional<uint8_t> X11InputSources::lockedGroup() {
  if (!xkbReady()) return std::nullopt;
  xcb_connection_t* c = connection_.xcb();
  auto state = ownReply(xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD), nullptr));
  if (!state) return std::nullopt;
  return state->lockedGroup;
}

std::vector<std::string> X11InputSources::installedLayouts() {
  std::optional<RulesNames> names = rulesNames();
  return linux::readInstalledLayouts(names ? names->rules : "");
}

std::optional<InputSource> X11InputSources::copyCurrentKeyboardInputSource() {
  std::optional<uint8_t> group = lockedGroup();
  std::optional<RulesNames> names = rulesNames();
  if (!group || !names) return std::nullopt;
  std::vector<std::string> ids = configuredLayoutIds(*names);
  // The server may have locked a group that the names don't cover; this keeps the index inside the
  // list.
  if (*group >= ids.size()) return std::nullopt;
  return InputSource{ids[*group]};
}

std::optional<std::string> X11InputSources::inputSourceId(const InputSource& source) {
  if (source.key.empty()) return std::nullopt;
  return source.key;
}

std::optional<bool> X11InputSources::isAsciiCapable(const InputSource& source) {
  // This lookup must come before context_ is used, since it is what creates the context on first
  // use.
  std::optional<uint8_t> group = groupOf(source.key);
  if (!group) return std::nullopt;
  return groupTypesAsciiLetters(connection_.xcb(), context_, *group);
}

std::optional<std::vector<InputSource>> X11InputSources::createInputSourceList(const std::string& id,
                                                                               bool includeAllInstalled) {
  std::optional<RulesNames> names = rulesNames();
  if (!names) return std::nullopt;
  std::vector<std::string> ids = configuredLayoutIds(*names);
  // The installed list is read from disk only when the configured layouts lack the identifier. An
  // unknown identifier gives an empty list, while nothing at all means that the names couldn't be
  // read.
  if (includeAllInstalled && std::find(ids.begin(), ids.end(), id) == ids.end()) ids = installedLayouts();
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) return std::vector<InputSource>{};
  return std::vector<InputSource>{InputSource{id}};
}

int32_t X11InputSources::enableInputSource(const InputSource& source) {
  const std::string& layout = source.key;
  // A layout that already has a group counts as enabled, so it is never added twice.
  if (groupOf(layout)) return 0;
  std::optional<RulesNames> names = rulesNames();
  std::vector<std::string> installed = installedLayouts();
  if (!names || std::find(installed.begin(), installed.end(), layout) == installed.end()) return kNoSuchLayout;
  return addLayoutGroup(connection_, rulesNamesAtom_, *names, layout) ? 0 : kNotConfirmed;
}

int32_t X11InputSources::selectInputSource(const InputSource& source) {
  std::optional<uint8_t> group = groupOf(source.key);
  if (!group) return kNoSuchLayout;
  // The zero masks leave modifiers and latches alone; the 1 says that the group is to be locked.
  xcb_xkb_latch_lock_state(connection_.xcb(), XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, *group, 0, 0, 0);
  // The state read after the request is the server's answer to it.
  if (lockedGroup() != group) return kNotConfirmed;
  return 0;
}

}  // namespace tarnwick::x11
