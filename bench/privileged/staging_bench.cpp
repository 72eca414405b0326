// Staging speed: copying a 512 MiB file with its SHA-256 (the runner's
// staging copy) against "openssl dgst -sha256" hashing the same warm file,
// both in this run. Prints each time and the ratio; the target is at most 1.4.
// Files live in a scratch directory under /tmp and are removed.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "privileged/staging.h"

using namespace tarnwick;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kFileBytes = 536870912;
constexpr int kRounds = 3;

void writeSource(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
  for (size_t written = 0; written < kFileBytes; written += block.size()) out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

double timeOpenssl(const std::string& path) {
  std::string command = "openssl dgst -sha256 " + path + " > /dev/null";
  auto start = Clock::now();
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "openssl failed\n");
  return seconds(start);
}

double timeStaging(const std::string& source, const std::string& staged) {
  std::filesystem::remove(staged);
  auto start = Clock::now();
  Checked<std::string> digest = copyWithDigest(source, staged, CopyWatch{source + ".cancel", ::getpid()});
  double took = seconds(start);
  if (refusalOf(digest)) std::fprintf(stderr, "staging refused: %s\n", refusalOf(digest)->code.data());
  std::filesystem::remove(staged);
  return took;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  std::string pattern = "/tmp/tarnwick-staging-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  std::string source = pattern + "/source.pkg";
  std::string staged = pattern + "/input.pkg";
  writeSource(source);
  timeOpenssl(source);  // warm the page cache
  std::vector<double> hash, stage;
  for (int round = 0; round < kRounds; ++round) {
    hash.push_back(timeOpenssl(source));
    stage.push_back(timeStaging(source, staged));
  }
  std::filesystem::remove_all(pattern);
  double h = median(hash), s = median(stage);
  std::printf("openssl dgst -sha256, 512 MiB: %.3f s (median of %d)\n", h, kRounds);
  std::printf("staging copy + SHA-256, 512 MiB: %.3f s (median of %d)\n", s, kRounds);
  std::printf("ratio staging / hash: %.2f (target <= 1.40)\n", s / h);
  return 0;
}
