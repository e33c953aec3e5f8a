#pragma once
// The setup log: what an unattended installation leaves for the
// administrator. The engine reports its steps through LogSink, one line
// each; SetupLog writes them to a UTF-8 text file.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/File.h"
#include "platform/System.h"
#include "platform/Text.h"

namespace engine {

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Write(const std::string& line) = 0;
  // False while lines are dropped: a report costly to build (one per
  // installed file) is then not built at all.
  virtual bool IsOpen() const { return true; }
  // One line from its pieces (one text built, not one per piece; none when
  // the lines are dropped).
  void Line(std::initializer_list<text::Piece> pieces);
};

// A log file: a UTF-8 byte order mark, then one line per report, stamped
// "YYYY-MM-DD hh:mm:ss.mmm ", ending in CR LF (line breaks inside a report
// become blanks). Until it is opened, and when it cannot be, it writes
// nothing.
class SetupLog : public LogSink {
 public:
  // Opens `path`, replacing a file of that name; with `path` empty, "Setup
  // Log YYYY-MM-DD #NNN.txt" in `folder`, today's date and the first free
  // number from 001. Starts the clock of End.
  bool Open(platform::FileSystem& fs, platform::System& system, const std::string& path,
            const std::string& folder);
  bool IsOpen() const override { return file_ != nullptr; }
  void Write(const std::string& line) override;
  // The last line, the exit code and the milliseconds since Open; closes
  // the file (later lines are dropped).
  void End(int exitCode);

  std::string path;  // the file opened

 private:
  std::unique_ptr<platform::File> file_;
  platform::System* system_ = nullptr;
  uint32_t startTicks_ = 0;
};

}  // namespace engine
