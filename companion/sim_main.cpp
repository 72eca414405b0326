// tarnwick-companion-sim SCENE.json [LOG.jsonl]: the companion's request
// loop on a simulated desktop, writing what was done to it as JSON lines.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "companion/core/request_loop.h"
#include "companion/method_table.h"
#include "companion/platform/diagnostics.h"
#include "companion/platform/sim/sim_desktop.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    tarnwick::log("usage: tarnwick-companion-sim SCENE.json [LOG.jsonl]");
    return 2;
  }
  std::string path = argv[1];
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::optional<tarnwick::Json> scene = in ? tarnwick::parseJson(text, 4096) : std::nullopt;
  if (!scene) {
    tarnwick::log("cannot read scene: " + path);
    return 2;
  }
  std::string baseDir = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
  std::string error;
  auto desktop = tarnwick::sim::SimDesktop::load(*scene, baseDir, error);
  if (!desktop) {
    tarnwick::log("bad scene: " + error);
    return 2;
  }
  FILE* log = nullptr;
  if (argc == 3) {
    log = std::fopen(argv[2], "w");
    if (!log) {
      tarnwick::log(std::string("cannot write log: ") + argv[2]);
      return 2;
    }
    // Written line by line, so the log is complete whenever the host reads it.
    desktop->onLog([log](const tarnwick::Json& entry) {
      std::string line = entry.dump(-1, ' ', false, tarnwick::Json::error_handler_t::replace) + "\n";
      std::fwrite(line.data(), 1, line.size(), log);
      std::fflush(log);
    });
  }
  tarnwick::Platform platform = desktop->platform();
  int status = tarnwick::runCompanion(tarnwick::companionMethodTable(), platform, STDIN_FILENO, STDOUT_FILENO,
                                      STDERR_FILENO);
  if (log) std::fclose(log);
  return status;
}
