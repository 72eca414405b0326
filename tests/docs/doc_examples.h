#pragma once
// Reads the executable examples out of the Markdown documentation.
//
// An example is a fenced block whose info string begins with "wire":
//
//   ```wire scene=desktop.json        (run on tarnwick-companion-sim with docs/examples/desktop.json)
//   ```wire headless                  (run on tarnwick-companion with no display)
//   > {"id":1,"method":"info"}        a request line, sent as written
//   < {"id":1,"ok":true,...}          the reply it gets; indented lines continue it
//   ! [tarnwick-companion] ...        a diagnostic line that standard error must hold
//   @ {"type":"action",...}           an entry of the simulated desktop's log, with at least these keys
//   # ...                             a comment
//   ```

#include <string>
#include <vector>

namespace tarnwick::docs {

// One line of an example, with the kind its marker gives it.
struct ExampleLine {
  char kind;  // '>' request, '<' reply, '!' diagnostic, '@' log entry
  std::string text;
};

// One example block: where it is, what it runs on, and its lines in order.
struct Example {
  std::string file;
  int line = 0;
  std::string scene;  // empty for a headless example
  bool headless = false;
  std::vector<ExampleLine> lines;
  std::string error;  // a malformed block says why here
};

std::vector<Example> readExamples(const std::string& path);

// The method names of the headings "### `name`".
std::vector<std::string> documentedMethods(const std::string& path);

std::string readFile(const std::string& path);

}  // namespace tarnwick::docs
