#include "mcp/options.h"

namespace tarnwick::mcp {

const char* const kUsage =
    "usage: tarnwick-mcp [--sim SCENE.json [LOG.jsonl]] [--companion PATH]\n"
    "                    [--deny-app PID|APP-ID]... [--read-only] [--audit FILE]\n"
    "       tarnwick-mcp --help | --version\n"
    "\n"
    "An MCP server on standard input and output (newline-delimited JSON-RPC) whose tools drive\n"
    "the desktop through a tarnwick-companion child process.\n"
    "\n"
    "  --sim SCENE.json [LOG.jsonl]  serve a simulated desktop: tarnwick-companion-sim with the scene\n"
    "                                (and the log it writes) in place of tarnwick-companion\n"
    "  --companion PATH              start PATH as the companion\n"
    "  --deny-app PID|APP-ID         refuse to act on that application (repeatable)\n"
    "  --read-only                   offer only the tools that look, none that act\n"
    "  --audit FILE                  append one JSON line per tool call to FILE\n"
    "  --help                        print this help and exit\n"
    "  --version                     print the version and exit\n"
    "\n"
    "Companions named without a path are looked for beside tarnwick-mcp, then on PATH.\n";

Options parseOptions(const std::vector<std::string>& args) {
  Options options;
  std::string program;
  auto refuse = [&](std::string why) {
    options.action = Options::Action::Refuse;
    options.error = std::move(why);
    return options;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.action = Options::Action::Help;
      return options;
    }
    if (arg == "--version") {
      options.action = Options::Action::Version;
      return options;
    }
    if (arg == "--sim") {
      if (i + 1 >= args.size() || args[i + 1].starts_with("--")) return refuse("--sim needs a scene file");
      if (!options.companion.args.empty()) return refuse("--sim given twice");
      options.companion.args.push_back(args[++i]);
      if (i + 1 < args.size() && !args[i + 1].starts_with("--")) options.companion.args.push_back(args[++i]);
      if (program.empty()) options.companion.program = "tarnwick-companion-sim";
    } else if (arg == "--companion") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return refuse("--companion needs a path");
      program = args[++i];
      options.companion.program = program;
    } else if (arg == "--deny-app") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return refuse("--deny-app needs a pid or an application id");
      options.safety.deniedApps.push_back(args[++i]);
    } else if (arg == "--read-only") {
      options.safety.readOnly = true;
    } else if (arg == "--audit") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return refuse("--audit needs a file");
      options.safety.auditPath = args[++i];
    } else {
      return refuse("unknown argument: " + arg);
    }
  }
  return options;
}

}  // namespace tarnwick::mcp
