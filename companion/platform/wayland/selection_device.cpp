/*
 * Tracks which clipboard offer is the seat's current selection by listening to a data-control
 * device. An announced offer is stored first, gathers its MIME types, and becomes current only
 * when a selection event names its proxy; the other offers are then destroyed. create() takes in
 * the first events through a round trip, so the device it returns already knows the selection.
 * Once the compositor finishes the device, selection_ is empty and usable() is false.
 */
#include "companion/platform/wayland/selection_device.h"

#include <algorithm>

namespace tarnwick::wayland {

std::unique_ptr<SelectionDevice> SelectionDevice::create(WaylandDisplay& display) {
  if (!display.seat()) return nullptr;
  // Version 1: the primary selection is not the pasteboard, and its offers
  // would only be traffic.
  auto* manager = static_cast<zwlr_data_control_manager_v1*>(display.bind(&zwlr_data_control_manager_v1_interface, 1));
  if (!manager) return nullptr;
  // libwayland keeps a pointer to this table, not a copy, so the table has to outlive the device.
  static const zwlr_data_control_device_v1_listener listener = {onDataOffer, onSelection, onFinished,
                                                                onPrimarySelection};
  std::unique_ptr<SelectionDevice> device(new SelectionDevice(manager));
  device->device_ = zwlr_data_control_manager_v1_get_data_device(manager, display.seat());
  zwlr_data_control_device_v1_add_listener(device->device_, &listener, device.get());
  // The compositor announces the selection as the device is bound.
  if (!display.roundtrip()) return nullptr;
  return device;
}

SelectionDevice::~SelectionDevice() {
  // Offers go before the device and manager they came through; device_ is already null if
  // onFinished() ran.
  dropOffersBut(nullptr);
  if (device_) zwlr_data_control_device_v1_destroy(device_);
  zwlr_data_control_manager_v1_destroy(manager_);
}

void SelectionDevice::onDataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* proxy) {
  static const zwlr_data_control_offer_v1_listener listener = {onOfferMime};
  auto* self = static_cast<SelectionDevice*>(data);
  auto offer = std::make_unique<SelectionOffer>();
  offer->proxy = proxy;
  offer->serial = ++self->lastSerial_;
  // The listener holds the raw SelectionOffer address, which the unique_ptr keeps fixed while the
  // vector grows.
  zwlr_data_control_offer_v1_add_listener(proxy, &listener, offer.get());
  self->offers_.push_back(std::move(offer));
}

void SelectionDevice::onOfferMime(void* data, zwlr_data_control_offer_v1*, const char* mime) {
  static_cast<SelectionOffer*>(data)->mimes.emplace_back(mime);
}

void SelectionDevice::onSelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* proxy) {
  auto* self = static_cast<SelectionDevice*>(data);
  auto offer = std::find_if(self->offers_.begin(), self->offers_.end(),
                            [&](const std::unique_ptr<SelectionOffer>& o) { return o->proxy == proxy; });
  // A null proxy announces an empty selection. selection_ moves on before the drop below, so it is
  // not left pointing at a destroyed offer.
  self->selection_ = proxy && offer != self->offers_.end() ? offer->get() : nullptr;
  // The offer before this one is over, and so is any offer never selected.
  self->dropOffersBut(self->selection_);
  if (self->changed_) self->changed_();
}

void SelectionDevice::onPrimarySelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {
  // Not asked for (version 1); an offer that comes anyway is not kept.
  auto* self = static_cast<SelectionDevice*>(data);
  self->dropOffersBut(self->selection_);
}

void SelectionDevice::onFinished(void* data, zwlr_data_control_device_v1*) {
  auto* self = static_cast<SelectionDevice*>(data);
  zwlr_data_control_device_v1_destroy(self->device_);
  // Cleared before changed_ runs, so the callback already sees an unusable device and no
  // selection.
  self->device_ = nullptr;
  self->selection_ = nullptr;
  self->dropOffersBut(nullptr);
  if (self->changed_) self->changed_();
}

void SelectionDevice::dropOffersBut(const SelectionOffer* kept) {
  std::erase_if(offers_, [&](const std::unique_ptr<SelectionOffer>& offer) {
    if (offer.get() == kept) return false;
    zwlr_data_control_offer_v1_destroy(offer->proxy);
    return true;
  });
}

}  // namespace tarnwick::wayland
