// The baseline for the reply-rate benchmark: the least a line server can
// do. It reads what standard input delivers and writes each complete line
// back in one write.

#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

bool writeAll(const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int main() {
  std::string pending;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    pending.append(buf, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t lf; (lf = pending.find('\n', start)) != std::string::npos; start = lf + 1) {
      if (!writeAll(pending.data() + start, lf + 1 - start)) return 1;
    }
    pending.erase(0, start);
  }
}
