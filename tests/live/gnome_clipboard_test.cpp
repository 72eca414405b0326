// The clipboard on GNOME through mutter's remote-desktop session: a
// multi-type item owned and served byte for byte, a GTK entry's selection
// read, replaced and restored byte for byte, and a new session after the
// old one went; each read back with wl-paste inside the desktop.

#include <algorithm>

#include "companion/platform/gnome/mutter/mutter_pasteboard.h"
#include "tests/live/gnome_live.h"

namespace tarnwick::live {
namespace {

using mutter::MutterPasteboard;
using mutter::MutterSession;

const std::string kPlainText = "text/plain;charset=utf-8";
// Bytes that text handling would spoil: NUL, CR LF, invalid UTF-8.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18);

class GnomeClipboard : public GnomeServicesTest {
 protected:
  void SetUp() override {
    GnomeServicesTest::SetUp();
    session_ = openSession();
    // wl-paste needs a keyboard on the seat: the session's gives it one.
    ASSERT_TRUE(session_ && session_->ensure()) << "no remote-desktop session";
    pasteboard_ = std::make_unique<MutterPasteboard>(*session_);
  }

  // What wl-paste reads of one type inside the desktop; nothing when it
  // fails.
  static std::optional<std::string> paste(const std::string& mime) {
    LiveProcess reader(desktop().command({"wl-paste", "--no-newline", "--type", mime}), desktop().env());
    std::string data = reader.readAll(deadlineIn());
    std::optional<int> status = reader.waitExit(deadlineIn());
    if (!status || *status != 0) return std::nullopt;
    return data;
  }

  // Sends command and the key to the probe, which has the focus, and waits
  // for the probe's report of that key. The stroke goes again only when the
  // probe reports losing the focus before the key reached it: the
  // compositor gave it to another surface. False when it never arrives.
  static bool strokeReaches(GnomeProbe& probe, mutter::MutterEvents& events, uint16_t keyCode,
                            const std::string& keyval) {
    EventSource source;
    for (auto deadline = deadlineIn(); Clock::now() < deadline;) {
      if (!giveFocus(probe)) return false;
      size_t keys = probe.keys.size(), losses = probe.focusLosses;
      for (bool down : {true, false}) {
        std::optional<Event> e = events.createKeyboardEvent(source, keyCode, down);
        e->flags = down ? kCGEventFlagMaskCommand : 0;
        events.post(kCGHIDEventTap, *e);
      }
      auto arrived = [&] {
        for (size_t i = keys; i < probe.keys.size(); ++i)
          if (probe.keys[i].value("keyval", "") == keyval) return true;
        return false;
      };
      if (!probe.waitFor([&] { return arrived() || probe.focusLosses > losses; }, deadline)) return false;
      if (arrived()) return true;
    }
    return false;
  }

