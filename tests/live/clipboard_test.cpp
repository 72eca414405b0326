// The clipboard and input activity through the built tarnwick-companion on a
// private desktop. Other clients of the test's own (plain XCB connections)
// own, serve and read the clipboard as applications do, so what the
// companion leaves behind is read back through the X server, not through
// the companion; a GTK probe window is the target of pastes.

#include <poll.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <future>
#include <random>
#include <thread>

#include "tests/live/harness/live_test.h"

namespace tarnwick::live {
namespace {

// (target, data) pairs as a client offers or reads them, in order.
using Targets = std::vector<std::pair<std::string, std::string>>;

// Data larger than this is served in INCR pieces of this size, as GTK does.
constexpr size_t kClientPiece = 64 * 1024;

template <typename T>
using Owned = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Owned<T> owned(T* p) {
  return Owned<T>(p, &std::free);
}

// A client of the test's own on the test desktop, with one window: it
// owns and serves the clipboard from a thread of its own, or reads it, or
// waits in its window for the paste key and then reads what is pasted.
class ClipboardClient {
 public:
  explicit ClipboardClient(const std::string& display, bool visible = false) {
    c_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c_)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_KEY_PRESS;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 100, 100, 320, 120, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    const char title[] = "clipboard test client";
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof(title) - 1, title);
    if (visible) xcb_map_window(c_, window_);
    xcb_flush(c_);
  }
  ~ClipboardClient() { disconnect(); }

  bool connected() const { return c_ && !xcb_connection_has_error(c_); }
  xcb_window_t window() const { return window_; }

  // Takes the clipboard with a server timestamp and serves the targets
  // (answering=false: takes it and never answers a request).
  bool own(Targets targets, bool answering = true) {
    offered_ = std::move(targets);
    answering_ = answering;
    xcb_timestamp_t time = serverTime();
    xcb_set_selection_owner(c_, window_, atom("CLIPBOARD"), time);
    if (owner() != window_) return false;
    serving_ = std::thread([this] { serve(); });
    return true;
  }

  // Leaves the clipboard without owner.
  bool clear() {
    xcb_set_selection_owner(c_, XCB_NONE, atom("CLIPBOARD"), serverTime());
    return owner() == XCB_NONE;
  }

  // Leaves the display, as an application that exits.
  void disconnect() {
    stop_ = true;
    if (serving_.joinable()) serving_.join();
    if (c_) xcb_disconnect(c_);
    c_ = nullptr;
  }

