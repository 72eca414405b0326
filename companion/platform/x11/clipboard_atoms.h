#pragma once
// The atoms of the clipboard services, and atom names both ways, interned
// and looked up on the backend thread and kept for its lifetime.

#include <xcb/xcb.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace tarnwick::x11 {

// The fixed atoms of selection transfers.
struct SelectionAtoms {
  xcb_atom_t clipboard = 0;
  xcb_atom_t targets = 0;
  xcb_atom_t timestamp = 0;
  xcb_atom_t incr = 0;
  xcb_atom_t utf8String = 0;
  // Where the owner puts what we asked for.
  xcb_atom_t readProperty = 0;
  // Appended to with nothing, to learn the server's time.
  xcb_atom_t timeProperty = 0;
};

// Names to atoms and back, one round trip per batch of unknown ones.
class AtomNames {
 public:
  explicit AtomNames(xcb_connection_t* connection);

  const SelectionAtoms& atoms() const { return atoms_; }
  // XCB_ATOM_NONE when the server could not be asked.
  xcb_atom_t atom(const std::string& name);
  // The name of each atom, "" where it has none.
  std::vector<std::string> names(const std::vector<xcb_atom_t>& atoms);

 private:
  void remember(xcb_atom_t atom, const std::string& name);

  xcb_connection_t* connection_;
  SelectionAtoms atoms_;
  std::unordered_map<std::string, xcb_atom_t> byName_;
  std::unordered_map<xcb_atom_t, std::string> byAtom_;
};

}  // namespace tarnwick::x11
