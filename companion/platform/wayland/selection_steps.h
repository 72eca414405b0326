#pragma once
// What a read of the selection asks its owner for: each type identifier
// once, through the MIME type that carries it best.

#include <string>
#include <vector>

namespace tarnwick::wayland {

// One MIME type to receive and the type identifier its data is kept under.
struct ReadStep {
  std::string mime;
  std::string type;

  bool operator==(const ReadStep&) const = default;
};

// The steps for a selection offered under these MIME types, in the order of
// their identifiers' first offer. Control targets are never asked for, and
// plain text comes through text/plain;charset=utf-8 when that is offered
// (other text names may carry another encoding).
std::vector<ReadStep> readSteps(const std::vector<std::string>& mimes);

}  // namespace tarnwick::wayland
