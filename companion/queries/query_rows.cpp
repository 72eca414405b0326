// The method rows of permissions, applications, input activity and window lists.

#include "companion/queries/query_rows.h"

#include "companion/queries/applications.h"
#include "companion/queries/permissions.h"
#include "companion/queries/window_lists.h"

namespace tarnwick {
namespace {

RowReply getPermissionsRow(Platform& platform, const Params&) { return permissionSnapshot(platform); }

// The only row here that reads its parameters. A missing or non-string kind is refused before the
// platform is asked anything; an empty string passes and is answered "not-determined".
RowReply requestPermissionRow(Platform& platform, const Params& params) {
  std::optional<std::string> kind = params.string("kind");
  if (!kind) return badParams("missing 'kind'");
  return requestPermission(platform, *kind);
}

RowReply listApplicationsRow(Platform& platform, const Params&) { return listApplications(platform); }

RowReply listWindowsRow(Platform& platform, const Params&) { return listWindows(platform); }

RowReply inputActivityRow(Platform& platform, const Params&) { return inputActivity(platform); }

RowReply frontmostAppRow(Platform& platform, const Params&) {
  std::optional<Json> app = frontmostApp(platform);
  // An absent application becomes an error reply, not a success with a null result.
  if (!app) return ErrorReply{"no-frontmost-app", "NSWorkspace reported no frontmost application"};
  return *app;
}

Dc16Reply windowsListRow(Platform& platform, const Json*) {
  WindowCandidates candidates = windowsList(platform);
  // The text is tried first, which spares building a JSON object per window. Nothing comes back
  // when a string cannot be written, and the object form is then built from the same candidates,
  // without a second scan.
  if (std::optional<std::string> text = windowsListText(candidates)) return SerializedResult{std::move(*text)};
  // A name that is not valid UTF-8 fails to write as an object would.
  return windowsListObject(candidates);
}

const MethodRow kQueryRows[] = {
    {"get-permissions", getPermissionsRow},
    {"request-permission", requestPermissionRow},
    {"list-applications", listApplicationsRow},
    {"list-windows", listWindowsRow},
    {"input-activity", inputActivityRow},
    {"frontmost-app", frontmostAppRow},
};

// Kept apart from the rows above because its handler has another signature.
const Dc16Row kQueryDc16Rows[] = {{"windows-list", windowsListRow}};

}  // namespace

// The span views a static array, so it stays valid for the whole program.
std::span<const MethodRow> queryRows() { return kQueryRows; }

std::span<const Dc16Row> queryDc16Rows() { return kQueryDc16Rows; }

}  // namespace tarnwick
