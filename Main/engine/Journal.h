#pragma once
// The install journal: what an installation run is about to change, written
// before its first change, so that a run that fails is undone by itself and
// a run that was killed (or lost its power) is undone by the next setup
// program that starts.
//
// The journal file, TOLQ\Journal-<id>.dat below the temporary folder:
//
//   "TOLQJNL1", then the run's id (8 characters): the files that existed
//   wait aside as "<path>.~<id>" while the run goes on
//   one record per change, in the order in which the run makes them:
//     kind             1 byte (ChangeKind)
//     existed          1 byte: 1 when something was there before; for
//                      kFolder and kKey the number of levels that are new
//     root             1 byte (platform::RootKey; 0 for files and folders)
//     path             text: a file or folder path, or a registry key path
//     name             text: the value name (kValue), else empty
//     old value        kValue that existed: 4 bytes LE type, then text
//
// text = 4 bytes LE length, then that many bytes (UTF-8, or a registry
// value's bytes). The file is flushed once, then its digest is recorded in
// HKLM\SOFTWARE\TOLQ\Setup\Journals under the file's path. The journal lies
// in the user's temporary folder, which programs without administrator
// rights may write; the record only administrators may. So a journal is
// undone only when it matches its record, and only once no program holds
// it open: the run that writes it keeps it open until it ends.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Main/engine/Log.h"
#include "platform/Callback.h"
#include "platform/File.h"
#include "platform/Registry.h"

namespace engine {

inline constexpr const char* kJournalRecordKey = "SOFTWARE\\TOLQ\\Setup\\Journals";

enum class ChangeKind : uint8_t {
  kFolder = 1,   // folders the run makes (the path and `existed` levels above it):
                 // each removed again when it is empty
  kFile,         // a file the run writes: put back from aside, or removed
  kKey,          // registry keys the run makes, as kFolder
  kValue,        // a registry value the run writes: its old value put back, or removed
  kKeyValues,    // a key whose values the run sets (the uninstall entry): emptied, or
                 // removed when it is new; its old values follow as kValue records
};

// The journal being written: its bytes (as the file holds them).
struct Journal {
  explicit Journal(const std::string& id);
  void Add(ChangeKind kind, uint8_t existed, platform::RootKey root, std::string_view path,
           std::string_view name = {}, const platform::RawValue* old = nullptr);
  std::string id;
  std::string bytes;
};

// Where a file that existed waits while the run goes on.
std::string AsidePath(std::string_view id, const std::string& path);

// The journal file of a run: "<temp>TOLQ\Journal-<id>.dat".
std::string JournalPath(const std::string& tempDir, std::string_view id);

struct UndoCounts {
  int undone = 0;  // changes undone (or never made)
  int failed = 0;  // changes that could not be undone, or a journal that cannot be read
};

// Undoes the journal's changes in reverse order. Each step looks at what is
// there now, so a change the run never came to is left alone and undoing
// twice does no harm. `idle` runs now and then (a window stays responsive).
UndoCounts UndoJournal(platform::FileSystem& fs, platform::Registry& registry, std::string_view bytes,
                       LogSink& log, const platform::Callback<void()>& idle);

// Removes what waited aside: the run has completed.
void RemoveAsideFiles(platform::FileSystem& fs, std::string_view bytes);

// The journal file of a running installation: written whole, flushed once,
// recorded, and held open until the run ends.
class OpenJournal {
 public:
  // False when the file cannot be written; the run then makes no change.
  // A record that cannot be written (no administrator rights) leaves the run
  // to undo itself, but no later setup program would undo it.
  bool Write(platform::FileSystem& fs, platform::Registry& registry, const std::string& path,
             const std::string& bytes, LogSink& log);
  // Removes the record, then the file: the run has completed or is undone.
  void Close(platform::FileSystem& fs, platform::Registry& registry);
  // Lets the file go but keeps it and its record, for a later setup program
  // to finish undoing the run.
  void Keep() { file_.reset(); }

 private:
  std::unique_ptr<platform::File> file_;
  std::string path_;
};

// Finds the journals of runs that did not end (recorded, and held open by
// no program) and undoes them; `announce` runs once, before the first. A
// journal that does not match its record is removed untouched; one that
// could not be undone whole stays for the next setup program. Returns the
// number of runs undone.
int RecoverUnfinishedRuns(platform::FileSystem& fs, platform::Registry& registry, LogSink& log,
                          const platform::Callback<void()>& announce);

}  // namespace engine
