#include "Main/engine/Journal.h"

#include <memory>

#include "extraction/package/PackageFormat.h"
#include "platform/Digest.h"
#include "platform/Text.h"

namespace engine {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kMagic = "TOLQJNL1";
constexpr std::string_view kEnd = "END.";
// Files without these attributes can be removed and replaced.
constexpr uint32_t kNormalAttribute = 0x80;  // FILE_ATTRIBUTE_NORMAL
constexpr uint32_t kFolderAttribute = 0x10;  // FILE_ATTRIBUTE_DIRECTORY

void PutNumber(std::string* out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<char>(value >> shift));
}
void PutText(std::string* out, std::string_view text) {
  PutNumber(out, static_cast<uint32_t>(text.size()));
  out->append(text);
}

// Reads the journal's bytes forward; once a read fails, every later read
// fails too.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  std::string_view Rest() const { return ok_ ? bytes_.substr(pos_) : std::string_view(); }

  uint8_t Byte() {
    if (!ok_ || pos_ == bytes_.size()) return Failed();
    return static_cast<uint8_t>(bytes_[pos_++]);
  }
  uint32_t Number() {
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= static_cast<uint32_t>(Byte()) << shift;
    return value;
  }
  std::string Text() { return std::string(Raw(Number())); }
  std::string_view Raw(size_t size) {
    if (!ok_ || size > bytes_.size() - pos_) return Failed(), std::string_view();
    const std::string_view piece = bytes_.substr(pos_, size);
    pos_ += size;
    return piece;
  }

 private:
  uint8_t Failed() {
    ok_ = false;
    return 0;
  }

  std::string_view bytes_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Removes a file whatever its attributes; true when no file is left there
// (a folder of that name is not the run's and stays).
bool RemoveAnyFile(platform::FileSystem& fs, const std::string& path) {
  uint32_t attributes = 0;
  if (!fs.GetAttributes(path, &attributes) || (attributes & kFolderAttribute)) return true;
  fs.SetAttributes(path, kNormalAttribute);
  return fs.RemoveFile(path);
}

// Removes a journal's record, then the record key and the keys above it
// that are left empty.
void RemoveRecord(platform::Registry& registry, const std::string& path) {
  registry.DeleteValue(platform::RootKey::kLocalMachine, kJournalRecordKey, path);
  std::string key = kJournalRecordKey;
  for (int level = 0; level < 3 && registry.KeyIsEmpty(platform::RootKey::kLocalMachine, key); ++level) {
    registry.DeleteKey(platform::RootKey::kLocalMachine, key);
    key.resize(key.find_last_of('\\'));
  }
}

// Puts a file back from where it waited aside. A file the run wrote in its
// place goes first.
bool PutBack(platform::FileSystem& fs, const std::string& aside, const std::string& path) {
  return RemoveAnyFile(fs, path) && fs.RenameFile(aside, path) == platform::MoveResult::kMoved;
}

