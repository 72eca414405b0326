// Any bytes as standard input: cut into lines as the read loop does and
// handled one by one on a small simulated desktop, so that requests reach
// real handlers without real waits. Every line gets at most one reply line or
// one "bad request line" diagnostic, never both, and every reply is one
// compact JSON object on one line.

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "companion/core/request_loop.h"
#include "companion/method_table.h"
#include "companion/platform/sim/sim_desktop.h"
#include "companion/testing/captured_wire.h"
#include "companion/testing/compact_json.h"

namespace tarnwick {
namespace {

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz_companion_lines: %s\n", what);
  std::abort();
}

// A memory file read from where the previous look stopped.
struct Tail {
  int fd;
  off_t at = 0;

  std::string next() {
    std::string out;
    char buf[65536];
    for (ssize_t n; (n = ::pread(fd, buf, sizeof buf, at)) > 0; at += n) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  // Empties the file so memory stays bounded over a long run.
  void reset() {
    check(::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0, "cannot empty a memory file");
    at = 0;
  }
};

// A desktop with something for every family of methods: an application
// with a window, controls and a menu bar, window-server entries, a
// pasteboard, input sources, input history and a small display.
constexpr const char* kScene = R"({
  "frontmost": 812,
  "applications": [{"pid": 812, "name": "Editor", "bundleId": "org.example.Editor",
    "element": {"attributes": {"AXFocusedWindow": {"ref": "doc"}, "AXFocusedUIElement": {"ref": "name"},
      "AXMenuBar": {"element": {"attributes": {"AXRole": "AXMenuBar"}, "children": [
        {"attributes": {"AXRole": "AXMenuBarItem", "AXTitle": "File"}, "actions": ["AXPress"], "children": [
          {"attributes": {"AXRole": "AXMenu"}, "children": [
            {"attributes": {"AXRole": "AXMenuItem", "AXTitle": "Save As\u2026"}, "actions": ["AXPress"]}]}]}]}}},
      "windows": [{"id": "doc", "attributes": {"AXRole": "AXWindow", "AXTitle": "Untitled",
          "AXPosition": {"point": [100, 80]}, "AXSize": {"size": [80, 60]}},
        "settable": ["AXPosition", "AXSize", "AXMain"], "actions": ["AXRaise"],
        "children": [
          {"id": "name", "attributes": {"AXRole": "AXTextField", "AXValue": "draft",
            "AXPosition": {"point": [110, 90]}, "AXSize": {"size": [50, 20]}}, "settable": ["AXValue", "AXFocused"]},
          {"attributes": {"AXRole": "AXButton", "AXTitle": "Save",
            "AXPosition": {"point": [110, 120]}, "AXSize": {"size": [40, 20]}}, "actions": ["AXPress"]}]}]}}],
  "windows": [{"kCGWindowNumber": 31, "kCGWindowOwnerPID": 812, "kCGWindowName": "Untitled", "kCGWindowLayer": 0,
               "kCGWindowBounds": {"X": 100, "Y": 80, "Width": 80, "Height": 60}}],
  "pasteboard": [[{"type": "public.utf8-plain-text", "data": "saved"}]],
  "inputSources": {"current": "com.apple.keylayout.US",
                   "sources": [{"id": "com.apple.keylayout.US", "asciiCapable": true}]},
  "inputHistory": {"10": 1.5},
  "displays": [{"id": 1, "width": 16, "height": 10}],
  "shareableWindows": [{"windowId": 31, "frame": [100, 80, 80, 60]}],
  "hitTargets": [{"rect": [110, 120, 40, 20], "element": "name"}]
})";

// The captured streams, kept across inputs; the desktop is loaded afresh for
// each input so that no input sees what an earlier one did.
struct Harness {
  Json scene = Json::parse(kScene);
  testing::CapturedWire captured;
  Tail out{captured.out.fd()};
  Tail err{captured.err.fd()};
};

void checkReply(const std::string& bytes) {
  check(bytes.find('\n') == bytes.size() - 1, "a line got more than one reply line, or an unterminated one");
  std::string_view line(bytes.data(), bytes.size() - 1);
  Json reply = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  check(reply.is_object(), "a reply is not a JSON object");
  check(testing::isCompact(line), "a reply is not compact");
  check(reply.contains("ok") && reply["ok"].is_boolean(), "a reply has no boolean \"ok\"");
  check(!reply.contains("id") || reply["id"].is_number_integer(), "a reply's id is not an integer");
}

// Handles one line and checks what it caused on both streams. A handler may
// log its own diagnostics (a failed capture) beside its reply.
void handleAndCheck(Platform& platform, Harness& h, std::string_view line) {
  handleRawLine(companionMethodTable(), platform, h.captured.wire, line);
  std::string reply = h.out.next();
  std::string logged = h.err.next();
  std::string badLine = "[tarnwick-companion] bad request line: " + std::string(line) + "\n";
  if (!reply.empty()) {
    checkReply(reply);
    check(logged.find("bad request line: ") == std::string::npos, "a line got both a reply and a bad-line diagnostic");
  } else {
    check(logged.empty() || logged == badLine, "a line without a reply logged something other than itself as bad");
  }
}

// Sizes of the pieces the pipe delivers, varied by the input's last byte so
// that lines straddle pieces in many ways.
size_t pieceSize(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return 1 + (state >> 16) % 300;
}

}  // namespace
}  // namespace tarnwick

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarnwick;
  static Harness* harness = new Harness;
  Harness& h = *harness;
  h.out.reset();
  h.err.reset();
  std::string error;
  std::unique_ptr<sim::SimDesktop> desktop = sim::SimDesktop::load(h.scene, ".", error);
  check(desktop != nullptr, "the scene does not load");
  Platform platform = desktop->platform();

  std::string_view input(reinterpret_cast<const char*>(data), size);
  uint32_t state = size ? data[size - 1] : 0;
  LineBuffer buffer;
  std::vector<std::string> lines;
  for (std::string_view rest = input; !rest.empty();) {
    std::string_view piece = rest.substr(0, pieceSize(state));
    rest.remove_prefix(piece.size());
    buffer.append(piece);
    while (std::optional<std::string_view> line = buffer.nextLine()) {
      handleAndCheck(platform, h, *line);
      lines.emplace_back(*line);
    }
  }

  // The lines cut must be exactly the input's text between line feeds.
  size_t start = 0, count = 0;
  for (size_t lf; (lf = input.find('\n', start)) != std::string_view::npos; start = lf + 1, ++count) {
    check(count < lines.size() && lines[count] == input.substr(start, lf - start), "a line was cut wrongly");
  }
  check(count == lines.size(), "more lines were cut than the input holds");
  return 0;
}
