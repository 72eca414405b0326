/*
 * Sends diagnostic lines to the installed Wire, which it does not own.
 */
#include "companion/core/diagnostics.h"

#include <atomic>

#include "companion/core/protocol.h"

namespace tarnwick {
namespace {

std::atomic<const Wire*> diagnosticWire{nullptr};

}  // namespace

void log(std::string_view message) {
  // Loaded once, so the null check and the call use the same Wire.
  if (const Wire* wire = diagnosticWire.load()) wire->log(message);
}

void setDiagnosticWire(const Wire* wire) { diagnosticWire.store(wire); }

}  // namespace tarnwick
