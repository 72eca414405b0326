/*
 * Words the platform's accessibility and screen-capture checks as "granted" or "denied". A request
 * triggers the prompt first and then repeats the non-prompting check that the snapshot uses.
 */
#include "companion/queries/permissions.h"

namespace tarnwick {
namespace {

const char* state(bool granted) { return granted ? "granted" : "denied"; }

}  // namespace

Json permissionSnapshot(Platform& platform) {
  return {{"accessibility", state(platform.ax.isProcessTrusted(false))},
          {"screen-capture", state(platform.capture.preflightAccess())}};
}

Json requestPermission(Platform& platform, const std::string& kind) {
  if (kind == "accessibility") {
    platform.ax.isProcessTrusted(true);  // prompts; the answer is read afresh below
    return {{"kind", "accessibility"}, {"state", state(platform.ax.isProcessTrusted(false))}};
  }
  if (kind == "screen-capture" || kind == "screen-recording") {
    platform.capture.requestAccess();
    return {{"kind", "screen-capture"}, {"state", state(platform.capture.preflightAccess())}};
  }
  // Kinds match case-sensitively, and an unknown one is echoed back unchanged.
  return {{"kind", kind}, {"state", "not-determined"}};
}

}  // namespace tarnwick
