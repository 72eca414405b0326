#include "companion/platform/linux/clipboard_types.h"

#include <gtest/gtest.h>

namespace tarnwick::linux {
namespace {

TEST(ClipboardTypes, TargetsReadMapToTypesAndControlTargetsAreNeverRead) {
  struct Case {
    const char* target;
    std::string type;
    bool control;
  } cases[] = {
      {"UTF8_STRING", "public.utf8-plain-text", false},
      {"text/plain;charset=utf-8", "public.utf8-plain-text", false},
      {"image/png", "public.png", false},
      {"text/html", "public.html", false},
      {"text/uri-list", "public.file-url", false},
      {"STRING", "STRING", false},
      {"text/plain", "text/plain", false},
      {"application/x-custom", "application/x-custom", false},
      {"TARGETS", "TARGETS", true},
      {"TIMESTAMP", "TIMESTAMP", true},
      {"MULTIPLE", "MULTIPLE", true},
      {"SAVE_TARGETS", "SAVE_TARGETS", true},
      {"DELETE", "DELETE", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(typeForTarget(c.target), c.type);
    EXPECT_EQ(isControlTarget(c.target), c.control);
  }
}

TEST(ClipboardTypes, AnItemIsServedUnderEachTargetOnce) {
  auto item = [](std::vector<std::string> types) {
    PasteboardItem it;
    for (const std::string& t : types) it.entries.emplace_back(t, "data of " + t);
    return it;
  };
  struct Case {
    const char* name;
    PasteboardItem item;
    std::vector<ServedTarget> served;
  } cases[] = {
      {"plain text: both UTF-8 targets and Latin-1",
       item({"public.utf8-plain-text"}),
       {{"UTF8_STRING", 0, false}, {"text/plain;charset=utf-8", 0, false}, {"STRING", 0, true}}},
      {"an image and a text, in their order",
       item({"public.png", "public.utf8-plain-text"}),
       {{"image/png", 0, false},
        {"UTF8_STRING", 1, false},
        {"text/plain;charset=utf-8", 1, false},
        {"STRING", 1, true}}},
      {"a STRING of the item's own wins over the converted text",
       item({"public.utf8-plain-text", "STRING", "TEXT"}),
       {{"UTF8_STRING", 0, false}, {"text/plain;charset=utf-8", 0, false}, {"STRING", 1, false}, {"TEXT", 2, false}}},
      {"known identifiers become MIME types, others keep their names",
       item({"public.html", "public.file-url", "com.example.private"}),
       {{"text/html", 0, false}, {"text/uri-list", 1, false}, {"com.example.private", 2, false}}},
      {"a type named twice is served from its first entry",
       item({"image/png", "public.png"}),
       {{"image/png", 0, false}}},
      {"nothing", item({}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(servedTargets(c.item), c.served);
  }
}

TEST(ClipboardTypes, Latin1KeepsWhatItCanAndMarksTheRest) {
  struct Case {
    std::string utf8, latin1;
  } cases[] = {
      {"plain ASCII\n", "plain ASCII\n"},
      {"d\xC3\xA9j\xC3\xA0 \xC3\xBF", "d\xE9j\xE0 \xFF"},
      {"\xE2\x82\xAC 5", "? 5"},                    // the euro sign is not in Latin-1
      {"\xF0\x9F\x98\x80!", "?!"},                  // one character outside, one mark
      {"bad \xC3 end", "bad ? end"},                 // a cut sequence
      {"\xFF\xC0\x80", "???"},                       // bytes that start nothing
      {std::string("nul\0in", 6), std::string("nul\0in", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(latin1FromUtf8(c.utf8), c.latin1);
  }
}

}  // namespace
}  // namespace tarnwick::linux
