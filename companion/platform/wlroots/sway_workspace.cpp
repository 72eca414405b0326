/*
 * Presents the views of a sway desktop as running applications, one for each process id, and
 * brings them to the front. applicationsOf groups the snapshot's views and describeOwner fills in
 * each application from its views and desktop entry. The lookups all go through applications,
 * which keeps the list until the snapshot reads a new tree or the request ends. Activating drops
 * both the list and the snapshot, since either would show the old focus.
 */
#include "companion/platform/wlroots/sway_workspace.h"

#include <algorithm>
#include <map>

#include "common/unicode.h"
#include "companion/platform/x11/desktop_files.h"

namespace tarnwick::wlroots {
namespace {

using x11::desktopEntryFolders;
using x11::findDesktopEntry;

// Needs at least one view. The first one speaks for the whole process, and applicationsOf passes
// them by rising con id, so the name does not change with the focus.
RunningApplication describeOwner(int32_t pid, const std::vector<const SwayView*>& views, bool active,
                                 const std::vector<std::string>& folders) {
  RunningApplication app;
  app.processIdentifier = pid;
  app.active = active;
  const SwayView& first = *views.front();
  if (!first.appId.empty()) {
    app.localizedName = first.appId;
  } else if (!first.instance.empty()) {
    app.localizedName = first.instance;
  }
  // The lower-case form lets a class such as XTerm find xterm.desktop.
  std::optional<std::string> entry =
      findDesktopEntry({first.appId, first.instance, lowerDefault(first.appId)}, folders);
  // A reverse-DNS app id is used even if an entry was found; the entry then supplies only the
  // path.
  if (isApplicationId(first.appId)) {
    app.bundleIdentifier = first.appId;
  } else if (entry) {
    // A path ending in /xterm.desktop gives xterm. Without a slash, npos + 1 wraps to 0 and the
    // whole string is taken.
    std::string name = entry->substr(entry->rfind('/') + 1);
    app.bundleIdentifier = name.substr(0, name.size() - std::string(".desktop").size());
  }
  app.bundlePath = entry;
  // The scratchpad is where sway puts windows away.
  app.hidden = std::all_of(views.begin(), views.end(), [](const SwayView* v) { return v->scratchpad; });
  app.activationPolicy = kActivationPolicyRegular;
  return app;
}

bool isIdElement(std::string_view element) {
  if (element.empty() || (element[0] >= '0' && element[0] <= '9')) return false;
  return std::all_of(element.begin(), element.end(), [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
  });
}

}  // namespace

bool isApplicationId(const std::string& id) {
  if (id.size() > 255 || id.find('.') == std::string::npos) return false;
  std::string_view rest = id;
  for (;;) {
    size_t dot = rest.find('.');
    // At the last element dot is npos, and substr then takes all that is left.
    if (!isIdElement(rest.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    // After a trailing dot, as in "org.example.", the rest is empty and the next round refuses it.
    rest.remove_prefix(dot + 1);
  }
}

// Works with pointers into views, which must stay unchanged during the call; the result holds none
// of them.
std::vector<RunningApplication> applicationsOf(const SwayViews& views, const std::vector<std::string>& folders) {
  // Con ids count up as views are made: their order is the order of making.
  std::vector<const SwayView*> byId;
  for (const SwayView& view : views.frontFirst) {
    if (view.pid) byId.push_back(&view);
  }
  std::sort(byId.begin(), byId.end(), [](const SwayView* a, const SwayView* b) { return a->id < b->id; });
  std::vector<int32_t> order;
  std::map<int32_t, std::vector<const SwayView*>> viewsOf;
  for (const SwayView* view : byId) {
    auto& owned = viewsOf[*view->pid];
    // An empty list means the process is new, so it enters the order once, at its oldest view.
    if (owned.empty()) order.push_back(*view->pid);
    owned.push_back(view);
  }
  std::optional<int32_t> focusedPid;
  for (const SwayView& view : views.frontFirst) {
    // A focused view without a pid leaves this empty, and then no application is active.
    if (view.focused) focusedPid = view.pid;
  }
  std::vector<RunningApplication> apps;
  for (int32_t pid : order) apps.push_back(describeOwner(pid, viewsOf[pid], focusedPid == pid, folders));
  return apps;
}

const std::vector<RunningApplication>& SwayWorkspace::applications() {
  // Must come before generation is read: this call may fetch a new tree and raise the count.
  const SwayViews& views = snapshot_.views();
  if (!applications_ || applicationsGeneration_ != snapshot_.generation()) {
    applications_ = applicationsOf(views, desktopEntryFolders());
    applicationsGeneration_ = snapshot_.generation();
  }
  return *applications_;
}

void SwayWorkspace::requestDone() {
  // The views stay as long as the snapshot trusts them; the applications'
  // own facts are read again.
  applications_.reset();
  snapshot_.requestDone();
  ipc_.requestDone();
}

std::vector<RunningApplication> SwayWorkspace::runningApplications() { return applications(); }

std::optional<RunningApplication> SwayWorkspace::frontmostApplication() {
  for (const RunningApplication& app : applications()) {
    if (app.active) return app;
  }
  return std::nullopt;
}

std::optional<RunningApplication> SwayWorkspace::runningApplicationWithProcessIdentifier(int32_t pid) {
  for (const RunningApplication& app : applications()) {
    if (app.processIdentifier == pid) return app;
  }
  return std::nullopt;
}

std::vector<RunningApplication> SwayWorkspace::runningApplicationsWithBundleIdentifier(const std::string& bundleId) {
  // A copy, so that the erasing below leaves the kept list whole. Applications without an
  // identifier are erased too, as an empty optional differs from any string.
  std::vector<RunningApplication> apps = applications();
  std::erase_if(apps, [&](const RunningApplication& app) { return app.bundleIdentifier != bundleId; });
  return apps;
}

bool SwayWorkspace::activate(int32_t pid, unsigned) {
  // What comes to the front changes: later lookups read the tree afresh.
  applications_.reset();
  snapshot_.forget();
  for (const SwayView& view : snapshot_.views().frontFirst) {
    // Takes the process's frontmost view. activateView drops the list being walked, which works
    // because the id is passed by value and the loop ends here.
    if (view.pid == pid) return activateView(view.id);
  }
  return false;
}

bool SwayWorkspace::activateView(uint32_t id) {
  applications_.reset();
  // With nothing kept, the next look has to ask sway again and sees the new focus.
  snapshot_.forget();
  // Focusing a view in the scratchpad shows it; one on another workspace
  // switches to that workspace.
  return ipc_.run("[con_id=" + std::to_string(id) + "] focus");
}

std::optional<Json> SwayWorkspace::bundleInfoDictionary(const std::string& bundlePath) {
  return x11::readDesktopEntry(bundlePath);
}

}  // namespace tarnwick::wlroots
