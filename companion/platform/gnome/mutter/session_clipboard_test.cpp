#include "companion/platform/gnome/mutter/session_clipboard.h"

#include <gtest/gtest.h>

namespace tarnwick::mutter {
namespace {

TEST(MutterClipboardTypes, ItemsAreOfferedAndServedByteForByte) {
  PasteboardItem item;
  std::string png("\x89PNG\r\n\x1a\n\0\xff", 10);
  item.entries = {{kPasteboardTypeString, "caf\xC3\xA9"}, {"public.html", "<b>x</b>"}, {"public.png", png}};
  std::vector<std::string> mimes = offeredMimes(item);
  for (const char* mime : {"text/plain;charset=utf-8", "UTF8_STRING", "text/html", "image/png"}) {
    EXPECT_NE(std::find(mimes.begin(), mimes.end(), mime), mimes.end()) << mime;
  }
  EXPECT_EQ(servedBytes(item, "text/plain;charset=utf-8"), "caf\xC3\xA9");
  EXPECT_EQ(servedBytes(item, "STRING"), "caf\xE9");  // Latin-1 for the X name
  EXPECT_EQ(servedBytes(item, "image/png"), png);
  EXPECT_EQ(servedBytes(item, "application/rtf"), std::nullopt);
  EXPECT_TRUE(offeredMimes(PasteboardItem{}).empty());
}

}  // namespace
}  // namespace tarnwick::mutter
