#include "Main/engine/Journal.h"

#include <vector>

#include "platform/Digest.h"
#include "platform/Text.h"

namespace engine {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kMagic = "TOLQJNL1";
constexpr size_t kIdLength = 8;
constexpr size_t kHeaderLength = 8 + kIdLength;
constexpr uint32_t kNormalAttribute = 0x80;  // FILE_ATTRIBUTE_NORMAL

void PutNumber(std::string* out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<char>(value >> shift));
}
void PutText(std::string* out, std::string_view text) {
  PutNumber(out, static_cast<uint32_t>(text.size()));
  out->append(text);
}

struct Record {
  ChangeKind kind;
  uint8_t existed;
  platform::RootKey root;
  std::string path;
  std::string name;
  platform::RawValue old;
};

// Reads the record at *pos and moves *pos past it; false for bytes that
// are not a whole record.
bool ReadRecord(std::string_view bytes, size_t* pos, Record* record) {
  bool ok = true;
  const auto number = [&]() -> uint32_t {
    if (!ok || 4 > bytes.size() - *pos) return ok = false;
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[(*pos)++])) << shift;
    return value;
  };
  const auto text = [&](std::string* out) {
    const uint32_t size = number();
    if (!ok || size > bytes.size() - *pos) return void(ok = false);
    out->assign(bytes.substr(*pos, size));
    *pos += size;
  };
  if (3 > bytes.size() - *pos) return false;
  record->kind = static_cast<ChangeKind>(bytes[*pos]);
  record->existed = static_cast<uint8_t>(bytes[*pos + 1]);
  record->root = static_cast<platform::RootKey>(bytes[*pos + 2]);
  *pos += 3;
  text(&record->path);
  text(&record->name);
  if (record->kind == ChangeKind::kValue && record->existed) {
    record->old.type = number();
    text(&record->old.data);
  }
  return ok;
}

// The record starts of a journal, and its id; false when it is not one.
bool ReadJournal(std::string_view bytes, std::vector<size_t>* starts, std::string_view* id) {
  if (bytes.size() < kHeaderLength || bytes.substr(0, kMagic.size()) != kMagic) return false;
  *id = bytes.substr(kMagic.size(), kIdLength);
  Record record;
  for (size_t pos = kHeaderLength; pos < bytes.size();) {
    starts->push_back(pos);
    if (!ReadRecord(bytes, &pos, &record)) return false;
  }
  return true;
}

// Removes a file whatever its attributes; true when no file is left there
// (a folder of that name is not the run's and stays).
bool RemoveAnyFile(platform::FileSystem& fs, const std::string& path) {
  uint32_t attributes = 0;
  if (!fs.GetAttributes(path, &attributes) || (attributes & platform::kAttributeDirectory)) return true;
  fs.SetAttributes(path, kNormalAttribute);
  return fs.RemoveFile(path);
}

// The path with its last `levels` - 1 levels cut, one at a time: the
// folders or keys that a kFolder or kKey record made, innermost first.
template <typename Remove>
void ForEachLevel(std::string path, uint8_t levels, Remove remove) {
  for (; levels > 0; --levels) {
    remove(path);
    const size_t cut = path.find_last_of('\\');
    if (cut == std::string::npos) return;
    path.resize(cut);
  }
}

bool Undo(platform::FileSystem& fs, platform::Registry& registry, std::string_view id, const Record& r) {
  switch (r.kind) {
    case ChangeKind::kFolder:
      // A folder that is not empty keeps what is in it (the user's files).
      ForEachLevel(r.path, r.existed, [&fs](const std::string& folder) { fs.RemoveEmptyFolder(folder); });
      return true;
    case ChangeKind::kFile: {
      const std::string aside = AsidePath(id, r.path);
      uint32_t attributes = 0;
      const bool waiting = fs.GetAttributes(aside, &attributes);
      // What existed and was moved aside comes back; what the run made
      // goes. A file that existed and is not aside was never touched.
      if (r.existed && waiting) {
        return RemoveAnyFile(fs, r.path) && fs.RenameFile(aside, r.path) == platform::MoveResult::kMoved;
      }
      return r.existed || (RemoveAnyFile(fs, r.path) && RemoveAnyFile(fs, aside));
    }
    case ChangeKind::kKey:
      ForEachLevel(r.path, r.existed, [&registry, &r](const std::string& key) {
        if (registry.KeyIsEmpty(r.root, key)) registry.DeleteKey(r.root, key);
      });
      return true;
    case ChangeKind::kValue: {
      if (!r.existed) return registry.DeleteValue(r.root, r.path, r.name) != platform::RemoveResult::kFailed;
      const std::unique_ptr<platform::RegistryKey> key = registry.CreateKey(r.root, r.path);
      return key && key->SetRawValue(r.name, r.old);
    }
    case ChangeKind::kKeyValues: {
      if (!r.existed) return registry.DeleteKey(r.root, r.path) != platform::RemoveResult::kFailed;
      // Emptied; its old values are put back by the records that follow it.
      std::vector<std::string> names;
      bool undone = registry.ListValueNames(r.root, r.path, &names);
      for (const std::string& name : names) {
        undone = registry.DeleteValue(r.root, r.path, name) != platform::RemoveResult::kFailed && undone;
      }
      return undone;
    }
  }
  return false;
}

// Removes a journal's record, then the record key and the keys above it
// that are left empty.
void RemoveRecord(platform::Registry& registry, const std::string& path) {
  std::string key = kJournalRecordKey;
  registry.DeleteValue(platform::RootKey::kLocalMachine, key, path);
  for (int level = 0; level < 3 && registry.KeyIsEmpty(platform::RootKey::kLocalMachine, key); ++level) {
    registry.DeleteKey(platform::RootKey::kLocalMachine, key);
    key.resize(key.find_last_of('\\'));
  }
}

