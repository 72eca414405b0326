#pragma once
// Keeps the last bytes of one output stream and counts all of them, so that
// a program that writes without end costs bounded memory.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace tarnwick {

// Collector of one stream's tail; `add` runs on a drain thread while
// `result` runs on the main thread.
class Tail {
 public:
  // The kept text (invalid or cut UTF-8 replaced with U+FFFD) and the total byte count.
  struct Snapshot {
    std::string text;
    int64_t bytes = 0;
  };

  explicit Tail(size_t limit) : limit(limit) {}

  void add(std::string_view chunk);
  Snapshot result();

 private:
  const size_t limit;
  std::mutex lock;
  std::string data;
  int64_t bytes = 0;
};

}  // namespace tarnwick
