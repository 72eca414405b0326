// A stand-in for tarnwick-companion in the tests of tarnwick-mcp. It answers
// every request with its own pid, unless its arguments say otherwise:
//   --hang METHOD   takes a request for METHOD and never answers again
//   --mark PATH     creates the file PATH when it takes that request
//   --ignore-term   ignores SIGTERM, so that only SIGKILL ends it
//   --stray         writes a reply to another id and a line that is no reply
//                   before each reply

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

int main(int argc, char** argv) {
  std::string hang, mark;
  bool stray = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--hang" && i + 1 < argc) hang = argv[++i];
    if (arg == "--mark" && i + 1 < argc) mark = argv[++i];
    if (arg == "--ignore-term") signal(SIGTERM, SIG_IGN);
    if (arg == "--stray") stray = true;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    nlohmann::json request = nlohmann::json::parse(line, nullptr, false);
    if (!request.is_object() || !request.contains("id")) continue;
    if (request.value("method", "") == hang) {
      if (!mark.empty()) std::ofstream(mark) << getpid() << "\n";
      while (true) pause();
    }
    nlohmann::json id = request["id"];
    if (stray && id.is_number_integer()) {
      nlohmann::json other = {{"id", id.get<int64_t>() + 1000}, {"ok", false},
                              {"error", {{"code", "stray"}, {"message", "a reply to another request"}}}};
      std::cout << other.dump() << "\n" << "not a reply\n";
    }
    nlohmann::json reply = {{"id", id}, {"ok", true}, {"result", {{"pid", getpid()}, {"name", "stand-in"}}}};
    std::cout << reply.dump() << std::endl;
  }
  return 0;
}
