#pragma once
// Desktop entry files: what stands for an application's bundle on Linux.
// An application's bundle path is its .desktop file, and the file's Name is
// its bundle name.

#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace tarnwick::linux {

// The folders searched for desktop entries, most particular first.
std::vector<std::string> desktopEntryFolders();

// The first existing "<id>.desktop" in the folders, trying each id in turn.
// Ids come from other programs' window properties, so any id that could
// name a file outside a folder is refused.
std::optional<std::string> findDesktopEntry(const std::vector<std::string>& ids,
                                            const std::vector<std::string>& folders);

// Whether an id can name a desktop entry file.
bool isDesktopEntryId(const std::string& id);

// Whether an application's id (a Wayland app_id, GTK's application id) has
// the form of a GApplication id (reverse DNS), which then is the
// application's bundle identifier.
bool isApplicationId(const std::string& id);

// The entry's information as a dictionary ("CFBundleName" from Name,
// "CFBundleIdentifier" from the file name); nothing when the file is not a
// readable desktop entry.
std::optional<Json> readDesktopEntry(const std::string& path);

// Parses the text of a desktop entry as readDesktopEntry does.
std::optional<Json> parseDesktopEntry(const std::string& text, const std::string& fileId);

}  // namespace tarnwick::linux