  xcb_window_t owner() {
    auto reply = owned(xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, atom("CLIPBOARD")), nullptr));
    return reply ? reply->owner : xcb_window_t{XCB_NONE};
  }

  // Every data target of the clipboard with its data, as an application
  // that copies all of it would read them; nothing when a read fails.
  std::optional<Targets> readAll() {
    std::optional<std::string> list = read("TARGETS");
    if (!list) return std::nullopt;
    Targets all;
    for (size_t i = 0; i + 4 <= list->size(); i += 4) {
      xcb_atom_t target;
      std::memcpy(&target, list->data() + i, 4);
      std::string name = nameOf(target);
      if (name == "TARGETS" || name == "TIMESTAMP" || name == "MULTIPLE" || name == "SAVE_TARGETS") continue;
      std::optional<std::string> data = read(name);
      if (!data) return std::nullopt;
      all.emplace_back(name, *data);
    }
    return all;
  }

  // One target's data, taken in pieces when it comes so.
  std::optional<std::string> read(const std::string& target, xcb_timestamp_t time = XCB_CURRENT_TIME) {
    xcb_atom_t property = atom("TEST_CLIPBOARD");
    xcb_convert_selection(c_, window_, atom("CLIPBOARD"), atom(target), property, time);
    xcb_flush(c_);
    auto deadline = deadlineIn();
    bool answered = false;
    while (!answered) {
      auto event = nextEvent(deadline);
      if (!event) return std::nullopt;
      if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) continue;
      auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
      if (notify->property == XCB_NONE) return std::nullopt;
      answered = true;
    }
    auto [type, data] = takeProperty(property);
    if (type != atom("INCR")) return data;
    std::string whole;
    for (;;) {
      auto event = nextEvent(deadline);
      if (!event) return std::nullopt;
      auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
      if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY || change->atom != property ||
          change->state != XCB_PROPERTY_NEW_VALUE)
        continue;
      std::string piece = takeProperty(property).second;
      if (piece.empty()) return whole;
      whole += piece;
    }
  }

  // Waits in the window for the V key (the paste shortcut) and reads the
  // clipboard's UTF8_STRING then, as a text field would.
  std::optional<std::string> readOnPasteKey() {
    constexpr uint8_t kKeycodeV = 55;
    auto deadline = deadlineIn();
    for (;;) {
      auto event = nextEvent(deadline);
      if (!event) return std::nullopt;
      auto* key = reinterpret_cast<xcb_key_press_event_t*>(event.get());
      if ((event->response_type & 0x7f) == XCB_KEY_PRESS && key->detail == kKeycodeV) {
        return read("UTF8_STRING", key->time);
      }
    }
  }

 private:
  xcb_atom_t atom(const std::string& name) {
    auto reply = owned(xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, name.size(), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_NONE};
  }

  std::string nameOf(xcb_atom_t a) {
    auto reply = owned(xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, a), nullptr));
    return reply ? std::string(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get())) : "";
  }

  Owned<xcb_generic_event_t> nextEvent(Clock::time_point deadline) {
    for (;;) {
      if (auto* event = xcb_poll_for_event(c_)) return owned(event);
      if (xcb_connection_has_error(c_)) return owned<xcb_generic_event_t>(nullptr);
      auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
      if (left <= 0 || stop_) return owned<xcb_generic_event_t>(nullptr);
      pollfd fd = {xcb_get_file_descriptor(c_), POLLIN, 0};
      ::poll(&fd, 1, static_cast<int>(std::min<int64_t>(left, 50)));
    }
  }

  std::pair<xcb_atom_t, std::string> takeProperty(xcb_atom_t property) {
    auto reply = owned(xcb_get_property_reply(
        c_, xcb_get_property(c_, 1, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4), nullptr));
    if (!reply) return {XCB_NONE, ""};
    auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return {reply->type, std::string(bytes, xcb_get_property_value_length(reply.get()))};
  }

  xcb_timestamp_t serverTime() {
    xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c_);
    auto deadline = deadlineIn();
    while (auto event = nextEvent(deadline)) {
      if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
        return reinterpret_cast<xcb_property_notify_event_t*>(event.get())->time;
    }
    return XCB_CURRENT_TIME;
  }

  // One INCR transfer under way.
  struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property, type;
    std::string data;
    size_t offset = 0;
  };

  void serve() {
    std::vector<Transfer> transfers;
    while (!stop_) {
      auto event = nextEvent(deadlineIn(milliseconds(100)));
      if (!event || !answering_) continue;
      uint8_t kind = event->response_type & 0x7f;
      if (kind == XCB_SELECTION_REQUEST) answer(*reinterpret_cast<xcb_selection_request_event_t*>(event.get()), transfers);
      if (kind == XCB_PROPERTY_NOTIFY) nextPiece(*reinterpret_cast<xcb_property_notify_event_t*>(event.get()), transfers);
      xcb_flush(c_);
    }
  }

  void answer(const xcb_selection_request_event_t& request, std::vector<Transfer>& transfers) {
    xcb_atom_t property = request.property;
    std::string target = nameOf(request.target);
    bool given = true;
    if (target == "TARGETS") {
      std::vector<xcb_atom_t> list = {atom("TARGETS")};
      for (const auto& [name, data] : offered_) list.push_back(atom(name));
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32, list.size(),
                          list.data());
    } else {
      auto offer = std::find_if(offered_.begin(), offered_.end(), [&](const auto& o) { return o.first == target; });
      given = offer != offered_.end();
      if (given && offer->second.size() > kClientPiece) {
        uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, request.requestor, XCB_CW_EVENT_MASK, &events);
        uint32_t size = offer->second.size();
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, atom("INCR"), 32, 1, &size);
        transfers.push_back({request.requestor, property, request.target, offer->second});
      } else if (given) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                            offer->second.size(), offer->second.data());
      }
    }
    char bytes[32] = {};
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = given ? property : xcb_atom_t{XCB_NONE};
    std::memcpy(bytes, &notify, sizeof notify);
    xcb_send_event(c_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, bytes);
  }

  void nextPiece(const xcb_property_notify_event_t& change, std::vector<Transfer>& transfers) {
    if (change.state != XCB_PROPERTY_DELETE) return;
    auto t = std::find_if(transfers.begin(), transfers.end(),
                          [&](const Transfer& x) { return x.requestor == change.window && x.property == change.atom; });
    if (t == transfers.end()) return;
    size_t bytes = std::min(kClientPiece, t->data.size() - t->offset);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, t->requestor, t->property, t->type, 8, bytes,
                        t->data.data() + t->offset);
    t->offset += bytes;
    if (bytes == 0) transfers.erase(t);
  }

  xcb_connection_t* c_ = nullptr;
  xcb_window_t window_ = 0;
  Targets offered_;
  bool answering_ = true;
  std::atomic<bool> stop_{false};
  std::thread serving_;
};

