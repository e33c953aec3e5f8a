#include "Main/engine/InstallFiles.h"

#include <memory>

#include "Main/engine/Engine.h"
#include "extraction/package/PackageFormat.h"
#include "extraction/package/PathRule.h"
#include "platform/Text.h"

namespace engine {
namespace {

using package::ParseInt;

// The archive is read in pieces this large (many small files come out of
// one read) and large files are written in pieces this large.
constexpr uint32_t kCopyBufferSize = 1u << 20;
// Files at least this large are sized before they are written.
constexpr uint64_t kPresizeFrom = kCopyBufferSize;
constexpr int kFullBarWidth = 456;
// The archive attribute alone, which a file made by OpenMode::kCreateAlways
// has already.
constexpr uint32_t kArchiveAttribute = 32;

bool Fail(InstallContext& context, const std::string& path) {
  FailRun(context, path);
  return false;
}

// The archive from a start position on, read forward through one large
// buffer.
class ArchiveReader {
 public:
  ArchiveReader(platform::File& file, uint64_t position) : file_(file), filePosition_(position) {}

  // Copies exactly `size` bytes to `target`; false when the archive ends
  // early or a read or write fails.
  bool CopyTo(platform::File& target, uint64_t size) {
    while (size > 0) {
      if (start_ == end_ && !Fill()) return false;
      const uint32_t piece = size < end_ - start_ ? static_cast<uint32_t>(size) : end_ - start_;
      if (!target.Write(buffer_.get() + start_, piece)) return false;
      start_ += piece;
      size -= piece;
    }
    return true;
  }

  // Moves past `size` bytes without copying them.
  bool Skip(uint64_t size) {
    if (size <= end_ - start_) {
      start_ += static_cast<uint32_t>(size);
      return true;
    }
    filePosition_ += size - (end_ - start_);
    start_ = end_ = 0;
    return file_.Seek(filePosition_);
  }

 private:
  bool Fill() {
    if (!buffer_) buffer_.reset(new char[kCopyBufferSize]);
    uint32_t done = 0;
    if (!file_.Read(buffer_.get(), kCopyBufferSize, &done) || done == 0) return false;
    filePosition_ += done;
    start_ = 0;
    end_ = done;
    return true;
  }

  platform::File& file_;
  uint64_t filePosition_;  // of the byte after the buffer's last
  std::unique_ptr<char[]> buffer_;  // made at the first read
  uint32_t start_ = 0;  // the unread bytes are buffer_[start_, end_)
  uint32_t end_ = 0;
};

// The progress bar and the status line are painted when kPaintInterval
// milliseconds have passed since the last paint ended, and always for the
// last file: painting them and handling the window messages after each of
// thousands of small files took most of the step's time, and a paint that
// itself takes tens of milliseconds (under Wine) must not eat the interval.
// Each paint shows the count of files done and the name of the file just
// written.
constexpr uint32_t kPaintInterval = 50;

class ProgressPainter {
 public:
  explicit ProgressPainter(InstallContext& context) : context_(context) {}

  // After each file written: paints it if the last paint is old enough.
  void FileDone(const std::string& name) {
    name_ = name;
    const uint32_t now = context_.system.Milliseconds();
    if (painted_ && now - lastPaint_ < kPaintInterval) {
      pending_ = true;
      return;
    }
    Paint();
    lastPaint_ = context_.system.Milliseconds();
  }

  // After the last file: paints what a skipped paint left out.
  void Finish() {
    if (pending_) Paint();
  }

 private:
  void Paint() {
    DrawFileProgress(context_);
    context_.ui.SetStatusText(name_);
    context_.ui.ProcessMessages();
    painted_ = true;
    pending_ = false;
  }

