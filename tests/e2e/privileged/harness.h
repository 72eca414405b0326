#pragma once
// Runs the built runner from outside, as the host would, inside the sandbox.

#include <sys/types.h>

#include <string>
#include <vector>

#include "common/json.h"

namespace tarnwick {

// How the runner's process is started.
struct Launch {
  std::vector<std::string> args;  // the arguments after the program name
  bool dropRoot = false;          // run with effective user id 65534
  bool blockAndIgnoreTerm = false;  // start it with SIGTERM blocked and ignored
};

// What one run of the runner left behind.
struct RunnerOutput {
  std::string out;
  std::string err;
  int status = -1;  // wait status
  Json json;        // the parsed object, null when it did not parse
};

// A started runner whose output is still to be collected.
struct RunningRunner {
  pid_t pid = 0;
  int outFd = -1;
  int errFd = -1;
};

RunningRunner startRunner(const Launch& launch);
RunnerOutput collectRunner(RunningRunner runner);
RunnerOutput runRunner(const Launch& launch);
RunnerOutput runRequest(const Json& request);

std::string encodeRequest(const Json& request);

// The trimmed "lstart" of a process, as the host would obtain it.
std::string startTimeOf(pid_t pid);

// A fresh cancellation directory (0700) under /private/tmp.
struct Owner {
  std::string directory;
  std::string cancelPath;
};
Owner newOwner();

// A request that passes intake for this test process, with the given argv.
Json requestFor(const std::vector<std::string>& argv, const Owner& owner);

std::string standinPath();
bool pathExists(const std::string& path);
std::string readFile(const std::string& path);

// The lines of the stand-in's report that start with "key:", without the key.
std::vector<std::string> reportValues(const std::string& report, const std::string& key);

}  // namespace tarnwick
