#pragma once
// The caller's cancellation directory: it must be private (0700) and not a
// link, and the runner claims it with a "running" marker that it never removes.

#include <optional>
#include <string>
#include <string_view>

#include "privileged/refusal.h"

namespace tarnwick {

// The cancellation path without its last component.
std::string directoryPathOf(std::string_view cancelPath);

// Opens the directory without following a link, checks its permission bits
// and creates the marker; the refusal names the first step that failed.
std::optional<Refusal> claimCancellationDirectory(const std::string& directoryPath);

}  // namespace tarnwick
