#pragma once
// A Wire whose two streams land in memory files, for in-process tests.

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/json.h"
#include "companion/core/protocol.h"

namespace tarnwick::testing {

// One anonymous in-memory file standing in for a standard stream.
class MemoryStream {
 public:
  MemoryStream() : fd_(memfd_create("stream", MFD_CLOEXEC)) {}
  ~MemoryStream() { close(fd_); }
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;
  int fd() const { return fd_; }
  std::string contents() const {
    std::string out;
    char buf[65536];
    for (off_t at = 0;;) {
      ssize_t n = pread(fd_, buf, sizeof buf, at);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
      at += n;
    }
    return out;
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::string all = contents();
    size_t start = 0;
    for (size_t lf; (lf = all.find('\n', start)) != std::string::npos; start = lf + 1)
      out.push_back(all.substr(start, lf - start));
    return out;
  }

 private:
  int fd_;
};

// A Wire with captured output and diagnostics.
struct CapturedWire {
  MemoryStream out;
  MemoryStream err;
  Wire wire{out.fd(), err.fd()};

  std::vector<Json> replies() const {
    std::vector<Json> parsed;
    for (const std::string& line : out.lines()) parsed.push_back(Json::parse(line));
    return parsed;
  }
};

}  // namespace tarnwick::testing
