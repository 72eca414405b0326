#pragma once
// The read loop: standard input is cut into lines, each line is parsed into
// a request and handed to the dispatcher, one at a time.

#include <optional>
#include <string>
#include <string_view>

#include "companion/core/dispatcher.h"
#include "companion/core/protocol.h"
#include "companion/platform/platform.h"

namespace tarnwick {

// Bytes received and not yet consumed as lines. Lines may be of any length
// and may arrive in any number of pieces.
class LineBuffer {
 public:
  void append(std::string_view bytes);
  // The next complete line without its line feed, if one has arrived. The
  // view is valid until the next append.
  std::optional<std::string_view> nextLine();

 private:
  std::string bytes_;
  size_t start_ = 0;    // first byte not yet consumed
  size_t scanned_ = 0;  // bytes from start_ already known to hold no line feed
};

// Parses one request line; dispatches it or logs it as bad.
void handleLine(const MethodTable& methods, Platform& platform, Wire& wire, std::string_view line);

// Handles one line as the read loop does: drops invalid UTF-8 silently,
// skips the empty line, otherwise calls handleLine.
void handleRawLine(const MethodTable& methods, Platform& platform, Wire& wire, std::string_view line);

// Reads standard input until it ends and returns the exit status.
int runRequestLoop(const MethodTable& methods, Platform& platform, Wire& wire, int stdinFd);

// Start-up and the read loop: builds the process-wide tables, logs the
// ready line and serves the table's methods until end of input.
int runCompanion(const MethodTable& methods, Platform& platform, int stdinFd, int stdoutFd, int stderrFd);

}  // namespace tarnwick