  InstallContext& context_;
  std::string name_;
  uint32_t lastPaint_ = 0;
  bool painted_ = false;
  bool pending_ = false;
};

// A folder inside a Program Files folder inherits the rules that keep
// ordinary users from changing it. A path that breaks the rule for full
// paths (a ".." name among others) is not trusted to lie anywhere; one
// written with a short name (PROGRA~1) is not found inside and gets the
// rules set, which does no harm.
bool InsideProgramFiles(platform::FileSystem& fs, const std::string& folder) {
  if (package::CheckFullPath(folder) != package::PathFault::kNone) return false;
  for (const std::string& programFiles : fs.ProgramFilesFolders()) {
    if (platform::IsBelow(folder, platform::WithoutTrailingBackslash(programFiles))) return true;
  }
  return false;
}

// Makes the installation folder, which does not exist. Elsewhere than in
// Program Files its outermost new folder would inherit the rules of the
// folder above it, which on a drive's root let every user change what an
// administrator puts there (the uninstaller among it): unless the package
// keeps it writable, that folder gets Program Files' rules before anything
// is made inside it, and everything below inherits them. Rules that cannot
// be set weaken the installation but lose nothing: logged, and the
// installation goes on.
void CreateInstallFolder(InstallContext& context, const std::string& installDir) {
  platform::FileSystem& fs = context.fs;
  std::string outermost;
  MissingFolders(context, platform::WithoutTrailingBackslash(installDir), &outermost);
  if (!package::IsOn(context.package, package::kKeepFolderWritable) && !InsideProgramFiles(fs, outermost)) {
    fs.CreateFolders(outermost);
    if (fs.ProtectFolder(outermost)) {
      context.log.Line({"Access rules of Program Files given to: ", outermost});
    } else {
      context.log.Line({"Access rules of Program Files not set (no administrator rights, or the drive keeps "
                        "none): ", outermost});
    }
  }
  fs.CreateFolders(installDir);
}

}  // namespace

int ProgressWidth(int32_t done, int32_t total) {
  if (total <= 0) return 0;
  return static_cast<int>(static_cast<double>(done) / total * kFullBarWidth);
}

void DrawFileProgress(InstallContext& context) {
  context.ui.DrawProgress(ProgressWidth(context.state.filesDone, context.state.filesTotal));
}

bool InstallFiles(InstallContext& context) {
  const package::Package& pkg = context.package;
  platform::FileSystem& fs = context.fs;

  const std::string installDir = InstallFolder(context);
  context.log.Line({"Installation folder: ", installDir});
  if (!fs.FolderExists(installDir)) CreateInstallFolder(context, installDir);
  // A folder that cannot be made (a drive that does not exist, a name
  // Windows refuses) fails here by its own name.
  if (!fs.FolderExists(installDir)) return Fail(context, installDir);

  const bool packed = ParseInt(pkg, package::kArchivePacking) > 0;
  const std::string archivePath =
      platform::PathIn(pkg.tempDir, packed ? package::kArchiveFile : package::kPackageCopyFile);
  const uint64_t position = packed ? 0 : static_cast<uint32_t>(pkg.dataOffset);
  std::unique_ptr<platform::File> archive = fs.Open(archivePath, platform::OpenMode::kRead);
  if (!archive || !archive->Seek(position)) return Fail(context, archivePath);
  ArchiveReader reader(*archive, position);

  context.state.filesTotal = ParseInt(pkg, package::kFileCount);
  const int32_t count = context.state.filesTotal;
  ProgressPainter painter(context);
  // The folder of the last file written: it exists, so a run of files in one
  // folder asks for it once.
  std::string readyFolder;

  for (int32_t i = 0; i < count; ++i) {
    const size_t first = static_cast<size_t>(i) * package::kFileEntryLines;
    const std::string_view name = pkg.fileList[first];
    // A negative size takes no bytes, as the extraction's archive check counts it.
    const int32_t sizeValue = ParseInt(pkg.fileList[first + 1]);
    const uint64_t size = sizeValue > 0 ? static_cast<uint64_t>(sizeValue) : 0;
    const uint32_t attributes = static_cast<uint32_t>(ParseInt(pkg.fileList[first + 2]));
    const std::string_view explicitTarget = pkg.fileList[first + 3];
    const std::string target = explicitTarget.empty() ? text::Join({installDir, name}) : std::string(explicitTarget);

    if (!explicitTarget.empty() && fs.FileExists(target) && !package::IsOn(pkg.fileList[first + 4])) {
      if (!reader.Skip(size)) return Fail(context, target);
      context.log.Line({"File kept (it exists): ", target});
      continue;
    }

    const std::string folder = platform::FolderPart(target);
    if (folder != readyFolder) {
      if (!folder.empty() && !fs.FolderExists(folder)) fs.CreateFolders(folder);
      readyFolder = folder;
    }

    // A file that was there before waits aside until the run has completed.
    if (static_cast<size_t>(i) < context.filesExisted.size() && context.filesExisted[static_cast<size_t>(i)] == '1' &&
        !MoveAside(context, target)) {
      return false;
    }
    {
      std::unique_ptr<platform::File> file = fs.Open(target, platform::OpenMode::kCreateAlways);
      if (!file) return Fail(context, target);
      if (size >= kPresizeFrom) file->Presize(size);
      if (!reader.CopyTo(*file, size)) return Fail(context, target);
    }
    // Each call by path costs a look-up of the path (under Wine a slow one);
    // most entries ask for the attributes the file has already.
    if (attributes != kArchiveAttribute) fs.SetAttributes(target, attributes);
    if (context.log.IsOpen()) {
      context.log.Line({"File: ", target, " (", text::Decimal(static_cast<int>(size)), " bytes)"});
    }

    ++context.state.filesDone;
    painter.FileDone(platform::NamePart(target));
    if (context.ui.LeaveRequested()) return false;
  }
  painter.Finish();
  return true;
}

}  // namespace engine
