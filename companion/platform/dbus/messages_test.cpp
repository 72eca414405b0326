#include "companion/platform/dbus/messages.h"

#include <gtest/gtest.h>

#include <memory>

namespace tarnwick::dbus {
namespace {

using Message = std::unique_ptr<DBusMessage, decltype(&dbus_message_unref)>;

// A reply whose body is one basic value of the type given.
Message replyWith(int type, const void* value) {
  Message message(dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN), &dbus_message_unref);
  dbus_message_append_args(message.get(), type, value, DBUS_TYPE_INVALID);
  return message;
}

// A reply whose body is a variant holding a string.
Message variantString(const char* text) {
  Message message(dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN), &dbus_message_unref);
  DBusMessageIter iter, variant;
  dbus_message_iter_init_append(message.get(), &iter);
  dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, "s", &variant);
  dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &text);
  dbus_message_iter_close_container(&iter, &variant);
  return message;
}

TEST(DbusMessages, EachReaderTakesOnlyTheShapeItNames) {
  const char* text = "text/html";
  const char* path = "/org/example/Session";
  uint32_t number = 42;
  int32_t negative = -3;
  dbus_bool_t yes = TRUE;
  dbus_uint64_t big = uint64_t{1} << 40;
  Message string = replyWith(DBUS_TYPE_STRING, &text);
  Message objectPath = replyWith(DBUS_TYPE_OBJECT_PATH, &path);
  Message uint = replyWith(DBUS_TYPE_UINT32, &number);
  Message sint = replyWith(DBUS_TYPE_INT32, &negative);
  Message flag = replyWith(DBUS_TYPE_BOOLEAN, &yes);
  Message wide = replyWith(DBUS_TYPE_UINT64, &big);
  Message variant = variantString("abc");
  Message empty(dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN), &dbus_message_unref);

  EXPECT_EQ(readUint(uint.get()), 42u);
  EXPECT_EQ(readInt(sint.get()), -3);
  EXPECT_EQ(readBool(flag.get()), true);
  EXPECT_EQ(readUint64(wide.get()), uint64_t{1} << 40);
  EXPECT_EQ(readVariantString(variant.get()), "abc");
  // A string reader takes an object path too; the path reader only a path.
  EXPECT_EQ(readString(string.get()), "text/html");
  EXPECT_EQ(readString(objectPath.get()), "/org/example/Session");
  EXPECT_EQ(readObjectPath(objectPath.get()), "/org/example/Session");

  for (DBusMessage* other : {string.get(), variant.get(), empty.get(), static_cast<DBusMessage*>(nullptr)}) {
    SCOPED_TRACE(other ? dbus_message_get_signature(other) : "no message");
    EXPECT_FALSE(readUint(other));
    EXPECT_FALSE(readInt(other));
    EXPECT_FALSE(readBool(other));
    EXPECT_FALSE(readUint64(other));
    EXPECT_FALSE(readObjectPath(other));
    EXPECT_FALSE(readFd(other));
  }
  EXPECT_FALSE(readUint(sint.get())) << "an int32 is not a uint32";
  EXPECT_FALSE(readVariantString(string.get())) << "a bare string is not a property's answer";
  EXPECT_FALSE(readString(uint.get()));
  EXPECT_FALSE(readString(empty.get()));
}

TEST(DbusMessages, OptionsAreWrittenAsADictionaryOfVariants) {
  Message call(methodCall("org.example", "/org/example", "org.example.Thing", "Create"), &dbus_message_unref);
  ASSERT_TRUE(appendOptions(call.get(), {Option::string("id", "7"), Option::uint32("mode", 2),
                                         Option::strings("types", {"a", "b"})}));
  EXPECT_STREQ(dbus_message_get_signature(call.get()), "a{sv}");
  DBusMessageIter args, dict, entry, value;
  ASSERT_TRUE(firstArgument(call.get(), args));
  dbus_message_iter_recurse(&args, &dict);
  std::vector<std::string> keys;
  for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict)) {
    dbus_message_iter_recurse(&dict, &entry);
    keys.push_back(stringAt(entry).value_or("?"));
    dbus_message_iter_next(&entry);
    intoVariant(entry, value);
    if (keys.back() == "types") {
      EXPECT_EQ(stringArrayAt(value), (std::vector<std::string>{"a", "b"}));
    }
    if (keys.back() == "mode") {
      EXPECT_EQ(dbus_message_iter_get_arg_type(&value), DBUS_TYPE_UINT32);
    }
    if (keys.back() == "id") {
      EXPECT_EQ(stringAt(value), "7");
      EXPECT_FALSE(stringArrayAt(value)) << "a string is not an array of strings";
    }
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "mode", "types"}));
}

}  // namespace
}  // namespace tarnwick::dbus
