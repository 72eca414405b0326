#pragma once
// The companion's request loop run on a thread of this process over pipes,
// serving a platform the benchmark puts together, one request at a time.

#include <string>
#include <thread>

#include "companion/platform/platform.h"

namespace tarnwick::bench {

// The request loop on its own thread, its input and output on pipes.
class InProcessCompanion {
 public:
  explicit InProcessCompanion(Platform platform);
  // Ends the loop's input and waits for it to finish.
  ~InProcessCompanion();
  InProcessCompanion(const InProcessCompanion&) = delete;
  InProcessCompanion& operator=(const InProcessCompanion&) = delete;

  // Writes one request line and returns the reply line, without its newline.
  std::string call(const std::string& requestLine);

 private:
  Platform platform_;
  int requests_[2] = {-1, -1};
  int replies_[2] = {-1, -1};
  std::string pending_;  // bytes read past the last reply line
  std::thread loop_;
};

}  // namespace tarnwick::bench