// Bytes that no text encoder would produce, standing for an image.
std::string imageBytes(size_t size) {
  std::string bytes = "\x89PNG\r\n\x1a\n";
  std::mt19937 random(12);
  while (bytes.size() < size) bytes.push_back(static_cast<char>(random()));
  return bytes;
}

class LiveClipboard : public LiveTest {
 protected:
  void SetUp() override {
    LiveTest::SetUp();
    if (HasFatalFailure()) return;
    probe = startProbe("Live clipboard probe", "org.example.LiveClipboardProbe");
    ASSERT_TRUE(probe->ready());
    companion = startCompanion();
  }
  void TearDown() override {
    if (!probe) return;
    expectCleanExit(*companion);
    probe->end();
  }

  std::unique_ptr<ClipboardClient> client(bool visible = false) {
    auto c = std::make_unique<ClipboardClient>(desktop().display(), visible);
    EXPECT_TRUE(c->connected());
    return c;
  }

  std::unique_ptr<Probe> probe;
  std::unique_ptr<CompanionSession> companion;
};

TEST_F(LiveClipboard, PastingGivesTheUserTheirClipboardBackByteForByte) {
  struct Case {
    const char* name;
    Targets before;  // empty: the clipboard has no owner
  } cases[] = {
      {"a text and an image in one item",
       {{"UTF8_STRING", "what the user copied \xE2\x9C\x93"}, {"image/png", imageBytes(3000)}}},
      {"an image large enough to come in pieces, and a type of the application's own",
       {{"image/png", imageBytes(700 * 1024)}, {"application/x-test-private", std::string("raw\0bytes", 9)}}},
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(probe->reset());
    auto previous = client();
    if (c.before.empty()) {
      ASSERT_TRUE(previous->clear());
    } else {
      ASSERT_TRUE(previous->own(c.before));
    }
    const std::string pasted = "pasted \xC3\xA9 words";
    EXPECT_EQ(companion->call("paste-text", {{"text", pasted}}), Json({{"ok", true}, {"restored", true}}));
    EXPECT_TRUE(probe->waitFor([&](const ProbeState& s) { return s.text == pasted; }))
        << "the entry holds \"" << probe->state().text << "\"";
    // The application that had the clipboard is gone: what is there now is
    // what the companion serves.
    previous->disconnect();
    auto reader = client();
    if (c.before.empty()) {
      EXPECT_EQ(reader->owner(), xcb_window_t{XCB_NONE});
      continue;
    }
    std::optional<Targets> after = reader->readAll();
    ASSERT_TRUE(after);
    for (const auto& [target, data] : c.before) {
      auto found = std::find_if(after->begin(), after->end(), [&](const auto& t) { return t.first == target; });
      ASSERT_NE(found, after->end()) << target << " is missing afterwards";
      EXPECT_TRUE(found->second == data) << target << ": " << found->second.size() << " bytes instead of "
                                         << data.size();
    }
    for (const auto& [target, data] : *after) EXPECT_NE(data, pasted) << target << " still holds the pasted text";
  }
}

TEST_F(LiveClipboard, AnOwnerThatNeverAnswersKeepsItsClipboardAndTheCompanionAnswers) {
  ASSERT_TRUE(probe->reset("kept"));
  auto silent = client();
  ASSERT_TRUE(silent->own({{"UTF8_STRING", "never given"}}, false));
  EXPECT_EQ(companion->call("paste-text", {{"text", "not pasted"}}), Json({{"ok", false}, {"restored", false}}));
  EXPECT_EQ(silent->owner(), silent->window()) << "the clipboard was taken from its owner";
  // The request loop goes on answering.
  EXPECT_EQ(companion->call("info").value("platform", ""), "linux");
  EXPECT_EQ(probe->state().text, "kept");
}

