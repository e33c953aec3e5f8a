// The package writer's system on Linux: POSIX calls, paths as bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "tools/HostSystem.h"

namespace packwriter::host {
namespace {

void (*gCleanup)() = nullptr;

void OnSignal(int signalNumber) {
  if (gCleanup) gCleanup();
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
  handle_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  return IsOpen();
}

bool OpenFile::CreateUnique(const std::string& beside, const char* suffix) {
  Close();
  std::string pattern = beside + suffix + ".XXXXXX";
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

void OpenFile::MakeRunnable() { fchmod(Descriptor(handle_), 0755); }

bool OpenFile::Close() {
  if (!IsOpen()) return true;
  const bool ok = close(Descriptor(handle_)) == 0;
  handle_ = -1;
  return ok;
}

bool RenameOver(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

void RemoveFileNow(const char* path) { unlink(path); }

void OnInterruption(void (*cleanup)()) {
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

}  // namespace packwriter::host
