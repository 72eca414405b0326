#pragma once
// The runner's refusal codes and the value every check returns when it fails.

#include <string_view>
#include <variant>

namespace tarnwick {

inline constexpr std::string_view kAdministratorRequired = "administrator_authentication_required";
inline constexpr std::string_view kCommandInvalid = "privileged_command_invalid";
inline constexpr std::string_view kCancelPathInvalid = "privileged_cancel_path_invalid";
inline constexpr std::string_view kOwnerUnavailable = "privileged_owner_unavailable";
inline constexpr std::string_view kProgramNotSupported = "privileged_program_not_supported";
inline constexpr std::string_view kProgramUntrusted = "privileged_program_untrusted";
inline constexpr std::string_view kOperationConflict = "privileged_operation_conflict";
inline constexpr std::string_view kInputInvalid = "privileged_input_invalid";
inline constexpr std::string_view kInputSnapshotRequired = "privileged_input_snapshot_required";
inline constexpr std::string_view kInputStagingFailed = "privileged_input_staging_failed";
inline constexpr std::string_view kInputReadFailed = "privileged_input_read_failed";
inline constexpr std::string_view kInputWriteFailed = "privileged_input_write_failed";
inline constexpr std::string_view kInputChanged = "privileged_input_changed";
inline constexpr std::string_view kSpawnFailed = "privileged_spawn_failed";

// Why a run was refused: one of the codes above.
struct Refusal {
  std::string_view code;
};

// Either the value a step produced or the refusal that ends the run.
template <typename T>
using Checked = std::variant<T, Refusal>;

template <typename T>
const Refusal* refusalOf(const Checked<T>& checked) {
  return std::get_if<Refusal>(&checked);
}

}  // namespace tarnwick
