#include "companion/platform/atspi/messages.h"

#include <gtest/gtest.h>

#include <memory>

namespace tarnwick::atspi {
namespace {

using Message = std::unique_ptr<DBusMessage, decltype(&dbus_message_unref)>;

// A reply body built by hand, the way an application writes it.
Message reply() { return Message(dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN), &dbus_message_unref); }

// Writes the (so) pair that objectAt reads. The parameters are local copies of the pointers, so
// their addresses can be handed straight to libdbus.
void appendObject(DBusMessageIter& iter, const char* bus, const char* path) {
  DBusMessageIter fields;
  dbus_message_iter_open_container(&iter, DBUS_TYPE_STRUCT, nullptr, &fields);
  dbus_message_iter_append_basic(&fields, DBUS_TYPE_STRING, &bus);
  dbus_message_iter_append_basic(&fields, DBUS_TYPE_OBJECT_PATH, &path);
  dbus_message_iter_close_container(&iter, &fields);
}

// The fields must follow the order in which cacheItemAt takes them. The path, child count, role
// and first state word vary between items; the rest is the same for each, so the test can compare
// it with constants.
void appendCacheItem(DBusMessageIter& array, const char* path, int32_t children, uint32_t role, uint32_t states0) {
  DBusMessageIter item, list;
  dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &item);
  appendObject(item, "", path);  // an empty bus name means the application's own
  appendObject(item, ":1.5", kRootPath);
  appendObject(item, ":1.5", "/org/a11y/atspi/accessible/1");
  // The reader skips this field, but it has to be written, or the child count would be taken for
  // the index and the item refused.
  int32_t index = 0;
  dbus_message_iter_append_basic(&item, DBUS_TYPE_INT32, &index);
  dbus_message_iter_append_basic(&item, DBUS_TYPE_INT32, &children);
  dbus_message_iter_open_container(&item, DBUS_TYPE_ARRAY, "s", &list);
  const char* interfaces[] = {kAccessible, kAction};
  for (const char* name : interfaces) dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &name);
  dbus_message_iter_close_container(&item, &list);
  const char* name = "OK";
  const char* description = "Confirms";
  dbus_message_iter_append_basic(&item, DBUS_TYPE_STRING, &name);
  dbus_message_iter_append_basic(&item, DBUS_TYPE_UINT32, &role);
  dbus_message_iter_append_basic(&item, DBUS_TYPE_STRING, &description);
  dbus_message_iter_open_container(&item, DBUS_TYPE_ARRAY, "u", &list);
  // Bit 0 of the second word is state 32 (1 * 32 + 0), which gives the test a state beyond the
  // first word.
  uint32_t states[] = {states0, 1};
  for (uint32_t word : states) dbus_message_iter_append_basic(&list, DBUS_TYPE_UINT32, &word);
  dbus_message_iter_close_container(&item, &list);
  dbus_message_iter_close_container(&array, &item);
}

// Two items show that the reader steps correctly from one struct to the next, past the nested
// arrays inside each.
TEST(AtspiMessages, ReadsAnApplicationsCache) {
  Message message = reply();
  DBusMessageIter iter, array;
  dbus_message_iter_init_append(message.get(), &iter);
  // The element signature is declared before any item is written, and libdbus holds the appended
  // fields to it, so it changes together with appendCacheItem.
  dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "((so)(so)(so)iiassusau)", &array);
  appendCacheItem(array, "/org/a11y/atspi/accessible/7", 0, 43, 1u << 24);
  appendCacheItem(array, "/org/a11y/atspi/accessible/8", 3, 39, 0);
  dbus_message_iter_close_container(&iter, &array);

  std::optional<std::vector<CacheItem>> items = readCacheItems(message.get(), ":1.5");
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 2u);
  const CacheItem& first = items->front();
  // The item was written with an empty bus name, so ":1.5" here comes from the default passed to
  // readCacheItems.
  EXPECT_EQ(first.object, (ObjectRef{":1.5", "/org/a11y/atspi/accessible/7"}));
  EXPECT_EQ(first.parent, (ObjectRef{":1.5", "/org/a11y/atspi/accessible/1"}));
  EXPECT_EQ(first.childCount, 0);
  EXPECT_EQ(first.interfaces, (std::vector<std::string>{kAccessible, kAction}));
  EXPECT_EQ(first.name, "OK");
  EXPECT_EQ(first.role, 43u);
  EXPECT_EQ(first.description, "Confirms");
  // 1u << 24 in the first word is state 24; its neighbour 25 is checked below to stay unset.
  EXPECT_TRUE(hasState(first.states, 24));
  EXPECT_TRUE(hasState(first.states, 32));  // the second word
  EXPECT_FALSE(hasState(first.states, 25));
  EXPECT_EQ((*items)[1].childCount, 3);
}

TEST(AtspiMessages, RefusesAnswersOfAnotherShape) {
  Message message = reply();
  const char* text = "not a list";
  dbus_message_append_args(message.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
  EXPECT_FALSE(readCacheItems(message.get(), ":1.5"));
  EXPECT_FALSE(readObjects(message.get(), ":1.5"));
  EXPECT_FALSE(readExtents(message.get()));
  EXPECT_FALSE(readStates(message.get()));
  EXPECT_EQ(dbus::readString(message.get()), "not a list");
}

// The three children are one with its own bus name, one relying on the default, and one null
// reference.
TEST(AtspiMessages, ReadsChildrenWithTheirBusNames) {
  Message message = reply();
  DBusMessageIter iter, array;
  dbus_message_iter_init_append(message.get(), &iter);
  dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "(so)", &array);
  appendObject(array, ":1.9", "/org/a11y/atspi/accessible/3");
  appendObject(array, "", "/org/a11y/atspi/accessible/4");
  appendObject(array, ":1.9", ObjectRef::kNullPath);
  dbus_message_iter_close_container(&iter, &array);

  std::optional<std::vector<ObjectRef>> children = readObjects(message.get(), ":1.9");
  ASSERT_TRUE(children);
  // The null reference counts too: readObjects passes it on and leaves the filtering to its
  // caller.
  ASSERT_EQ(children->size(), 3u);
  EXPECT_EQ((*children)[1], (ObjectRef{":1.9", "/org/a11y/atspi/accessible/4"}));
  EXPECT_FALSE((*children)[0].null());
  // The path alone makes it null, as its bus name ":1.9" is filled in.
  EXPECT_TRUE((*children)[2].null());
}

}  // namespace
}  // namespace tarnwick::atspi
