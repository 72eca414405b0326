// Stand-in for an allow-listed system tool in the black-box tests of the
// privileged runner. Unless given "--quiet" it reports what it was started
// with, one "key:value" line each: its arguments, environment, working
// directory, open descriptors, signal mask and ignored signals, how many
// bytes standard input held and, after "-pkg", the content of that file.
// Options of the form "--name=value" then make it behave:
//   --stderr=TEXT        write TEXT to standard error
//   --spew=N             write N bytes of 'x' to standard output
//   --spew-cut=N         write N two-byte characters then "a"
//   --spew-pattern=N     write N bytes, byte i being 'a' + i % 23
//   --background=PATH    leave a process in the group that writes "term"
//                        to PATH when it receives SIGTERM
//   --catch-term=N       exit with status N on SIGTERM
//   --sleep=MS           sleep that long
//   --exit=N             exit with status N

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

int termStatus = 0;
const char* termPath = nullptr;

void writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string fileContent(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string statusLine(const char* key) {
  std::istringstream status(fileContent("/proc/self/status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return line.substr(line.find_first_not_of(" \t", std::strlen(key)));
  }
  return "";
}

void report(int argc, char** argv) {
  std::string out;
  for (int i = 0; i < argc; ++i) out += std::string("arg:") + argv[i] + "\n";
  for (char** e = environ; *e != nullptr; ++e) out += std::string("env:") + *e + "\n";
  char cwd[4096];
  out += std::string("cwd:") + (::getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n";
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == ::dirfd(dir)) continue;
      out += std::string("fd:") + entry->d_name + "\n";
    }
    ::closedir(dir);
  }
  out += "sigblk:" + statusLine("SigBlk:") + "\n";
  out += "sigign:" + statusLine("SigIgn:") + "\n";
  char buffer[4096];
  size_t stdinBytes = 0;
  for (ssize_t n; (n = ::read(0, buffer, sizeof buffer)) > 0;) stdinBytes += static_cast<size_t>(n);
  out += "stdin:" + std::to_string(stdinBytes) + "\n";
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-pkg") == 0) out += "pkg:" + fileContent(argv[i + 1]) + "\n";
  }
  writeAll(1, out);
}

void onTermExit(int) { ::_exit(termStatus); }

void onTermRecord(int) {
  int fd = ::open(termPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) {
    ::write(fd, "term", 4);
    ::close(fd);
  }
  ::_exit(0);
}

void leaveBackgroundProcess(const char* path) {
  termPath = path;
  int ready[2];
  if (::pipe(ready) != 0) return;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGTERM, onTermRecord);
    // Let go of the output pipes so that the runner's drains can end.
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::close(ready[0]);
    ::close(ready[1]);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c;
  ::read(ready[0], &c, 1);  // returns at the child's close: its handler is in place
  ::close(ready[0]);
}

void sleepMs(long ms) {
  struct timespec left = {ms / 1000, (ms % 1000) * 1000000};
  while (::nanosleep(&left, &left) != 0) {
  }
}

void perform(const std::string& name, const std::string& value) {
  if (name == "--stderr") writeAll(2, value);
  if (name == "--spew") {
    std::string block(65536, 'x');
    for (long left = std::atol(value.c_str()); left > 0; left -= static_cast<long>(block.size()))
      writeAll(1, block.substr(0, static_cast<size_t>(std::min<long>(left, static_cast<long>(block.size())))));
  }
  if (name == "--spew-pattern") {
    std::string block(65536 * 23, 'a');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 23);
    // Whole blocks keep the pattern's phase, as 65536 * 23 is a multiple of 23.
    for (long left = std::atol(value.c_str()); left > 0; left -= static_cast<long>(block.size()))
      writeAll(1, block.substr(0, static_cast<size_t>(std::min<long>(left, static_cast<long>(block.size())))));
  }
  if (name == "--spew-cut") {
    std::string text;
    for (long i = std::atol(value.c_str()); i > 0; --i) text += "\xC3\xA9";
    writeAll(1, text + "a");
  }
  if (name == "--background") leaveBackgroundProcess(value.c_str());
  if (name == "--catch-term") {
    termStatus = std::atoi(value.c_str());
    ::signal(SIGTERM, onTermExit);
  }
  if (name == "--sleep") sleepMs(std::atol(value.c_str()));
  if (name == "--exit") ::_exit(std::atoi(value.c_str()));
}

}  // namespace

int main(int argc, char** argv) {
  bool quiet = false;
  for (int i = 1; i < argc; ++i) quiet = quiet || std::strcmp(argv[i], "--quiet") == 0;
  if (!quiet) report(argc, argv);
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) perform(arg.substr(0, equals), arg.substr(equals + 1));
  }
  return 0;
}
