// tarnwick-mcp: an MCP server on standard streams in front of a companion.

#include <signal.h>
#include <unistd.h>

#include <iostream>

#include "mcp/options.h"
#include "mcp/server.h"
#include "mcp/version.h"

int main(int argc, char** argv) {
  using tarnwick::mcp::Options;
  Options options = tarnwick::mcp::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  switch (options.action) {
    case Options::Action::Help:
      std::cout << tarnwick::mcp::kUsage;
      return 0;
    case Options::Action::Version:
      std::cout << "tarnwick-mcp " << tarnwick::mcp::kVersion << "\n";
      return 0;
    case Options::Action::Refuse:
      std::cerr << "tarnwick-mcp: " << options.error << "\n" << tarnwick::mcp::kUsage;
      return 2;
    case Options::Action::Serve:
      break;
  }
  // A companion that dies under a write must not end the server: the write
  // fails with EPIPE instead, and the call reports it.
  signal(SIGPIPE, SIG_IGN);
  tarnwick::mcp::Server server(STDIN_FILENO, STDOUT_FILENO, options.companion, tarnwick::mcp::callBound,
                               options.safety);
  if (!server.error().empty()) {
    std::cerr << "tarnwick-mcp: " << server.error() << "\n";
    return 2;
  }
  return server.run();
}
