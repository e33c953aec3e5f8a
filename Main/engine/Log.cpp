/*
 * Turns reports into time-stamped lines of a UTF-8 text file. A report goes through Line, which
 * joins its pieces only while the sink is open, to Write, which stamps it and flattens it to one
 * line. The open file is the state that decides: before Open succeeds and after End, reports are
 * dropped without an error.
 */
#include "Main/engine/Log.h"

#include "Main/engine/SetupState.h"
#include "platform/Text.h"

namespace engine {
namespace {

constexpr int kMostLogNumbers = 999;

// Writes `value` as exactly `width` digits.
char* Digits(char* out, unsigned value, int width) {
  // Filled from the right, so 7 in width 3 gives "007"; digits beyond the width are dropped, and
  // no terminator is written.
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

// "YYYY-MM-DD" (`fields` 3) or "YYYY-MM-DD hh:mm:ss.mmm" (`fields` 7).
std::string Stamp(const platform::LocalTime& t, int fields) {
  const unsigned values[] = {t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond};
  static const int kWidths[] = {4, 2, 2, 2, 2, 2, 3};
  static const char kSeparators[] = "-- ::.";  // before each field but the first
  char text[24];
  char* end = text;
  for (int i = 0; i < fields; ++i) {
    if (i > 0) *end++ = kSeparators[i - 1];
    end = Digits(end, values[i], kWidths[i]);
  }
  return std::string(text, end);
}

}  // namespace

void LogSink::Line(std::initializer_list<text::Piece> pieces) {
  if (IsOpen()) Write(text::Join(pieces));
}

bool SetupLog::Open(platform::FileSystem& fs, platform::System& system, const std::string& logPath,
                    const std::string& folder) {
  system_ = &system;
  startTicks_ = system.Milliseconds();
  path = logPath;
  if (!logPath.empty()) {
    fs.RemoveFile(logPath);
    file_ = fs.Open(logPath, platform::OpenMode::kCreateNew);
  }
  // "Setup Log YYYY-MM-DD #NNN.txt", taken only when it is new, so that two
  // setups started together never share a file.
  if (logPath.empty()) {
    path = text::Join({platform::WithTrailingBackslash(folder), "Setup Log ", Stamp(system.Now(), 3), " #NNN.txt"});
  }
  for (int number = 1; logPath.empty() && !file_ && number <= kMostLogNumbers; ++number) {
    // The path ends in "NNN.txt", seven characters, so the number overwrites the three letters in
    // place and each try replaces the one before.
    Digits(&path[path.size() - 7], static_cast<unsigned>(number), 3);
    file_ = fs.Open(path, platform::OpenMode::kCreateNew);
  }
  // A file that cannot take its byte order mark is closed, so IsOpen reports false from then on.
  if (file_ && !file_->Write("\xEF\xBB\xBF", 3)) file_.reset();
  return file_ != nullptr;
}

void SetupLog::Write(const std::string& text) {
  if (!file_) return;
  std::string line = Stamp(system_->Now(), 7);
  line += ' ';
  for (char c : text) {
    // CR LF becomes one blank, not two, because the CR is dropped.
    if (c == '\n') line += ' ';
    else if (c != '\r') line += c;
  }
  line += "\r\n";
  file_->Write(line.data(), static_cast<uint32_t>(line.size()));
}

void SetupLog::End(int exitCode) {
  if (!file_) return;
  const int elapsed = static_cast<int>(system_->Milliseconds() - startTicks_);
  // Must come before the reset, since Write drops lines once the file is closed.
  Line({"Setup ended: exit code ", text::Decimal(exitCode), ", ", text::Decimal(elapsed), " ms"});
  file_.reset();
}

bool SetupState::ReportMessage(std::string_view text, std::string_view caption) {
  log.Line({"Message: ", caption, ": ", text});
  return ShowsMessageBoxes(options);
}

}  // namespace engine
