/*
 * Checks readSteps() against a table of offered MIME types and the exact steps expected, order
 * included.
 */
#include "companion/platform/wayland/selection_steps.h"

#include <gtest/gtest.h>

namespace tarnwick::wayland {
namespace {

// In the first case UTF8_STRING yields no step because text/plain;charset=utf-8 already took its
// identifier, while text/plain, STRING and TEXT keep their own names and are read separately. In
// the second, the text step keeps the first place that UTF8_STRING earned but requests the UTF-8
// MIME type.
TEST(SelectionSteps, EachTypeIsReadOnceAndTextAsUtf8) {
  struct Case {
    const char* name;
    std::vector<std::string> mimes;
    std::vector<ReadStep> steps;
  } cases[] = {
      {"text as a command-line copy offers it",
       {"text/plain;charset=utf-8", "text/plain", "STRING", "UTF8_STRING", "TEXT"},
       {{"text/plain;charset=utf-8", "public.utf8-plain-text"},
        {"text/plain", "text/plain"},
        {"STRING", "STRING"},
        {"TEXT", "TEXT"}}},
      {"UTF8_STRING offered first still reads the UTF-8 MIME type",
       {"UTF8_STRING", "image/png", "text/plain;charset=utf-8"},
       {{"text/plain;charset=utf-8", "public.utf8-plain-text"}, {"image/png", "public.png"}}},
      {"UTF8_STRING alone", {"UTF8_STRING"}, {{"UTF8_STRING", "public.utf8-plain-text"}}},
      {"known MIME types become identifiers, others keep their names",
       {"text/html", "text/uri-list", "application/x-private"},
       {{"text/html", "public.html"},
        {"text/uri-list", "public.file-url"},
        {"application/x-private", "application/x-private"}}},
      {"control targets are never asked for",
       {"TARGETS", "SAVE_TARGETS", "DELETE", "text/html"},
       {{"text/html", "public.html"}}},
      {"a type offered twice", {"image/png", "image/png"}, {{"image/png", "public.png"}}},
      {"nothing offered", {}, {}},
  };
  for (const Case& c : cases) {
    // Names the failing row in the output, since the rows share one expectation.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readSteps(c.mimes), c.steps);
  }
}

}  // namespace
}  // namespace tarnwick::wayland
