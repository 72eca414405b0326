/*
 * Reads the current keyboard input source and switches it, trusting a switch only once the source
 * read back has the requested identifier. A selection tries the enabled sources first and then the
 * installed ones, and the ASCII fallback runs that selection over the platform's layout list until
 * one holds. Reads that must see recent changes run the run loop first, so these calls take time
 * and their order matters. No state is kept here between calls.
 */
#include "companion/input/input_sources.h"

#include <algorithm>
#include <optional>

namespace tarnwick {
namespace {

bool isAsciiLayout(Platform& platform, const std::string& id) {
  std::vector<std::string> ids = platform.inputSources.asciiLayoutIds();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The current source's identifier without the run-loop wait.
std::string readCurrentId(Platform& platform) {
  std::optional<InputSource> source = platform.inputSources.copyCurrentKeyboardInputSource();
  if (!source) return "";
  return platform.inputSources.inputSourceId(*source).value_or("");
}

// One pass of selectInputSource: only enabled sources, or every installed
// one, enabled before it is selected.
bool selectInPass(Platform& platform, const std::string& id, bool includeAllInstalled) {
  std::optional<std::vector<InputSource>> sources = platform.inputSources.createInputSourceList(id, includeAllInstalled);
  if (!sources || sources->empty()) return false;
  const InputSource& source = sources->front();
  // The status of enabling is not checked; the selection and the read-back below decide the
  // outcome.
  if (includeAllInstalled) platform.inputSources.enableInputSource(source);
  // A refused selection returns before the wait, so it costs no run-loop time.
  if (platform.inputSources.selectInputSource(source) != 0) return false;
  // The system applies a selection asynchronously.
  platform.clock.runLoop(0.1);
  // A zero status alone is not proof, since another source can stay active.
  return currentInputSourceId(platform) == id;
}

}  // namespace

std::string currentInputSourceId(Platform& platform) {
  platform.clock.runLoop(0.02);
  return readCurrentId(platform);
}

Json inputSourceInfo(Platform& platform) {
  platform.clock.runLoop(0.02);
  // The source is copied once, so the identifier and the ASCII flag describe the same source.
  std::optional<InputSource> source = platform.inputSources.copyCurrentKeyboardInputSource();
  std::string id = source ? platform.inputSources.inputSourceId(*source).value_or("") : "";
  bool asciiCapable = source && platform.inputSources.isAsciiCapable(*source).value_or(false);
  return {{"id", id}, {"asciiCapable", asciiCapable}, {"usLayout", isAsciiLayout(platform, id)}};
}

bool selectInputSource(Platform& platform, const std::string& id) {
  // The second pass runs only if the first fails, so a source is not enabled when an enabled one
  // could be selected.
  return selectInPass(platform, id, false) || selectInPass(platform, id, true);
}

Json ensureAsciiInput(Platform& platform) {
  std::string previous = currentInputSourceId(platform);
  if (isAsciiLayout(platform, previous)) {
    return {{"ok", true}, {"switched", false}, {"previousId", previous}, {"currentId", previous}};
  }
  // The order of the platform's list is the order of preference, and each layout gets both passes
  // before the next is tried.
  for (const std::string& id : platform.inputSources.asciiLayoutIds()) {
    if (selectInputSource(platform, id)) {
      // The identifier needs no new read, because selectInputSource has just confirmed it.
      return {{"ok", true}, {"switched", true}, {"previousId", previous}, {"currentId", id}};
    }
  }
  return {{"ok", false}, {"switched", false}, {"previousId", previous}, {"currentId", currentInputSourceId(platform)}};
}

}  // namespace tarnwick
