/*
 * Copies the package meant for "installer" into a new directory, hashes it on the way and swaps
 * the argument, so that the program reads the copy and not the original. Other programs pass
 * straight through if they carry no input files. Between chunks the copy looks for a cancellation
 * and a vanished owner. Nothing here deletes the directory: stageCleanup hands it to the end of
 * the run, after success and refusal alike.
 */
#include "privileged/staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include <openssl/evp.h>

#include "common/unicode.h"
#include "privileged/finish.h"
#include "privileged/host.h"
#include "privileged/program.h"

namespace tarnwick {
namespace {

constexpr size_t kChunkBytes = 65536;

// The one input file entry of "installer", once its rules hold.
struct InputFile {
  // Position in the argument vector of the path to replace.
  size_t index = 0;
  std::string path;
  std::string sha256;
};

std::optional<InputFile> readInputFile(const Run& run) {
  if (run.inputFiles.size() != 1) return std::nullopt;
  const Json& entry = run.inputFiles.front();
  const std::vector<std::string>& argv = run.request.argv;
  auto index = entry.contains("index") ? exactInt64(entry["index"]) : std::nullopt;
  // At least 1, because the element before it is read next. For "installer", "-pkg", "/a.pkg" only
  // index 2 passes: it is below 3 and element 1 is "-pkg".
  if (!index || *index < 1 || static_cast<uint64_t>(*index) >= argv.size()) return std::nullopt;
  if (argv[static_cast<size_t>(*index) - 1] != "-pkg") return std::nullopt;
  auto path = entry.find("path");
  if (path == entry.end() || !path->is_string()) return std::nullopt;
  std::string pathText = path->get<std::string>();
  if (!pathText.starts_with('/') || pathText.find('\0') != std::string::npos) return std::nullopt;
  auto sha256 = entry.find("sha256");
  if (sha256 == entry.end() || !sha256->is_string()) return std::nullopt;
  std::string digest = sha256->get<std::string>();
  // Only the length is checked here; text that is not lowercase hex fails the comparison in
  // stageInput.
  if (graphemeCount(digest) != 64) return std::nullopt;
  return InputFile{static_cast<size_t>(*index), std::move(pathText), std::move(digest)};
}

// Closes a descriptor when the copy ends, whichever way.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int fd) : fd(fd) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// O_NONBLOCK keeps a FIFO or device from holding the open; fstat then
// refuses anything that is not a regular file.
int openSource(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  // Asks the open descriptor, not the path, so the answer is about the very file that will be
  // read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxInputBytes) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool writeAll(int fd, const unsigned char* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, so the loop cannot spin without progress.
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

ssize_t readChunk(int fd, unsigned char* buffer) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, kChunkBytes);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Finalizes the context, so it can be called once per digest. Each byte gives two digits, 10
// becoming "0a", so SHA-256 yields 64 characters.
std::string hexDigest(EVP_MD_CTX* context) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest, &length);
  std::string hex;
  char two[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

bool cancelled(const CopyWatch& watch) {
  return pathExists(watch.cancelPath);
}

// The copy loop over open descriptors; the digest is taken over exactly the bytes written.
Checked<std::string> copyChunks(int source, int staged, const CopyWatch& watch) {
  DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return Refusal{kInputStagingFailed};
  std::vector<unsigned char> buffer(kChunkBytes, 0);
  int64_t total = 0;
  // Looked at once before the first read, then after each chunk written.
  if (cancelled(watch)) return Refusal{kOwnerUnavailable};
  for (;;) {
    if (!ownerAlive(watch.parentPid)) return Refusal{kOwnerUnavailable};
    ssize_t n = readChunk(source, buffer.data());
    if (n == 0) break;
    if (n < 0) return Refusal{kInputReadFailed};
    total += n;
    // Counted again because the file may have grown since fstat; refusing before the write keeps
    // the copy within the limit.
    if (total > kMaxInputBytes) return Refusal{kInputInvalid};
    EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(n));
    if (!writeAll(staged, buffer.data(), static_cast<size_t>(n))) return Refusal{kInputWriteFailed};
    if (cancelled(watch)) return Refusal{kOwnerUnavailable};
  }
  return hexDigest(context.get());
}

}  // namespace

Checked<std::string> copyWithDigest(const std::string& sourcePath, const std::string& stagedPath,
                                    const CopyWatch& watch) {
  Descriptor source(openSource(sourcePath));
  if (source.fd < 0) return Refusal{kInputInvalid};
  // O_EXCL fails if the name already exists, so the copy always starts as a new file.
  Descriptor staged(::open(stagedPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (staged.fd < 0) return Refusal{kInputStagingFailed};
  return copyChunks(source.fd, staged.fd, watch);
}

std::optional<Refusal> stageInput(Run& run, const std::string& stageTemplate) {
  if (lastPathComponent(run.program) != "installer") {
    if (!run.inputFiles.empty()) return Refusal{kInputInvalid};
    return std::nullopt;
  }
  std::optional<InputFile> input = readInputFile(run);
  if (!input) return Refusal{kInputSnapshotRequired};

  // mkdtemp replaces the trailing XXXXXX in place, so it needs its own copy of the template.
  std::string directory = stageTemplate;
  if (::mkdtemp(directory.data()) == nullptr) return Refusal{kInputStagingFailed};
  // Set before the copy starts, so that a refusal from here on still gets the directory removed.
  stageCleanup = directory;

  std::string stagedPath = directory + "/input.pkg";
  Checked<std::string> digest =
      copyWithDigest(input->path, stagedPath, CopyWatch{run.request.cancelPath, run.request.parentPid});
  if (const Refusal* refusal = refusalOf(digest)) return *refusal;
  // On a mismatch effectiveArgv is left as it was and the run ends in a refusal.
  if (std::get<std::string>(digest) != input->sha256) return Refusal{kInputChanged};
  // The index was checked against request.argv; it fits here because intake made effectiveArgv as
  // a copy of that vector.
  run.effectiveArgv[input->index] = stagedPath;
  return std::nullopt;
}

}  // namespace tarnwick