// Undoes one change; true when it is undone (or there was nothing to undo),
// with *restored telling a put-back from a removal.
bool Undo(platform::FileSystem& fs, platform::Registry& registry, const Journal& journal, const Change& change,
          bool* restored) {
  *restored = change.existed;
  switch (change.kind) {
    case ChangeKind::kFolder:
      *restored = false;
      // A folder that is not empty keeps what is in it (the user's files).
      if (fs.FolderExists(change.path)) fs.RemoveEmptyFolder(change.path);
      return true;
    case ChangeKind::kFile:
    case ChangeKind::kCopiedFile: {
      if (!change.existed) return RemoveAnyFile(fs, change.path);
      const std::string aside = AsidePath(journal, change.path);
      uint32_t attributes = 0;
      // Not moved aside yet: the run never came to this file.
      if (!fs.GetAttributes(aside, &attributes)) return true;
      return PutBack(fs, aside, change.path);
    }
    case ChangeKind::kKey:
      *restored = false;
      if (registry.KeyIsEmpty(change.root, change.path)) registry.DeleteKey(change.root, change.path);
      return true;
    case ChangeKind::kValue: {
      if (!change.existed) {
        return registry.DeleteValue(change.root, change.path, change.name) != platform::RemoveResult::kFailed;
      }
      std::unique_ptr<platform::RegistryKey> key = registry.CreateKey(change.root, change.path);
      return key && key->SetRawValue(change.name, change.old);
    }
    case ChangeKind::kKeySnapshot: {
      if (!change.existed) {
        const platform::RemoveResult result = registry.DeleteKey(change.root, change.path);
        return result == platform::RemoveResult::kRemoved || result == platform::RemoveResult::kMissing;
      }
      // The values the run added go; the ones it changed get their old
      // value back.
      std::vector<std::string> names;
      registry.ListValueNames(change.root, change.path, &names);
      bool undone = true;
      for (const std::string& name : names) {
        bool kept = false;
        for (const NamedValue& value : change.values) kept = kept || text::AsciiLower(value.name) == text::AsciiLower(name);
        if (!kept && registry.DeleteValue(change.root, change.path, name) != platform::RemoveResult::kRemoved) {
          undone = false;
        }
      }
      std::unique_ptr<platform::RegistryKey> key = registry.CreateKey(change.root, change.path);
      for (const NamedValue& value : change.values) {
        if (!key || !key->SetRawValue(value.name, value.value)) undone = false;
      }
      return undone;
    }
  }
  return false;
}

std::string ChangeName(const Change& change) {
  if (change.kind < ChangeKind::kKey) return change.path;
  return text::Join({std::string_view(package::NameOfRootKey(change.root).shortName), "\\", change.path,
                     change.kind == ChangeKind::kValue ? "\\"sv : ""sv, change.name});
}

}  // namespace

std::string AsidePath(const Journal& journal, const std::string& path) {
  return text::Join({path, ".~", journal.id});
}

std::string JournalPath(const std::string& tempDir, const std::string& id) {
  return text::Join({tempDir, "TOLQ\\Journal-", id, ".dat"});
}

std::string EncodeJournal(const Journal& journal) {
  std::string out(kMagic);
  PutText(&out, journal.id);
  for (const Change& change : journal.changes) {
    out.push_back(static_cast<char>(change.kind));
    out.push_back(static_cast<char>(change.existed));
    out.push_back(static_cast<char>(change.root));
    PutText(&out, change.path);
    PutText(&out, change.name);
    if (change.kind == ChangeKind::kValue && change.existed) {
      PutNumber(&out, change.old.type);
      PutText(&out, change.old.data);
    }
    if (change.kind == ChangeKind::kKeySnapshot && change.existed) {
      PutNumber(&out, static_cast<uint32_t>(change.values.size()));
      for (const NamedValue& value : change.values) {
        PutText(&out, value.name);
        PutNumber(&out, value.value.type);
        PutText(&out, value.value.data);
      }
    }
  }
  out.append(kEnd);
  return out;
}

bool DecodeJournal(std::string_view bytes, Journal* journal) {
  Reader in(bytes);
  if (in.Raw(kMagic.size()) != kMagic) return false;
  journal->id = in.Text();
  journal->changes.clear();
  // No record starts with "E" (the kinds are small numbers).
  while (in.ok()) {
    if (in.Rest() == kEnd) return true;
    Change change;
    const uint8_t kind = in.Byte();
    if (kind < static_cast<uint8_t>(ChangeKind::kFolder) || kind > static_cast<uint8_t>(ChangeKind::kKeySnapshot)) {
      return false;
    }
    change.kind = static_cast<ChangeKind>(kind);
    change.existed = in.Byte() != 0;
    const uint8_t root = in.Byte();
    if (root > static_cast<uint8_t>(platform::RootKey::kDynData)) return false;
    change.root = static_cast<platform::RootKey>(root);
    change.path = in.Text();
    change.name = in.Text();
    if (change.kind == ChangeKind::kValue && change.existed) {
      change.old.type = in.Number();
      change.old.data = in.Text();
    }
    if (change.kind == ChangeKind::kKeySnapshot && change.existed) {
      for (uint32_t count = in.Number(); count > 0 && in.ok(); --count) {
        NamedValue value;
        value.name = in.Text();
        value.value.type = in.Number();
        value.value.data = in.Text();
        change.values.push_back(std::move(value));
      }
    }
    journal->changes.push_back(std::move(change));
  }
  return false;
}

