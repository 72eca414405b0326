#include "privileged/finish.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace tarnwick {

std::optional<std::string> stageCleanup;

namespace {

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

Json refusalObject(std::string_view code) {
  return Json{{"ok", false}, {"code", code}};
}

std::optional<std::string> serializeResult(const Json& result) {
  // Json objects keep their keys in lexicographic order, so compact output is
  // already the sorted form.
  return dumpCompact(result);
}

void finish(const Json& result) {
  if (stageCleanup) {
    std::error_code ignored;
    std::filesystem::remove_all(*stageCleanup, ignored);
  }
  if (std::optional<std::string> bytes = serializeResult(result)) writeAll(STDOUT_FILENO, *bytes);
  // _exit, not exit: a drain thread that outlived its bounded wait may still
  // be using its collector, which static destruction would pull away.
  ::_exit(0);
}

void refuse(std::string_view code) {
  finish(refusalObject(code));
}

}  // namespace tarnwick
