#include "Main/engine/InstallFiles.h"

#include <memory>
#include <vector>

#include "Main/engine/Engine.h"
#include "extraction/package/PackageFormat.h"

namespace engine {
namespace {

using package::ParseInt;

// Large copy buffer: the step runs at the speed of the disk.
constexpr uint32_t kCopyBufferSize = 1u << 20;
constexpr int kFullBarWidth = 456;

bool Fail(InstallContext& context, const std::string& path) {
  context.ui.ShowMessage("Невозможно создать файл: " + path + "\r\nПродолжение инсталляции невозможно!",
                         "Ошибка!", kMessageErrorOk);
  context.ui.EndProgram(kExitInstallFailed);
  return false;
}

// Copies exactly `size` bytes from the archive's read position; false when
// the archive ends early or a read or write fails.
bool CopyBytes(platform::File& archive, platform::File& target, uint64_t size,
               std::vector<char>& buffer) {
  while (size > 0) {
    const uint32_t want = size < buffer.size() ? static_cast<uint32_t>(size) : static_cast<uint32_t>(buffer.size());
    uint32_t done = 0;
    if (!archive.Read(buffer.data(), want, &done) || done != want) return false;
    if (!target.Write(buffer.data(), done)) return false;
    size -= done;
  }
  return true;
}

// Moves the read position forward without copying.
bool SkipBytes(platform::File& archive, uint64_t* position, uint64_t size) {
  *position += size;
  return archive.Seek(*position);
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

  const std::string installDir = platform::WithTrailingBackslash(context.ui.FolderText());
  context.ui.SetFolderText(installDir);
  context.log.Line({"Installation folder: ", installDir});
  if (!fs.FolderExists(installDir)) fs.CreateFolders(installDir);
  // A folder that cannot be made (a drive that does not exist, a name
  // Windows refuses) fails here by its own name.
  if (!fs.FolderExists(installDir)) return Fail(context, installDir);

  const bool packed = ParseInt(pkg.Line(package::kArchivePacking)) > 0;
  const std::string archivePath = pkg.tempDir + (packed ? package::kArchiveFile : package::kPackageCopyFile);
  uint64_t position = packed ? 0 : static_cast<uint32_t>(pkg.dataOffset);
  std::unique_ptr<platform::File> archive = fs.Open(archivePath, platform::OpenMode::kRead);
  if (!archive || !archive->Seek(position)) return Fail(context, archivePath);

  context.state.filesTotal = ParseInt(pkg.Line(package::kFileCount));
  const int32_t count = context.state.filesTotal;
  std::vector<char> buffer;

  for (int32_t i = 0; i < count; ++i) {
    const size_t first = static_cast<size_t>(i) * package::kFileEntryLines;
    const std::string name = pkg.fileList[first];
    // A negative size takes no bytes, as the extraction's archive check counts it.
    const int32_t sizeValue = ParseInt(pkg.fileList[first + 1]);
    const uint64_t size = sizeValue > 0 ? static_cast<uint64_t>(sizeValue) : 0;
    const uint32_t attributes = static_cast<uint32_t>(ParseInt(pkg.fileList[first + 2]));
    const std::string explicitTarget = pkg.fileList[first + 3];
    const std::string target = explicitTarget.empty() ? installDir + name : explicitTarget;

    if (!explicitTarget.empty() && fs.FileExists(target) && !package::IsOn(pkg.fileList[first + 4])) {
      if (!SkipBytes(*archive, &position, size)) return Fail(context, target);
      context.log.Line({"File kept (it exists): ", target});
      continue;
    }

    const std::string folder = platform::FolderPart(target);
    if (!folder.empty() && !fs.FolderExists(folder)) fs.CreateFolders(folder);

    {
      std::unique_ptr<platform::File> file = fs.Open(target, platform::OpenMode::kCreateAlways);
      if (!file) return Fail(context, target);
      if (buffer.empty() && size > 0) buffer.resize(kCopyBufferSize);
      if (!CopyBytes(*archive, *file, size, buffer)) return Fail(context, target);
    }
    position += size;
    fs.SetAttributes(target, attributes);
    context.log.Line({"File: ", target, " (", std::to_string(static_cast<int>(size)), " bytes)"});

    ++context.state.filesDone;
    DrawFileProgress(context);
    context.ui.SetStatusText(platform::NamePart(target));
    context.ui.ProcessMessages();
  }
  return true;
}

}  // namespace engine