UndoCounts UndoChanges(platform::FileSystem& fs, platform::Registry& registry, const Journal& journal,
                       LogSink& log, const platform::Callback<void()>& idle) {
  UndoCounts counts;
  for (size_t i = journal.changes.size(); i-- > 0;) {
    const Change& change = journal.changes[i];
    bool restored = false;
    if (!Undo(fs, registry, journal, change, &restored)) {
      ++counts.failed;
      log.Line({"Could not undo: ", ChangeName(change)});
    } else {
      ++(restored ? counts.restored : counts.removed);
    }
    if (idle && i % 64 == 0) idle();
  }
  return counts;
}

void RemoveAsideFiles(platform::FileSystem& fs, const Journal& journal) {
  for (const Change& change : journal.changes) {
    if (change.existed && (change.kind == ChangeKind::kFile || change.kind == ChangeKind::kCopiedFile)) {
      RemoveAnyFile(fs, AsidePath(journal, change.path));
    }
  }
}

bool OpenJournal::Write(platform::FileSystem& fs, platform::Registry& registry, const std::string& path,
                        const Journal& journal, LogSink& log) {
  const std::string bytes = EncodeJournal(journal);
  file_ = fs.Open(path, platform::OpenMode::kCreateAlways);
  if (!file_ || !file_->Write(bytes.data(), static_cast<uint32_t>(bytes.size())) || !file_->Flush()) {
    file_.reset();
    fs.RemoveFile(path);
    return false;
  }
  path_ = path;
  const std::string digest = platform::DigestHex(bytes);
  std::unique_ptr<platform::RegistryKey> record =
      registry.CreateKey(platform::RootKey::kLocalMachine, kJournalRecordKey);
  const bool recorded = !digest.empty() && record &&
                        record->SetValue(path, platform::ValueType::kString, digest.data(),
                                         static_cast<uint32_t>(digest.size())) &&
                        record->Flush();
  log.Line({"Journal: ", path, " (", text::Decimal(static_cast<int64_t>(journal.changes.size())), " changes)",
            recorded ? ""sv : ", not recorded: no later setup could undo this run"sv});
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
  if (!registry.ListValueNames(platform::RootKey::kLocalMachine, kJournalRecordKey, &paths)) return 0;
  int undone = 0;
  for (const std::string& path : paths) {
    std::string bytes;
    {
      // A run that still goes on holds its journal open for writing, so
      // that this open fails: it is not ours to undo.
      std::unique_ptr<platform::File> file = fs.Open(path, platform::OpenMode::kRead);
      if (!file) {
        if (!fs.FileExists(path)) {
          log.Line({"Journal of an unfinished installation is gone: ", path});
          RemoveRecord(registry, path);
        }
        continue;
      }
      uint64_t size = 0;
      uint32_t done = 0;
      if (!file->Size(&size) || size > 0x7FFFFFFF) continue;
      bytes.resize(static_cast<size_t>(size));
      if (!file->Read(bytes.data(), static_cast<uint32_t>(size), &done) || done != size) continue;
    }
    Journal journal;
    const std::string recorded = registry.ReadString(platform::RootKey::kLocalMachine, kJournalRecordKey, path);
    if (recorded.empty() || recorded != platform::DigestHex(bytes) || !DecodeJournal(bytes, &journal)) {
      log.Line({"Journal does not match its record, not undone: ", path});
    } else {
      if (undone++ == 0 && announce) announce();
      log.Line({"Undoing an unfinished installation: ", path});
      const UndoCounts counts = UndoChanges(fs, registry, journal, log, nullptr);
      log.Line({"Unfinished installation undone: ", text::Decimal(counts.restored), " restored, ",
                text::Decimal(counts.removed), " removed, ", text::Decimal(counts.failed), " failed"});
      // What could not be undone waits for the next setup program.
      if (counts.failed > 0) continue;
    }
    RemoveRecord(registry, path);
    fs.RemoveFile(path);
  }
  return undone;
}

}  // namespace engine
