#include "bench/gnome/process_memory.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "bench/x11/companion_pipe.h"

namespace tarnwick::bench {
namespace {

// The KB of a "Name:   1234 kB" line, when the line is that field.
bool field(const std::string& line, const char* name, long& kb) {
  std::string prefix = std::string(name) + ":";
  if (line.rfind(prefix, 0) != 0) return false;
  kb = std::stol(line.substr(prefix.size()));
  return true;
}

// The group a mapping's path belongs to; empty for anything but a memfd.
std::string memfdGroup(const std::string& path) {
  const std::string marker = "/memfd:";
  if (path.rfind(marker, 0) != 0) return "";
  std::string name = path.substr(marker.size());
  if (size_t end = name.find_first_of(": "); end != std::string::npos) name.resize(end);
  return name;
}

std::string megabytes(long kb) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", kb / 1024.0);
  return text;
}

}  // namespace

ProcessMemory processMemory(pid_t pid) {
  ProcessMemory memory;
  std::string base = "/proc/" + std::to_string(pid);
  std::ifstream rollup(base + "/smaps_rollup");
  if (!rollup) fail("cannot read " + base + "/smaps_rollup");
  long kb = 0;
  for (std::string line; std::getline(rollup, line);) {
    if (field(line, "Rss", kb)) memory.total.rss = kb;
    if (field(line, "Pss", kb)) memory.total.pss = kb;
    if (field(line, "Anonymous", kb)) memory.anonymous = kb;
  }
  std::ifstream smaps(base + "/smaps");
  if (!smaps) fail("cannot read " + base + "/smaps");
  MappedFile* current = nullptr;
  for (std::string line; std::getline(smaps, line);) {
    // A mapping's first line: "start-end perms offset dev inode   path".
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
      std::istringstream words(line);
      std::string range, perms, offset, device, inode, path;
      words >> range >> perms >> offset >> device >> inode >> std::ws;
      std::getline(words, path);
      std::string group = memfdGroup(path);
      current = group.empty() ? nullptr : &memory.memfds[group];
      if (current) ++current->mappings;
    } else if (current) {
      if (field(line, "Rss", kb)) current->resident.rss += kb;
      if (field(line, "Pss", kb)) current->resident.pss += kb;
    }
  }
  return memory;
}

std::string describe(const ProcessMemory& memory, const std::string& indent) {
  std::string text = indent + "resident " + megabytes(memory.total.rss) + ", proportional " +
                     megabytes(memory.total.pss) + ", anonymous " + megabytes(memory.anonymous) + "\n";
  for (const auto& [name, file] : memory.memfds)
    text += indent + "  memfd " + name + ": " + std::to_string(file.mappings) + " mappings, resident " +
            megabytes(file.resident.rss) + ", proportional " + megabytes(file.resident.pss) + "\n";
  return text;
}

}  // namespace tarnwick::bench