  std::unique_ptr<MutterSession> session_;
  std::unique_ptr<MutterPasteboard> pasteboard_;
};

TEST_F(GnomeClipboard, ServesEveryTypeOfItsItemByteForByte) {
  PasteboardItem item;
  item.entries = {{kPasteboardTypeString, "caf\xC3\xA9 \xF0\x9F\x98\x80\r\n"}, {"public.html", "<b>bold</b>"},
                  {"public.png", kPng}};
  ASSERT_TRUE(pasteboard_->writeObjects({item}));
  EXPECT_EQ(paste(kPlainText), item.entries[0].second);
  EXPECT_EQ(paste("text/html"), "<b>bold</b>");
  EXPECT_EQ(paste("image/png"), kPng);
  // Our own selection reads back without a transfer.
  ASSERT_EQ(pasteboard_->itemCount(), 1u);
  EXPECT_EQ(pasteboard_->itemData(0, "public.png"), kPng);
}

TEST_F(GnomeClipboard, AnotherOwnersSelectionIsRestoredByteForByte) {
  // A GTK entry owns the selection once its text is copied.
  const std::string text = "caf\xC3\xA9 \xE2\x98\x95 <&>";
  std::unique_ptr<GnomeProbe> probe = startProbe("GNOME clipboard", "org.tarnwick.GnomeClipboard");
  ASSERT_TRUE(probe);
  ASSERT_TRUE(bringToFront(*probe, *session_));
  ASSERT_TRUE(probe->reset(text));
  mutter::MutterEvents events(*session_);
  ASSERT_TRUE(strokeReaches(*probe, events, 0, "a")) << nlohmann::json(probe->keys).dump();  // command-A
  ASSERT_TRUE(probe->waitFor([&] { return probe->selectionStart == 0 && probe->selectionEnd == 10; }))
      << probe->selectionStart << "-" << probe->selectionEnd;
  ASSERT_TRUE(strokeReaches(*probe, events, 8, "c")) << nlohmann::json(probe->keys).dump();  // command-C
  ASSERT_TRUE(probe->waitFor([&] { return !probe->copied.empty(); }));
  EXPECT_EQ(probe->copied.back(), text);
  // The entry has handed its selection to the compositor; wl-paste sees it
  // once mutter has taken the new owner.
  std::optional<std::string> offered;
  for (auto deadline = deadlineIn(); Clock::now() < deadline && offered != text;) offered = paste(kPlainText);
  ASSERT_EQ(offered, text);

  // One snapshot, every type read within the companion's bound.
  std::optional<size_t> count = pasteboard_->itemCount();
  ASSERT_EQ(count, 1u);
  std::vector<PasteboardItem> saved(1);
  for (const std::string& type : pasteboard_->itemTypes(0)) {
    std::optional<std::string> data = pasteboard_->itemData(0, type);
    ASSERT_TRUE(data) << type;
    saved[0].entries.emplace_back(type, *data);
  }
  auto plain = std::find_if(saved[0].entries.begin(), saved[0].entries.end(),
                            [](const auto& entry) { return entry.first == kPasteboardTypeString; });
  ASSERT_NE(plain, saved[0].entries.end());
  EXPECT_EQ(plain->second, text);
  // Snapshots taken back to back hold every type alike: mutter refuses a
  // read while it still finishes the one before, and a type refused so
  // must not drop out of a snapshot.
  for (int again = 0; again < 5; ++again) {
    ASSERT_EQ(pasteboard_->itemCount(), 1u);
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string& type : pasteboard_->itemTypes(0))
      entries.emplace_back(type, pasteboard_->itemData(0, type).value_or("(none)"));
    EXPECT_EQ(entries, saved[0].entries) << "snapshot " << again + 2;
  }

  ASSERT_TRUE(pasteboard_->setString("in between"));
  EXPECT_EQ(paste(kPlainText), "in between");
  ASSERT_TRUE(pasteboard_->writeObjects(saved));
  EXPECT_EQ(paste(kPlainText), text);
  EXPECT_EQ(paste("UTF8_STRING"), text);
}

TEST_F(GnomeClipboard, ANewSessionAfterTheOldOneWentReadsAndWrites) {
  ASSERT_TRUE(pasteboard_->setString("first session"));
  // Mutter takes its own copy of a new selection's text a moment after the
  // owner offers it; a session that ends before then leaves nothing behind.
  // Reading it from outside gives that moment.
  EXPECT_EQ(paste(kPlainText), "first session");
  pasteboard_.reset();
  session_.reset();
  // The selection went with the session that owned it.
  session_ = openSession();
  ASSERT_TRUE(session_ && session_->ensure());
  MutterPasteboard again(*session_);
  // Mutter keeps the text of a selection whose owner went. On a loaded
  // machine it may take a moment to offer it again, and a moment more
  // before a read of what it offers is served rather than refused.
  auto served = [&] { return again.itemCount() == 1u && again.itemData(0, kPasteboardTypeString); };
  for (auto deadline = deadlineIn(); Clock::now() < deadline && !served();) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(again.itemCount(), 1u);
  EXPECT_EQ(again.itemData(0, kPasteboardTypeString), "first session");
  EXPECT_TRUE(again.setString("second session"));
  EXPECT_EQ(paste(kPlainText), "second session");
}

}  // namespace
}  // namespace tarnwick::live
