#include "companion/platform/diagnostics.h"

#include <unistd.h>

#include <mutex>
#include <string>

#include "companion/platform/stream_write.h"

namespace tarnwick {
namespace {

// One lock for every diagnostic line: a line longer than a pipe writes
// atomically, or one cut short by a full pipe, still comes out whole.
std::mutex diagnosticLock;
int diagnosticFd = STDERR_FILENO;  // guarded by diagnosticLock

void writeLine(int fd, std::string_view message) {
  std::string line;
  line.reserve(message.size() + 24);
  line += "[tarnwick-companion] ";
  line += message;
  line += '\n';
  writeAll(fd, line);
}

}  // namespace

void log(std::string_view message) {
  std::lock_guard<std::mutex> hold(diagnosticLock);
  writeLine(diagnosticFd, message);
}

void logTo(int fd, std::string_view message) {
  std::lock_guard<std::mutex> hold(diagnosticLock);
  writeLine(fd, message);
}

int setDiagnosticFd(int fd) {
  std::lock_guard<std::mutex> hold(diagnosticLock);
  int before = diagnosticFd;
  diagnosticFd = fd;
  return before;
}

}  // namespace tarnwick
