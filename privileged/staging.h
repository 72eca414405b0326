#pragma once
// Input staging for "installer": the package is copied into a private
// directory while the copied bytes are hashed, and the program is pointed at
// the copy only when the digest matches the caller's snapshot.

#include <cstdint>
#include <optional>
#include <string>

#include "privileged/intake.h"
#include "privileged/refusal.h"

namespace tarnwick {

inline constexpr const char* kStageTemplate = "/private/var/tmp/tarn-admin-stage-XXXXXX";
inline constexpr int64_t kMaxInputBytes = 536870912;

// What the copy polls between chunks to learn that the run should stop.
struct CopyWatch {
  std::string cancelPath;
  int32_t parentPid = 0;
};

// Copies the source (never through a final link, never blocking on a FIFO or
// device) into a new file at stagedPath and returns the lowercase hex SHA-256
// of exactly the bytes written.
Checked<std::string> copyWithDigest(const std::string& sourcePath, const std::string& stagedPath,
                                    const CopyWatch& watch);

// Refuses input files for any program but "installer"; for "installer"
// stages its one input file under stageTemplate, records the directory in
// `stageCleanup` and puts the copy's path into `effectiveArgv`.
std::optional<Refusal> stageInput(Run& run, const std::string& stageTemplate = kStageTemplate);

}  // namespace tarnwick
