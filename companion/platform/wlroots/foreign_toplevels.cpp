/*
 * Follows the compositor's toplevel events and turns them into a window list on request. The
 * manager listener adds an entry for each announced handle, and the handle listener writes into
 * that entry's pending fields until a done event makes them current. views() makes a round trip,
 * drops closed entries and builds views from the rest, which copyWindowInfo hands to windowList.
 */
#include "companion/platform/wlroots/foreign_toplevels.h"

#include <algorithm>

#include "companion/platform/wlroots/sway_window_server.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace tarnwick::wlroots {

// The protocol's events, written into the toplevels they concern.
struct ForeignToplevelListener {
  // data is the entry address given to add_listener in toplevel(), so an entry must stay at that
  // address for as long as its handle can send events.
  static ForeignToplevel& of(void* data) { return *static_cast<ForeignToplevel*>(data); }

  static void title(void* data, zwlr_foreign_toplevel_handle_v1*, const char* text) {
    of(data).pendingTitle = text ? text : "";
  }
  static void appId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* text) {
    of(data).pendingAppId = text ? text : "";
  }
  static void outputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
  static void outputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
  static void state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
    ForeignToplevel& t = of(data);
    // Each event carries the whole set of states, so both flags start from false: an array without
    // the minimized value means the window is no longer minimized.
    t.pendingActivated = t.pendingMinimized = false;
    const uint32_t* entry = static_cast<const uint32_t*>(states->data);
    // size counts bytes: 8 bytes hold two states.
    for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
      if (entry[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) t.pendingActivated = true;
      if (entry[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED) t.pendingMinimized = true;
    }
  }
  static void done(void* data, zwlr_foreign_toplevel_handle_v1*) {
    ForeignToplevel& t = of(data);
    // Copied, not moved: a later batch that changes only the title still finds the app id and
    // flags in the pending fields.
    t.title = t.pendingTitle;
    t.appId = t.pendingAppId;
    t.activated = t.pendingActivated;
    t.minimized = t.pendingMinimized;
  }
  // Only marks the entry; views() destroys the handle and erases it.
  static void closed(void* data, zwlr_foreign_toplevel_handle_v1*) { of(data).closed = true; }
  static void parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

  // The handlers must stand in the order of the protocol's events.
  static constexpr zwlr_foreign_toplevel_handle_v1_listener kHandle = {title, appId, outputEnter, outputLeave,
                                                                       state, done,  closed,      parent};

  static void toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
    auto* self = static_cast<ForeignToplevels*>(data);
    auto entry = std::make_unique<ForeignToplevel>();
    entry->handle = handle;
    entry->id = self->nextId_++;
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandle, entry.get());
    self->toplevels_.push_back(std::move(entry));
  }
  static void finished(void*, zwlr_foreign_toplevel_manager_v1*) {}

  static constexpr zwlr_foreign_toplevel_manager_v1_listener kManager = {toplevel, finished};
};

std::unique_ptr<ForeignToplevels> ForeignToplevels::create(wayland::WaylandDisplay& display) {
  auto* manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
      display.bind(&zwlr_foreign_toplevel_manager_v1_interface, 3));
  if (!manager) return nullptr;
  std::unique_ptr<ForeignToplevels> toplevels(new ForeignToplevels(display, manager));
  zwlr_foreign_toplevel_manager_v1_add_listener(manager, &ForeignToplevelListener::kManager, toplevels.get());
  // Gives the compositor the chance to announce windows that are already open.
  display.roundtrip();
  return toplevels;
}

ForeignToplevels::~ForeignToplevels() {
  for (const auto& t : toplevels_) zwlr_foreign_toplevel_handle_v1_destroy(t->handle);
  zwlr_foreign_toplevel_manager_v1_destroy(manager_);
  // The destroy requests wait in the client's buffer until it is flushed.
  display_.flush();
}

SwayViews ForeignToplevels::views() {
  SwayViews views;
  // The events since the last look arrive with one round trip.
  if (!display_.roundtrip()) return views;
  views.answered = true;
  // The predicate runs once per entry, so each closed handle is destroyed once, just before its
  // entry goes.
  std::erase_if(toplevels_, [](const std::unique_ptr<ForeignToplevel>& t) {
    if (t->closed) zwlr_foreign_toplevel_handle_v1_destroy(t->handle);
    return t->closed;
  });
  for (const auto& t : toplevels_) {
    SwayView view;
    view.id = t->id;
    view.appId = t->appId;
    view.title = t->title;
    view.focused = t->activated;
    view.visible = !t->minimized;
    views.frontFirst.push_back(std::move(view));
  }
  // Stable, so the others keep their order: A, B, C with B focused becomes B, A, C.
  std::stable_partition(views.frontFirst.begin(), views.frontFirst.end(), [](const SwayView& v) { return v.focused; });
  return views;
}

std::optional<Json> ForeignToplevelWindowServer::copyWindowInfo(uint32_t options, uint32_t relativeToWindow) {
  return windowList(toplevels_.views(), options, relativeToWindow);
}

}  // namespace tarnwick::wlroots
