// [File] and [Files]: the archive's files, their names below the
// installation folder and their full targets, under the package's path rule.
#include <algorithm>
#include <sstream>

#include "tools/HostSystem.h"
#include "tools/ManifestParts.h"

namespace packwriter::manifest {

using namespace package;

namespace {

// The same bit as the word "archive" in ReadFileOptions. It serves entries without Attributes and
// the uninstaller that AddUninstaller adds.
constexpr int32_t kDefaultAttributes = 32;  // archive

}  // namespace

// Works byte by byte on its own copy. In UTF-8 the byte of '/' does not occur inside a multi-byte
// character, so names in other alphabets come through whole.
std::string Backslashes(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The caller runs the check and passes its result, so one reporter serves both target paths and
// relative names. The value is only quoted here, and may be the author's spelling rather than the
// text that was checked.
bool KeepsPathRule(const Context& context, int line, const std::string& key, const std::string& value,
                   PathFault fault) {
  if (fault == PathFault::kNone) return true;
  context.Error(line, key + ": " + PathFaultText(fault) + ": " + Quoted(value));
  return false;
}

// Must run before the caller's RejectUnknown, because the Find calls here are what make Target,
// Replace and Attributes known keys. A broken Target or Attributes clears `ok`, but reading goes
// on so that one run reports as many problems as it can.
FileOptions Loader::ReadFileOptions(Keys& keys) {
  FileOptions options;
  if (const Setting* setting = keys.Find("Target")) {
    options.target = Backslashes(setting->value);
    options.ok = KeepsPathRule(context, setting->line, "Target", setting->value, CheckTargetPath(options.target));
  }
  const Setting* replaceSetting = keys.Find("Replace");
  options.replace = FlagValue(context, replaceSetting).value_or(false);
  if (replaceSetting && options.target.empty()) {
    context.Warn(replaceSetting->line, "Replace only matters with a Target: files in the installation folder are always replaced");
  }
  options.attributes = kDefaultAttributes;
  if (const Setting* setting = keys.Find("Attributes")) {
    // A number is taken as the complete attribute value, so 33 means the same as "readonly,
    // archive" (1 | 32). What ParseDecimal refuses is read as words instead.
    const std::optional<int64_t> number = ParseDecimal(setting->value, 0, INT32_MAX);
    if (number) {
      options.attributes = static_cast<int32_t>(*number);
    } else {
      int32_t bits = 0;
      std::string words = setting->value;
      // With commas and bars turned into blanks, "readonly, hidden|system" splits into three words
      // and gives 1 | 2 | 4 = 7. The words replace the default rather than add to it: "hidden"
      // alone gives 2, without the archive bit.
      std::replace(words.begin(), words.end(), ',', ' ');
      std::replace(words.begin(), words.end(), '|', ' ');
      std::stringstream stream(words);
      std::string word;
      bool any = false;
      while (stream >> word) {
        any = true;
        const std::string name = Lower(word);
        if (name == "readonly") bits |= 1;
        else if (name == "hidden") bits |= 2;
        else if (name == "system") bits |= 4;
        else if (name == "archive") bits |= 32;
        else if (name == "normal") bits |= 128;
        else {
          context.Error(setting->line, "Attributes: expected a number or readonly, hidden, system, archive, normal; not " +
                                           Quoted(word));
          options.ok = false;
        }
      }
      // A value of blanks and separators holds no word. It is refused here instead of being stored
      // as 0; an author who wants 0 writes the digit.
      if (!any) {
        context.Error(setting->line, "Attributes: empty");
        options.ok = false;
      }
      options.attributes = bits;
    }
  }
  return options;
}

// Grows four lists in step: five lines in plan.fileLines, and one element each in plan.archive,
// fileNames and fileLines. AddUninstaller and Check use one index across these lists, so both
// early returns must stay ahead of the first push.
void Loader::AddFile(const Setting& at, const fs::path& source, const std::string& name,
                     const std::string& target, bool replace, int32_t attributes) {
  std::error_code code;
  const uint64_t size = fs::file_size(source, code);
  if (code) {
    context.Error(at.line, "cannot read " + host::TextOf(source) + ": " + host::ErrorText(code));
    return;
  }
  if (size > kMaxPackageNumber) {
    context.Error(at.line, host::TextOf(source) + " is larger than 2 GiB - 1 bytes, the most a package can hold");
    return;
  }
  // A text that does not fit a package line is reported by Line at `at`, and the entry is appended
  // all the same. The recorded error is what keeps the package from being written.
  const std::string nameLine = Line(context, at, name);
  const std::string targetLine = Line(context, at, target);
  // The order is the entry's layout: name, size, attributes, target, replace. AddUninstaller finds
  // the target at offset 3.
  plan.fileLines.push_back(nameLine);
  plan.fileLines.push_back(std::to_string(size));
  plan.fileLines.push_back(std::to_string(attributes));
  plan.fileLines.push_back(targetLine);
  plan.fileLines.push_back(FlagLine(replace));
  plan.archive.push_back({host::TextOf(source), size});
  fileNames.push_back(name);
  fileLines.push_back(at.line);
}

void Loader::File(const Section& section) {
  Keys keys(context, section);
  const Setting* source = keys.Find("Source");
  const Setting* name = keys.Find("Name");
  const FileOptions options = ReadFileOptions(keys);
  keys.RejectUnknown();
  if (!source) {
    context.Error(section.line, "[File] needs Source, the file to install");
    return;
  }
  const fs::path path = context.Source(source->value);
  std::error_code code;
  if (!fs::is_regular_file(path, code)) {
    context.Error(source->line, "Source: file not found: " + host::TextOf(path));
    return;
  }
  // Without Name the file keeps the last part of its source path, so build/app.exe installs as
  // app.exe. A fault in it is then reported at the Source line.
  const std::string installName = name ? Backslashes(name->value) : host::TextOf(path.filename());
  if (!KeepsPathRule(context, name ? name->line : source->line, "Name", installName,
                     CheckRelativePath(installName))) {
    return;
  }
  // Target goes on as written, as the target of this one file; Files appends each file's name to
  // it instead.
  if (options.ok) AddFile(*source, path, installName, options.target, options.replace, options.attributes);
}

void Loader::Files(const Section& section) {
  Keys keys(context, section);
  const Setting* source = keys.Find("Source");
  const Setting* folder = keys.Find("Folder");
  const FileOptions options = ReadFileOptions(keys);
  keys.RejectUnknown();
  if (!source) {
    context.Error(section.line, "[Files] needs Source, the folder to install");
    return;
  }
  std::string prefix;
  // The rule is checked on the folder alone, before the joining backslash is added. With
  // Folder=lib, the file x/a.txt below Source becomes lib\x\a.txt.
  if (folder && !folder->value.empty()) {
    prefix = Backslashes(folder->value);
    if (!KeepsPathRule(context, folder->line, "Folder", prefix, CheckRelativePath(prefix))) return;
    prefix += '\\';
  }
  const fs::path root = context.Source(source->value);
  std::error_code code;
  if (!fs::is_directory(root, code)) {
    context.Error(source->line, "Source: folder not found: " + host::TextOf(root));
    return;
  }
  // Byte-wise order of the relative paths, so that a package does not
  // depend on the order in which the file system lists a folder.
  std::vector<std::pair<std::string, fs::path>> found;
  // The error code overloads report instead of throwing. A failure to open or advance ends the
  // loop and becomes an error below, so a half-listed folder adds no entries.
  fs::recursive_directory_iterator it(root, code), end;
  for (; !code && it != end; it.increment(code)) {
    std::error_code typeCode;
    // Folders are passed over, so an empty one leaves no trace in the package. The separate
    // typeCode leaves `code` alone, which the loop condition tests.
    if (!it->is_regular_file(typeCode)) continue;
    found.push_back({host::GenericTextOf(it->path().lexically_relative(root)), it->path()});
  }
  if (code) {
    context.Error(source->line, "Source: cannot list " + host::TextOf(root) + ": " + host::ErrorText(code));
    return;
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  if (found.empty()) context.Warn(source->line, "Source: " + host::TextOf(root) + " holds no files");
  // Tested only after the listing, so that a missing folder and a wrong option show up in the same
  // run.
  if (!options.ok) return;
  for (const auto& [relative, path] : found) {
    const std::string name = prefix + Backslashes(relative);
    // The message names the offending file, since the manifest line covers the whole folder. The
    // loop goes on to report further bad names.
    if (!KeepsPathRule(context, source->line, "Source: " + host::TextOf(path), name, CheckRelativePath(name))) continue;
    const std::string& target = options.target;
    const std::string fileTarget =
        target.empty() ? std::string() : (target.back() == '\\' ? target : target + "\\") + name;
    AddFile(*source, path, name, fileTarget, options.replace, options.attributes);
  }
}

// Our uninstaller, as the last file entry, unless the manifest installs an
// Uninstall.exe of its own into the installation folder.
void Loader::AddUninstaller(const std::string& uninstaller, ManifestResult* result) {
  for (size_t i = 0; i < fileNames.size(); ++i) {
    if (SameWord(fileNames[i], kUninstallerName) && plan.fileLines[i * kFileEntryLines + 3].empty()) {
      result->ownUninstaller = true;
      return;
    }
  }
  std::error_code code;
  // No uninstaller to add is not an error here; Check warns when the registration is on and no
  // file entry provides one.
  if (uninstaller.empty() || !fs::is_regular_file(host::PathOf(uninstaller), code)) return;
  const Setting added{kUninstallerName, uninstaller, 0};
  AddFile(added, host::PathOf(uninstaller), kUninstallerName, "", false, kDefaultAttributes);
  result->uninstallerAdded = true;
}

}  // namespace packwriter::manifest
