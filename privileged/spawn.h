#pragma once
// What every child of the runner starts with: only descriptors 0, 1 and 2,
// the default signal mask and default signal dispositions.

#include <spawn.h>

namespace tarnwick {

// Marks every descriptor from 3 up close-on-exec, so that what the runner
// inherited from its caller never reaches a program it starts.
void closeInheritedDescriptorsOnExec();

// Spawn attributes with a cleared signal mask and every signal at its
// default disposition; optionally a new process group led by the child.
class SpawnAttributes {
 public:
  explicit SpawnAttributes(bool newProcessGroup);
  ~SpawnAttributes();
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &attrs_; }

 private:
  posix_spawnattr_t attrs_;
};

// Owns one file-actions object for the length of a spawn.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace tarnwick
