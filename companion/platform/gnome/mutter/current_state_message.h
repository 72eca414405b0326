#pragma once
// Mutter's GetCurrentState reply built for tests: the monitors described
// by a few numbers each, written with the types mutter writes.

#include <dbus/dbus.h>

#include <cstdint>
#include <vector>

namespace tarnwick::mutter::testing {

// A monitor as the reply describes it: its connector, its current mode and
// its logical monitor's place.
struct Screen {
  const char* connector;
  int32_t width, height;  // the current mode
  int32_t x, y;
  double scale;
  uint32_t transform;
  bool primary;
  bool hasCurrentMode = true;
};

// Builds D-Bus values one container at a time.
class Writer {
 public:
  explicit Writer(DBusMessage* m) { dbus_message_iter_init_append(m, &stack_[0]); }
  void open(int type, const char* signature) {
    dbus_message_iter_open_container(&stack_[depth_], type, signature, &stack_[depth_ + 1]);
    ++depth_;
  }
  void close() {
    --depth_;
    dbus_message_iter_close_container(&stack_[depth_], &stack_[depth_ + 1]);
  }
  template <typename T>
  void add(int type, T value) {
    dbus_message_iter_append_basic(&stack_[depth_], type, &value);
  }
  void monitorId(const char* connector) {
    open(DBUS_TYPE_STRUCT, nullptr);
    for (const char* s : {connector, "vendor", "product", "serial"}) add(DBUS_TYPE_STRING, s);
    close();
  }
  // An a{sv} with one entry of a basic type, or none.
  template <typename T>
  void properties(const char* key, int type, const char* signature, T value) {
    open(DBUS_TYPE_ARRAY, "{sv}");
    if (key) {
      open(DBUS_TYPE_DICT_ENTRY, nullptr);
      add(DBUS_TYPE_STRING, key);
      open(DBUS_TYPE_VARIANT, signature);
      add(type, value);
      close();
      close();
    }
    close();
  }
  void noProperties() { properties<dbus_bool_t>(nullptr, DBUS_TYPE_BOOLEAN, "b", FALSE); }

 private:
  DBusMessageIter stack_[8];
  int depth_ = 0;
};

// Appends GetCurrentState's reply for these monitors, in the layout mode
// given (1 logical, 2 physical).
inline void appendCurrentState(DBusMessage* m, const std::vector<Screen>& screens, uint32_t layoutMode) {
  Writer w(m);
  w.add<uint32_t>(DBUS_TYPE_UINT32, 7);
  w.open(DBUS_TYPE_ARRAY, "((ssss)a(siiddada{sv})a{sv})");
  for (const Screen& s : screens) {
    w.open(DBUS_TYPE_STRUCT, nullptr);
    w.monitorId(s.connector);
    w.open(DBUS_TYPE_ARRAY, "(siiddada{sv})");
    // A mode that is not current first, then the current one.
    for (bool current : {false, true}) {
      w.open(DBUS_TYPE_STRUCT, nullptr);
      w.add(DBUS_TYPE_STRING, current ? "current" : "other");
      w.add<int32_t>(DBUS_TYPE_INT32, current ? s.width : 640);
      w.add<int32_t>(DBUS_TYPE_INT32, current ? s.height : 480);
      w.add(DBUS_TYPE_DOUBLE, 60.0);
      w.add(DBUS_TYPE_DOUBLE, 1.0);
      w.open(DBUS_TYPE_ARRAY, "d");
      w.add(DBUS_TYPE_DOUBLE, 1.0);
      w.close();
      w.properties("is-current", DBUS_TYPE_BOOLEAN, "b", dbus_bool_t(current && s.hasCurrentMode));
      w.close();
    }
    w.close();
    w.noProperties();
    w.close();
  }
  w.close();
  w.open(DBUS_TYPE_ARRAY, "(iiduba(ssss)a{sv})");
  for (const Screen& s : screens) {
    w.open(DBUS_TYPE_STRUCT, nullptr);
    w.add(DBUS_TYPE_INT32, s.x);
    w.add(DBUS_TYPE_INT32, s.y);
    w.add(DBUS_TYPE_DOUBLE, s.scale);
    w.add(DBUS_TYPE_UINT32, s.transform);
    w.add(DBUS_TYPE_BOOLEAN, dbus_bool_t(s.primary));
    w.open(DBUS_TYPE_ARRAY, "(ssss)");
    w.monitorId(s.connector);
    w.close();
    w.noProperties();
    w.close();
  }
  w.close();
  w.properties("layout-mode", DBUS_TYPE_UINT32, "u", layoutMode);
}

}  // namespace tarnwick::mutter::testing
