// The package writer's system on Linux: POSIX calls, paths as bytes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "tools/HostSystem.h"

namespace packwriter::host {
namespace {

// Gives the package writer its operating-system services through POSIX calls: files, renames,
// signals, program start-up data and child processes. An OpenFile holds one descriptor at a time;
// each way of opening closes the previous one first, and the destructor closes the last. Most
// failures come back as false with the reason left in errno, so LastErrorText has to be called
// before another call changes it. OnInterruption stores a cleanup function in gCleanup, which the
// signal handler runs before the process ends.
void (*gCleanup)() = nullptr;

void OnSignal(int signalNumber) {
  if (gCleanup) gCleanup();
  // With the default action restored, the second raise ends the process by the signal itself, so a
  // waiting parent sees an interruption and not a normal exit.
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

int Descriptor(intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

std::filesystem::path PathOf(const std::string& utf8) { return std::filesystem::path(utf8); }
std::string TextOf(const std::filesystem::path& path) { return path.string(); }
std::string GenericTextOf(const std::filesystem::path& path) { return path.generic_string(); }

std::string LastErrorText() { return std::strerror(errno); }
std::string ErrorText(const std::error_code& code) { return code.message(); }

OpenFile::~OpenFile() { Close(); }

bool OpenFile::OpenForReading(const std::string& path) {
  Close();
  path_ = path;
  handle_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return IsOpen();
}

bool OpenFile::CreateForWriting(const std::string& path) {
  Close();
  path_ = path;
  // O_NOFOLLOW makes the open fail if the last path component is a symbolic link. An existing file
  // is emptied and keeps its mode; 0644, less the umask, applies only to a new one.
  handle_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  return IsOpen();
}

bool OpenFile::CreateUnique(const std::string& beside, const char* suffix) {
  Close();
  std::string pattern = beside + suffix + ".XXXXXX";
  // mkstemp replaces the six X characters in place, so it needs a writable, NUL-terminated copy.
  // On failure path_ keeps the pattern.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  handle_ = mkstemp(name.data());
  path_ = IsOpen() ? name.data() : pattern;
  return IsOpen();
}

bool OpenFile::IsRegularFile() {
  struct stat status;
  return fstat(Descriptor(handle_), &status) == 0 && S_ISREG(status.st_mode);
}

// End of file is not an error: asked for 16 bytes with 10 left, it returns true with *done at 10,
// so callers must compare the count.
bool OpenFile::Read(void* buffer, size_t size, size_t* done) {
  *done = 0;
  while (*done < size) {
    const ssize_t n = read(Descriptor(handle_), static_cast<char*>(buffer) + *done, size - *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    *done += static_cast<size_t>(n);
  }
  return true;
}

bool OpenFile::Write(const void* data, size_t size) {
  const char* in = static_cast<const char*>(data);
  while (size > 0) {
    // write may take only part of the data; the loop goes on from the first byte not taken.
    const ssize_t n = write(Descriptor(handle_), in, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    in += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool OpenFile::Seek(uint64_t offset) {
  return lseek(Descriptor(handle_), static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

bool OpenFile::Size(uint64_t* size) {
  struct stat status;
  if (fstat(Descriptor(handle_), &status) != 0) return false;
  *size = static_cast<uint64_t>(status.st_size);
  return true;
}

// mkstemp creates files for the owner alone; fchmod sets exactly 0755, whatever the umask.
void OpenFile::MakeRunnable() { fchmod(Descriptor(handle_), 0755); }

bool OpenFile::Close() {
  if (!IsOpen()) return true;
  const bool ok = close(Descriptor(handle_)) == 0;
  // Reset even when close fails, so that the destructor does not close the same descriptor number
  // twice.
  handle_ = -1;
  return ok;
}

bool RenameOver(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

void RemoveFileNow(const char* path) { unlink(path); }

void OnInterruption(void (*cleanup)()) {
  // Stored before the handlers are installed, so that a signal arriving in between finds it.
  gCleanup = cleanup;
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGHUP, OnSignal);
}

FILE* OpenStream(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

std::string ProgramPath() {
  std::error_code code;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", code);
  return code ? std::string() : self.string();
}

bool EnvironmentValue(const char* name, std::string* value) {
  const char* found = std::getenv(name);
  if (!found) return false;
  *value = found;
  return true;
}

std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

bool IsTerminal(Stream stream) { return isatty(stream == Stream::kOut ? STDOUT_FILENO : STDERR_FILENO) != 0; }

void Print(Stream stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream == Stream::kOut ? stdout : stderr);
}

std::string LineEraser(Stream) { return "\r\033[K"; }

// True means that the program ran and was waited for, not that it succeeded; that is for exitCode
// to tell.
bool RunProgram(const std::vector<std::string>& arguments, std::string* output, int* exitCode) {
  output->clear();
  if (arguments.empty()) return false;
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    *output = LastErrorText();
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Nothing to read: a tool that would ask for a password fails instead of waiting.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  std::vector<char*> argv;
  // The pointers borrow the strings in arguments, which stay alive through the spawn.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must go before the reading starts, or read would never report end of
  // file.
  close(pipeEnds[1]);
  if (failed != 0) {
    close(pipeEnds[0]);
    *output = std::strerror(failed);
    return false;
  }
  char buffer[4096];
  while (true) {
    // The output is drained before waitpid; a child blocked on a full pipe would otherwise never
    // exit.
    const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
    if (got > 0) output->append(buffer, static_cast<size_t>(got));
    else if (got == 0 || errno != EINTR) break;
  }
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

}  // namespace packwriter::host
