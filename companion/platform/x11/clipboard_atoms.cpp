/*
 * Translates between atoms and their names through two maps that remember fills together, so a
 * known pair costs no traffic. The constructor interns the fixed atoms and seeds the maps with
 * them. Later lookups go to the server just for what the maps lack. Batches send all their
 * requests before waiting for the first reply, which keeps a long target list to about one round
 * trip.
 */
#include "companion/platform/x11/clipboard_atoms.h"

#include <cstring>

#include "companion/platform/x11/connection.h"

namespace tarnwick::x11 {

AtomNames::AtomNames(xcb_connection_t* connection) : connection_(connection) {
  struct Fixed {
    const char* name;
    xcb_atom_t* slot;
  };
  const Fixed fixed[] = {
      {"CLIPBOARD", &atoms_.clipboard},
      {"TARGETS", &atoms_.targets},
      {"TIMESTAMP", &atoms_.timestamp},
      {"INCR", &atoms_.incr},
      {"UTF8_STRING", &atoms_.utf8String},
      {"_TARNWICK_SELECTION", &atoms_.readProperty},
      {"_TARNWICK_TIME", &atoms_.timeProperty},
  };
  std::vector<xcb_intern_atom_cookie_t> cookies;
  for (const Fixed& f : fixed) cookies.push_back(xcb_intern_atom(connection_, 0, std::strlen(f.name), f.name));
  for (size_t i = 0; i < cookies.size(); ++i) {
    // A failed intern leaves the slot at XCB_ATOM_NONE and is not remembered, so atom() would ask
    // for that name again.
    auto reply = ownReply(xcb_intern_atom_reply(connection_, cookies[i], nullptr));
    *fixed[i].slot = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    if (reply) remember(reply->atom, fixed[i].name);
  }
}

void AtomNames::remember(xcb_atom_t atom, const std::string& name) {
  byName_[name] = atom;
  byAtom_[atom] = name;
}

// Blocks for a round trip on an unknown name. The 0 passed as only_if_exists makes the server
// create the atom if nobody has yet.
xcb_atom_t AtomNames::atom(const std::string& name) {
  if (auto known = byName_.find(name); known != byName_.end()) return known->second;
  auto reply = ownReply(
      xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, name.size(), name.data()), nullptr));
  if (!reply) return XCB_ATOM_NONE;
  remember(reply->atom, name);
  return reply->atom;
}

std::vector<std::string> AtomNames::names(const std::vector<xcb_atom_t>& atoms) {
  // A cookie with sequence 0 marks an atom that was already known and for which no request was
  // sent.
  std::vector<xcb_get_atom_name_cookie_t> cookies(atoms.size(), xcb_get_atom_name_cookie_t{0});
  for (size_t i = 0; i < atoms.size(); ++i) {
    if (!byAtom_.count(atoms[i])) cookies[i] = xcb_get_atom_name(connection_, atoms[i]);
  }
  std::vector<std::string> out;
  for (size_t i = 0; i < atoms.size(); ++i) {
    if (auto known = byAtom_.find(atoms[i]); known != byAtom_.end()) {
      // An atom listed twice was asked for twice.
      if (cookies[i].sequence) xcb_discard_reply(connection_, cookies[i].sequence);
      out.push_back(known->second);
      continue;
    }
    auto reply = ownReply(xcb_get_atom_name_reply(connection_, cookies[i], nullptr));
    std::string name = reply ? std::string(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()))
                             : std::string();
    // Failures are not remembered, so the atom is asked for again next time; the caller still gets
    // "" at this index, keeping the output aligned with the input.
    if (!name.empty()) remember(atoms[i], name);
    out.push_back(name);
  }
  return out;
}

}  // namespace tarnwick::x11