TEST_F(LiveClipboard, AMegabyteTextReachesTheTargetWhileTheCompanionHoldsIt) {
  auto previous = client();
  ASSERT_TRUE(previous->own({{"UTF8_STRING", "the previous text"}}));
  auto target = client(true);
  ASSERT_TRUE(observer().awaitActive(target->window())) << "the target window never became active";
  std::string text(1024 * 1024, 'x');
  for (size_t i = 0; i < text.size(); i += 64) text[i] = static_cast<char>('a' + (i / 64) % 26);
  auto read = std::async(std::launch::async, [&] { return target->readOnPasteKey(); });
  EXPECT_EQ(companion->call("paste-text", {{"text", text}}), Json({{"ok", true}, {"restored", true}}));
  std::optional<std::string> got = read.get();
  ASSERT_TRUE(got) << "the target read nothing";
  EXPECT_TRUE(*got == text) << "the target read " << got->size() << " bytes: \"" << got->substr(0, 40) << "\"";
  target.reset();
  previous->disconnect();
  EXPECT_EQ(client()->read("UTF8_STRING"), "the previous text");
}

// The clipboard served from the companion's second connection goes with
// the display; the companion answers as a desktop without a pasteboard.
TEST_F(LiveClipboard, ALostDisplayLeavesNoClipboardAndTheCompanionRunsOn) {
  LiveDesktop doomed;
  std::string reason;
  ASSERT_TRUE(doomed.start(reason)) << "the second desktop did not start: " << reason;
  CompanionSession lost(doomed.env());
  {
    ClipboardClient previous(doomed.display());
    ASSERT_TRUE(previous.own({{"UTF8_STRING", "before the loss"}}));
    EXPECT_EQ(lost.call("paste-text", {{"text", "pasted"}}), Json({{"ok", true}, {"restored", true}}));
  }
  ASSERT_TRUE(doomed.killXServer());
  EXPECT_EQ(lost.call("paste-text", {{"text", "pasted"}}), Json({{"ok", false}, {"restored", false}}));
  EXPECT_EQ(lost.call("input-activity"),
            Json({{"keyDownAgoMs", nullptr}, {"mouseDownAgoMs", nullptr}, {"scrollAgoMs", nullptr}}));
  std::optional<int> status = lost.finish();
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << lost.diagnostics();
  doomed.stop();
}

// Real input cannot be made on a virtual X server: every event there comes
// through XTest, as the companion's own and any tool's do. So the
// activity must stay unknown, whatever synthetic input happens.
TEST_F(LiveClipboard, InputActivityIgnoresSyntheticInput) {
  const Json unknown = {{"keyDownAgoMs", nullptr}, {"mouseDownAgoMs", nullptr}, {"scrollAgoMs", nullptr}};
  EXPECT_EQ(companion->call("input-activity"), unknown);
  ASSERT_TRUE(probe->reset());
  const Rect entry = probe->state().widgets.at("entry"), view = probe->state().widgets.at("scroll");
  double x = entry.x + entry.w / 2.0, y = entry.y + entry.h / 2.0;
  double viewX = view.x + view.w / 2.0, viewY = view.y + view.h / 2.0;
  // The right button where it opens no menu that would take the keys.
  companion->call("click", {{"x", viewX}, {"y", viewY}, {"button", "right"}});
  companion->call("click", {{"x", viewX}, {"y", viewY}, {"button", "middle"}});
  companion->call("scroll", {{"x", viewX}, {"y", viewY}, {"deltaY", -120}});
  companion->call("click", {{"x", x}, {"y", y}});
  companion->call("press-key", {{"keyCode", 0}});
  EXPECT_TRUE(runTool({"xdotool", "mousemove", std::to_string(int(x)), std::to_string(int(y)), "click", "1",
                       "click", "4", "key", "b"},
                      desktop().env()));
  EXPECT_TRUE(probe->waitFor([](const ProbeState& s) { return s.text.find('b') != std::string::npos; }))
      << "the synthetic input did not arrive";
  EXPECT_EQ(companion->call("input-activity"), unknown);
}

}  // namespace
}  // namespace tarnwick::live
