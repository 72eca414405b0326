#include "companion/platform/linux/desktop_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "common/unicode.h"

namespace tarnwick::linux {
namespace {

constexpr size_t kLongestEntry = 256 * 1024;
constexpr const char* kSuffix = ".desktop";

std::string trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

bool isRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::string> readSmallFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> text;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<size_t>(info.st_size) <= kLongestEntry) {
    std::string bytes(static_cast<size_t>(info.st_size), '\0');
    ssize_t got = ::read(fd, bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<size_t>(got));
      text = std::move(bytes);
    }
  }
  ::close(fd);
  return text;
}

std::string baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isIdElement(std::string_view element) {
  if (element.empty() || (element[0] >= '0' && element[0] <= '9')) return false;
  return std::all_of(element.begin(), element.end(), [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
  });
}

}  // namespace

std::vector<std::string> desktopEntryFolders() {
  std::vector<std::string> folders;
  if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir && *user->pw_dir) {
    folders.push_back(std::string(user->pw_dir) + "/.local/share/applications");
  }
  folders.push_back("/usr/local/share/applications");
  folders.push_back("/usr/share/applications");
  return folders;
}

bool isDesktopEntryId(const std::string& id) {
  if (id.empty() || id.size() > 255 || id[0] == '.') return false;
  for (char ch : id) {
    if (ch == '/' || ch == '\0' || static_cast<unsigned char>(ch) < 0x20) return false;
  }
  return true;
}

std::optional<std::string> findDesktopEntry(const std::vector<std::string>& ids,
                                            const std::vector<std::string>& folders) {
  for (const std::string& id : ids) {
    if (!isDesktopEntryId(id)) continue;
    for (const std::string& folder : folders) {
      std::string path = folder + "/" + id + kSuffix;
      if (isRegularFile(path)) return path;
    }
  }
  return std::nullopt;
}

std::optional<Json> parseDesktopEntry(const std::string& text, const std::string& fileId) {
  bool inEntry = false;
  bool sawEntry = false;
  Json info = Json::object();
  info["CFBundleIdentifier"] = decodeUtf8Lossy(fileId);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inEntry = line == "[Desktop Entry]";
      sawEntry = sawEntry || inEntry;
      continue;
    }
    size_t equals = line.find('=');
    if (!inEntry || equals == std::string::npos) continue;
    // Only the untranslated keys: "Name[de]" and the like are other keys.
    std::string key = trimmed(line.substr(0, equals));
    std::string value = decodeUtf8Lossy(trimmed(line.substr(equals + 1)));
    if (key == "Name") info["CFBundleName"] = value;
    if (key == "Exec") info["CFBundleExecutable"] = value;
  }
  if (!sawEntry) return std::nullopt;
  return info;
}

std::optional<Json> readDesktopEntry(const std::string& path) {
  std::string name = baseName(path);
  if (name.size() <= std::char_traits<char>::length(kSuffix) ||
      name.compare(name.size() - 8, 8, kSuffix) != 0) {
    return std::nullopt;
  }
  std::optional<std::string> text = readSmallFile(path);
  if (!text) return std::nullopt;
  return parseDesktopEntry(*text, name.substr(0, name.size() - 8));
}

bool isApplicationId(const std::string& id) {
  if (id.size() > 255 || id.find('.') == std::string::npos) return false;
  std::string_view rest = id;
  for (;;) {
    size_t dot = rest.find('.');
    if (!isIdElement(rest.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    rest.remove_prefix(dot + 1);
  }
}

}  // namespace tarnwick::linux
