// A clipboard owner for the live tests on a wlroots compositor, independent
// of the companion: it takes the selection with the given types, each read
// from a file, prints "owned" once the compositor has it, and serves every
// request until another client takes the selection or its input ends.
//
//   wl_clip_owner TYPE=FILE [TYPE=FILE...]   (split at the last "=")

#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {

std::map<std::string, std::string> offered;
zwlr_data_control_manager_v1* manager = nullptr;
wl_seat* seat = nullptr;
bool cancelled = false;

void onGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
    manager = static_cast<zwlr_data_control_manager_v1*>(wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat)
    seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

void onSend(void*, zwlr_data_control_source_v1*, const char* type, int32_t fd) {
  auto found = offered.find(type);
  if (found != offered.end()) {
    const std::string& data = found->second;
    for (size_t done = 0; done < data.size();) {
      ssize_t n = write(fd, data.data() + done, data.size() - done);
      if (n < 0 && errno == EAGAIN) {
        pollfd out{fd, POLLOUT, 0};
        if (poll(&out, 1, 5000) > 0) continue;
      }
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
  close(fd);
}
void onCancelled(void*, zwlr_data_control_source_v1*) { cancelled = true; }
const zwlr_data_control_source_v1_listener sourceListener = {onSend, onCancelled};

// The device's events are not needed, but a listener must be there.
void onOffer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
  zwlr_data_control_offer_v1_destroy(offer);
}
void onSelection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}
void onFinished(void*, zwlr_data_control_device_v1*) { cancelled = true; }
void onPrimary(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}
const zwlr_data_control_device_v1_listener deviceListener = {onOffer, onSelection, onFinished, onPrimary};

}  // namespace

int main(int argc, char** argv) {
  // A reader that went away must not end the owner.
  signal(SIGPIPE, SIG_IGN);
  for (int i = 1; i < argc; ++i) {
    // Types may hold "=" themselves ("text/plain;charset=utf-8"); paths here do not.
    const char* equals = std::strrchr(argv[i], '=');
    if (!equals) return 2;
    std::ifstream in(equals + 1, std::ios::binary);
    std::string type(argv[i], static_cast<size_t>(equals - argv[i]));
    offered[type] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return 1;
  wl_registry_add_listener(wl_display_get_registry(display), &registryListener, nullptr);
  wl_display_roundtrip(display);
  if (!manager || !seat) return 1;
  zwlr_data_control_device_v1* device = zwlr_data_control_manager_v1_get_data_device(manager, seat);
  zwlr_data_control_device_v1_add_listener(device, &deviceListener, nullptr);
  zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(manager);
  zwlr_data_control_source_v1_add_listener(source, &sourceListener, nullptr);
  for (const auto& entry : offered) zwlr_data_control_source_v1_offer(source, entry.first.c_str());
  zwlr_data_control_device_v1_set_selection(device, source);
  wl_display_roundtrip(display);
  std::printf("owned\n");
  std::fflush(stdout);
  pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  while (!cancelled) {
    wl_display_flush(display);
    if (poll(fds, 2, -1) < 0) break;
    if (fds[1].revents) break;  // input ended: the test is done with it
    if (fds[0].revents && wl_display_dispatch(display) < 0) break;
  }
  wl_display_disconnect(display);
  return 0;
}
