// Request lines read by hand must be judged exactly as the whole-document
// parse judges them: any bytes in, the same verdict and the same fields out.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "companion/core/request_reader.h"
#include "companion/testing/reference_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarnwick;
  std::string_view line(reinterpret_cast<const char*>(data), size);
  if (!testing::sameRequest(readRequestLine(line), testing::referenceRequestLine(line))) {
    std::fprintf(stderr, "the request reader and the whole-document parse disagree\n");
    std::abort();
  }
  return 0;
}
