#pragma once
// A process's resident memory as the kernel accounts it: the totals of
// /proc/PID/smaps_rollup, and the shared-memory files it maps (memfd) from
// /proc/PID/smaps, grouped by the name their creator gave them.

#include <sys/types.h>

#include <map>
#include <string>

namespace tarnwick::bench {

// Resident and proportional sizes in KB.
struct Resident {
  long rss = 0;
  long pss = 0;
};

struct MappedFile {
  int mappings = 0;
  Resident resident;
};

struct ProcessMemory {
  Resident total;
  long anonymous = 0;  // KB of private anonymous memory (the heap, stacks)
  // Keyed by the memfd's name without the kernel's "/memfd:" and
  // "(deleted)" and without anything after a second ':' (PipeWire puts its
  // flags there).
  std::map<std::string, MappedFile> memfds;
};

// Fails the run when the files cannot be read (the process has ended).
ProcessMemory processMemory(pid_t pid);

// One line per total and per memfd group, in MB, each line indented.
std::string describe(const ProcessMemory& memory, const std::string& indent);

}  // namespace tarnwick::bench
