#pragma once
// What the package writer needs of the system it runs on: files by path,
// its own path, the environment, its command line, the console and
// interruption. Paths and texts are UTF-8 on every system.
//
//   HostSystem_posix.cpp  Linux: POSIX calls, paths as bytes
//   HostSystem_win.cpp    Windows: the wide functions only, UTF-8 converted
//                         to UTF-16 at each call, so that Cyrillic paths work
//                         whatever the system's code page
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace packwriter::host {

// UTF-8 text <-> std::filesystem::path. On Windows a path holds UTF-16 and
// the standard library's narrow conversions use the ANSI code page: every
// conversion between the writer's text and a path goes through these.
std::filesystem::path PathOf(const std::string& utf8);
std::string TextOf(const std::filesystem::path& path);
// With forward slashes between the parts, on every system.
std::string GenericTextOf(const std::filesystem::path& path);

// The system's reason for the failure of the call just made (errno, or
// GetLastError on Windows), as text.
std::string LastErrorText();
// The text of an error code from std::filesystem.
std::string ErrorText(const std::error_code& code);

// One open file. Reads fill the buffer unless the file ends first.
class OpenFile {
 public:
  OpenFile() = default;
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  // An existing file, for reading; others may read and write it meanwhile.
  bool OpenForReading(const std::string& path);
  // A file made anew, or emptied, for writing. A symbolic link standing at
  // `path` is refused, never written through.
  bool CreateForWriting(const std::string& path);
  // A new file, in the folder of the file `beside`, named `beside` +
  // `suffix` + "." + six letters or digits, for reading and writing;
  // path() gives its name.
  bool CreateUnique(const std::string& beside, const char* suffix);

  bool IsRegularFile();
  bool Read(void* buffer, size_t size, size_t* done);
  bool Write(const void* data, size_t size);
  bool Seek(uint64_t offset);
  bool Size(uint64_t* size);
  // Lets the file be started as a program where the system asks for that
  // (POSIX mode 0755; nothing to do on Windows).
  void MakeRunnable();
  bool Close();
  bool IsOpen() const { return handle_ != -1; }
  const std::string& path() const { return path_; }

 private:
  intptr_t handle_ = -1;  // a file descriptor, or a HANDLE
  std::string path_;
};

// Renames `from` to `to`, replacing a file at `to`.
bool RenameOver(const std::string& from, const std::string& to);
// Removes a file from inside an interruption handler: no allocation (on
// POSIX it runs in a signal handler).
void RemoveFileNow(const char* path);
// `cleanup` runs when the user or the system interrupts the program (Ctrl+C,
// a terminal closed, a termination request); the program then ends as it
// would have without it.
void OnInterruption(void (*cleanup)());
// A stdio stream that reads the file's bytes unchanged; null on failure.
FILE* OpenStream(const std::string& path);

// The running program's own file.
std::string ProgramPath();
bool EnvironmentValue(const char* name, std::string* value);
// The command line's arguments, the program's name first.
std::vector<std::string> Arguments(int argc, char** argv);

// Runs a program with these arguments (the program first, found on the
// PATH when it names no folder), without a shell: no argument is ever
// interpreted as a command. Its standard output and error go to *output.
// False when it could not be started (*output then says why); else
// *exitCode is its exit code (a signal N ending it gives 128 + N).
bool RunProgram(const std::vector<std::string>& arguments, std::string* output, int* exitCode);

enum class Stream { kOut, kError };
bool IsTerminal(Stream stream);
// A terminal shows the text as text; a file or pipe gets its UTF-8 bytes
// (on Windows with CR LF line ends, as Windows programs write text).
void Print(Stream stream, const std::string& text);
// What returns a terminal's cursor to the start of its line and blanks it.
std::string LineEraser(Stream stream);

}  // namespace packwriter::host
