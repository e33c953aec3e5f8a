#pragma once
// The install journal: what an installation run is about to change, written
// before its first change, so that a run that fails is undone by itself and
// a run that was killed (or lost its power) is undone by the next setup
// program that starts.
//
// The journal file, TOLQ\Journal-<id>.dat below the temporary folder:
//
//   "TOLQJNL1"
//   id                 text: names the files moved aside, "<path>.~<id>"
//   change records     in the order in which the run makes the changes:
//     kind             1 byte (ChangeKind)
//     existed          1 byte, 0 or 1
//     root             1 byte (platform::RootKey; 0 for files and folders)
//     path             text: a file or folder path, or a registry key path
//     name             text: the value name (kValue), else empty
//     value            4 bytes LE type, then text: the old value (kValue that existed)
//     key values       4 bytes LE count, then per value name, type, data
//                      (kKeySnapshot that existed)
//   "END."
//
// text = 4 bytes LE length, then that many bytes (UTF-8, or a registry
// value's bytes). The file is flushed once, then its digest is recorded in
// HKLM\SOFTWARE\TOLQ\Setup\Journals under the file's path (kJournalRecordKey).
// The journal lies in the user's temporary folder, which programs without
// administrator rights may write; the record only administrators may. So a
// journal is undone only when it matches its record, and only once nothing
// holds it open: the run that writes it keeps it open until it ends.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Main/engine/Log.h"
#include "platform/Callback.h"
#include "platform/File.h"
#include "platform/Registry.h"

namespace engine {

inline constexpr const char* kJournalRecordKey = "SOFTWARE\\TOLQ\\Setup\\Journals";

enum class ChangeKind : uint8_t {
  kFolder = 1,   // a folder the run makes: removed again when it is empty
  kFile,         // a file the run writes; one that existed is moved aside first
  kCopiedFile,   // a file the run updates in place (Uninstall.ini); one that existed is copied aside first
  kKey,          // a registry key the run makes: removed again when it is empty
  kValue,        // a registry value the run writes; `old` is its value before
  kKeySnapshot,  // a key the run fills (the uninstall entry); `values` are its values before
};

struct NamedValue {
  std::string name;
  platform::RawValue value;
};

struct Change {
  ChangeKind kind = ChangeKind::kFile;
  bool existed = false;
  platform::RootKey root = platform::RootKey::kClassesRoot;
  std::string path;
  std::string name;
  platform::RawValue old;
  std::vector<NamedValue> values;
};

struct Journal {
  std::string id;
  std::vector<Change> changes;
};

// Where a file that existed waits, moved or copied aside, until the run
// has completed (then it is removed) or is undone (then it is put back).
std::string AsidePath(const Journal& journal, const std::string& path);

std::string EncodeJournal(const Journal& journal);
// False for bytes that are not a whole journal.
bool DecodeJournal(std::string_view bytes, Journal* journal);

// The journal file of a run: "<temp>TOLQ\Journal-<id>.dat".
std::string JournalPath(const std::string& tempDir, const std::string& id);

struct UndoCounts {
  int restored = 0;  // files and values put back as they were
  int removed = 0;   // files, folders, values and keys the run had made
  int failed = 0;    // changes that could not be undone
};

// Undoes the journal's changes in reverse order. Each step looks at what is
// there now, so a change the run never came to is left alone and undoing
// twice does no harm. `idle` runs now and then (a window stays responsive).
UndoCounts UndoChanges(platform::FileSystem& fs, platform::Registry& registry, const Journal& journal,
                       LogSink& log, const platform::Callback<void()>& idle);

// Removes what a completed run moved or copied aside.
void RemoveAsideFiles(platform::FileSystem& fs, const Journal& journal);

// The journal of a running installation: written whole, flushed once,
// recorded, and held open until Close.
class OpenJournal {
 public:
  // False when the file cannot be written; the run then makes no change.
  // A record that cannot be written (no administrator rights) leaves the
  // run to undo itself, but no later setup program would undo it.
  bool Write(platform::FileSystem& fs, platform::Registry& registry, const std::string& path,
             const Journal& journal, LogSink& log);
  // Removes the record, then the file: the run has completed or is undone.
  void Close(platform::FileSystem& fs, platform::Registry& registry);
  // Closes the file but keeps it and its record, for a later setup program
  // to finish undoing it.
  void Keep() { file_.reset(); }
  const std::string& path() const { return path_; }

 private:
  std::unique_ptr<platform::File> file_;
  std::string path_;
};

// Finds the journals of runs that did not end (recorded, and held open by
// no program) and undoes them. `announce` runs once, before the first one is
// undone. A journal that does not match its record is removed untouched; one
// that could not be undone whole stays for the next setup program. Returns
// the number of runs undone.
int RecoverUnfinishedRuns(platform::FileSystem& fs, platform::Registry& registry, LogSink& log,
                          const platform::Callback<void()>& announce);

}  // namespace engine