// The whole file at `path`; false when it cannot be opened (a running
// installation holds its journal) or read.
bool ReadWholeFile(platform::FileSystem& fs, const std::string& path, std::string* bytes) {
  const std::unique_ptr<platform::File> file = fs.Open(path, platform::OpenMode::kRead);
  uint64_t size = 0;
  uint32_t done = 0;
  if (!file || !file->Size(&size) || size > 0x7FFFFFFF) return false;
  bytes->resize(static_cast<size_t>(size));
  return file->Read(bytes->data(), static_cast<uint32_t>(size), &done) && done == size;
}

}  // namespace

Journal::Journal(const std::string& runId) : id(runId), bytes(text::Join({kMagic, runId})) {}

void Journal::Add(ChangeKind kind, uint8_t existed, platform::RootKey root, std::string_view path,
                  std::string_view name, const platform::RawValue* old) {
  bytes.push_back(static_cast<char>(kind));
  bytes.push_back(static_cast<char>(existed));
  bytes.push_back(static_cast<char>(root));
  PutText(&bytes, path);
  PutText(&bytes, name);
  if (old) {
    PutNumber(&bytes, old->type);
    PutText(&bytes, old->data);
  }
}

std::string AsidePath(std::string_view id, const std::string& path) { return text::Join({path, ".~", id}); }

std::string JournalPath(const std::string& tempDir, std::string_view id) {
  return text::Join({tempDir, "TOLQ\\Journal-", id, ".dat"});
}

UndoCounts UndoJournal(platform::FileSystem& fs, platform::Registry& registry, std::string_view bytes,
                       LogSink& log, const platform::Callback<void()>& idle) {
  UndoCounts counts;
  std::vector<size_t> starts;
  std::string_view id;
  if (!ReadJournal(bytes, &starts, &id)) {
    counts.failed = 1;
    return counts;
  }
  Record record;
  for (size_t i = starts.size(); i-- > 0;) {
    ReadRecord(bytes, &starts[i], &record);
    if (Undo(fs, registry, id, record)) {
      ++counts.undone;
    } else {
      ++counts.failed;
      log.Line({"Could not undo: ", record.path, " ", record.name});
    }
    if (idle && i % 64 == 0) idle();
  }
  return counts;
}

void RemoveAsideFiles(platform::FileSystem& fs, std::string_view bytes) {
  std::vector<size_t> starts;
  std::string_view id;
  if (!ReadJournal(bytes, &starts, &id)) return;
  Record record;
  for (size_t start : starts) {
    ReadRecord(bytes, &start, &record);
    if (record.kind == ChangeKind::kFile) RemoveAnyFile(fs, AsidePath(id, record.path));
  }
}

bool OpenJournal::Write(platform::FileSystem& fs, platform::Registry& registry, const std::string& path,
                        const std::string& bytes, LogSink& log) {
  // Made anew, never written through a file or link of that name.
  fs.RemoveFile(path);
  file_ = fs.Open(path, platform::OpenMode::kCreateNew);
  if (!file_ || !file_->Write(bytes.data(), static_cast<uint32_t>(bytes.size())) || !file_->Flush()) {
    file_.reset();
    fs.RemoveFile(path);
    return false;
  }
  path_ = path;
  const std::string digest = platform::DigestHex(bytes);
  const std::unique_ptr<platform::RegistryKey> record =
      registry.CreateKey(platform::RootKey::kLocalMachine, kJournalRecordKey);
  const bool recorded = !digest.empty() && record &&
                        record->SetValue(path, platform::ValueType::kString, digest.data(),
                                         static_cast<uint32_t>(digest.size())) &&
                        record->Flush();
  log.Line({recorded ? "Journal: "sv : "Journal (not recorded: no later setup could undo this run): "sv, path});
  return true;
}

void OpenJournal::Close(platform::FileSystem& fs, platform::Registry& registry) {
  if (path_.empty()) return;
  RemoveRecord(registry, path_);
  file_.reset();
  fs.RemoveFile(path_);
  path_.clear();
}

int RecoverUnfinishedRuns(platform::FileSystem& fs, platform::Registry& registry, LogSink& log,
                          const platform::Callback<void()>& announce) {
  std::vector<std::string> paths;
  registry.ListValueNames(platform::RootKey::kLocalMachine, kJournalRecordKey, &paths);
  int undone = 0;
  for (const std::string& path : paths) {
    std::string bytes;
    if (!ReadWholeFile(fs, path, &bytes)) {
      // Held open: a run that goes on. Gone: nothing left to go by.
      if (fs.FileExists(path)) continue;
      bytes.clear();
    }
    if (bytes.empty() ||
        registry.ReadString(platform::RootKey::kLocalMachine, kJournalRecordKey, path) != platform::DigestHex(bytes)) {
      log.Line({"Journal that does not match its record, not followed: ", path});
    } else {
      if (undone++ == 0 && announce) announce();
      const UndoCounts counts = UndoJournal(fs, registry, bytes, log, nullptr);
      log.Line({"Unfinished installation undone: ", path, ", ", text::Decimal(counts.failed), " changes could not be undone"});
      // What could not be undone waits for the next setup program.
      if (counts.failed > 0) continue;
    }
    RemoveRecord(registry, path);
    fs.RemoveFile(path);
  }
  return undone;
}

}  // namespace engine
