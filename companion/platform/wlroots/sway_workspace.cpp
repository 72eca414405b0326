#include "companion/platform/wlroots/sway_workspace.h"

#include <algorithm>

#include "common/unicode.h"
#include "companion/platform/linux/desktop_files.h"

namespace tarnwick::wlroots {
namespace {

using linux::desktopEntryFolders;

// What a view tells about its owner.
WindowOwner ownerOfView(const SwayView& view) {
  WindowOwner owner;
  owner.pid = *view.pid;
  owner.name = !view.appId.empty() ? view.appId : view.instance;
  owner.entryIds = {view.appId, view.instance, lowerDefault(view.appId)};
  if (linux::isApplicationId(view.appId)) owner.applicationId = view.appId;
  // The scratchpad is where sway puts windows away.
  owner.hidden = view.scratchpad;
  return owner;
}

}  // namespace

std::vector<RunningApplication> applicationsOf(const SwayViews& views, const std::vector<std::string>& folders) {
  // Con ids count up as views are made: their order is the order of making.
  std::vector<const SwayView*> byId;
  for (const SwayView& view : views.frontFirst) {
    if (view.pid) byId.push_back(&view);
  }
  std::sort(byId.begin(), byId.end(), [](const SwayView* a, const SwayView* b) { return a->id < b->id; });
  std::vector<WindowOwner> owners;
  for (const SwayView* view : byId) owners.push_back(ownerOfView(*view));
  std::optional<int32_t> focusedPid;
  for (const SwayView& view : views.frontFirst) {
    if (view.focused) focusedPid = view.pid;
  }
  return tarnwick::applicationsOf(owners, focusedPid, folders);
}

const std::vector<RunningApplication>& SwayWorkspace::applications() {
  const SwayViews& views = snapshot_.views();
  return applicationsFor(snapshot_.generation(), [&] { return applicationsOf(views, desktopEntryFolders()); });
}

void SwayWorkspace::requestDone() {
  // The views stay as long as the snapshot trusts them; the applications'
  // own facts are read again.
  forgetApplications();
  snapshot_.requestDone();
  ipc_.requestDone();
}

bool SwayWorkspace::activate(int32_t pid, unsigned) {
  // What comes to the front changes: later lookups read the tree afresh.
  forgetApplications();
  snapshot_.forget();
  for (const SwayView& view : snapshot_.views().frontFirst) {
    if (view.pid == pid) return activateView(view.id);
  }
  return false;
}

bool SwayWorkspace::activateView(uint32_t id) {
  forgetApplications();
  snapshot_.forget();
  // Focusing a view in the scratchpad shows it; one on another workspace
  // switches to that workspace.
  return ipc_.run("[con_id=" + std::to_string(id) + "] focus");
}

}  // namespace tarnwick::wlroots
