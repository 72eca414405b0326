#include "companion/platform/x11/backend_thread.h"

#include <cstdlib>

namespace tarnwick::x11 {

std::unique_ptr<BackendThread> BackendThread::open() {
  std::unique_ptr<Connection> connection = Connection::open();
  if (!connection) return nullptr;
  std::unique_ptr<linux::ServiceThread> jobs = linux::ServiceThread::create();
  if (!jobs) return nullptr;
  return std::unique_ptr<BackendThread>(new BackendThread(std::move(connection), std::move(jobs)));
}

BackendThread::BackendThread(std::unique_ptr<Connection> connection, std::unique_ptr<linux::ServiceThread> jobs)
    : connection_(std::move(connection)), jobs_(std::move(jobs)) {
  xcb_connection_t* c = connection_->xcb();
  window_ = xcb_generate_id(c);
  // Property changes on it carry server timestamps and incoming pieces.
  uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_->root(), -10, -10, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
  static constexpr char kName[] = "tarnwick-companion selections";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof(kName) - 1,
                      kName);
  connection_->flush("xcb_create_window (selections)");
}

BackendThread::~BackendThread() {
  jobs_->stop();
  services_.clear();
}

void BackendThread::takeIn() {
  if (!alive()) return;
  // Replies waited for by a handler can queue further events; the loop
  // takes those too before the thread sleeps.
  while (xcb_generic_event_t* event = xcb_poll_for_event(xcb())) {
    for (auto& service : services_) {
      if (service->handle(*event)) break;
    }
    std::free(event);
  }
}

void BackendThread::beforeWait(std::vector<pollfd>& fds) {
  if (alive()) connection_->flush("serving selections");
  checkConnection();
  fds.push_back({alive() ? xcb_get_file_descriptor(xcb()) : -1, POLLIN, 0});
}

void BackendThread::checkConnection() {
  if (!alive() || connection_->alive("serving selections and input history")) return;
  jobs_->lose();
}

}  // namespace tarnwick::x11
