#pragma once
// The seat's data-control device on the clipboard thread: the offers the
// compositor introduces, and which of them is the selection now.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "companion/platform/wayland/display.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace tarnwick::wayland {

// One offer of the selection and the MIME types it is offered under.
struct SelectionOffer {
  zwlr_data_control_offer_v1* proxy = nullptr;
  uint64_t serial = 0;  // tells offers apart where addresses are reused
  std::vector<std::string> mimes;
};

// The data-control manager and the seat's device.
class SelectionDevice {
 public:
  // Binds data control on the connection and learns the selection; nothing
  // when the compositor offers no data control or no seat.
  static std::unique_ptr<SelectionDevice> create(WaylandDisplay& display);
  ~SelectionDevice();
  SelectionDevice(const SelectionDevice&) = delete;
  SelectionDevice& operator=(const SelectionDevice&) = delete;

  // False once the compositor has ended the device (the seat went away).
  bool usable() const { return device_ != nullptr; }
  zwlr_data_control_manager_v1* manager() const { return manager_; }
  zwlr_data_control_device_v1* device() const { return device_; }
  // The selection now; null when it is empty.
  const SelectionOffer* selection() const { return selection_; }
  // Called after each change of the selection.
  void onChange(std::function<void()> changed) { changed_ = std::move(changed); }

 private:
  explicit SelectionDevice(zwlr_data_control_manager_v1* manager) : manager_(manager) {}
  static void onDataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer);
  static void onSelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer);
  static void onFinished(void* data, zwlr_data_control_device_v1*);
  static void onPrimarySelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer);
  static void onOfferMime(void* data, zwlr_data_control_offer_v1*, const char* mime);
  // Destroys every offer but `kept`.
  void dropOffersBut(const SelectionOffer* kept);

  zwlr_data_control_manager_v1* manager_;
  zwlr_data_control_device_v1* device_ = nullptr;
  std::vector<std::unique_ptr<SelectionOffer>> offers_;  // listeners hold their address
  SelectionOffer* selection_ = nullptr;
  uint64_t lastSerial_ = 0;
  std::function<void()> changed_;
};

}  // namespace tarnwick::wayland
