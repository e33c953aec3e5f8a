#include "tools/Manifest.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "tools/HostSystem.h"
#include "tools/ManifestParts.h"
#include "tools/Signing.h"

namespace packwriter {
namespace {

using namespace manifest;
using namespace package;

constexpr int kMaxManifestLine = 64 * 1024;

// The INI text is read one line at a time; each line is counted, and every
// section header noted, so that a repeated section and a key are both known
// by their lines.
struct ParseState {
  FILE* file = nullptr;
  int line = 0;
  std::vector<Section> sections;
  std::vector<std::pair<int, std::string>> errors;
  int firstSyntaxError = 0;  // the first line that is no comment, section or key
};

char* ReadManifestLine(char* buffer, int size, ParseState* state) {
  if (!std::fgets(buffer, size, state->file)) return nullptr;
  ++state->line;
  size_t length = std::strlen(buffer);
  if (length > 0 && buffer[length - 1] != '\n' && !std::feof(state->file)) {
    state->errors.push_back({state->line, "line longer than " + std::to_string(size - 3) + " bytes"});
    int c;
    while ((c = std::fgetc(state->file)) != EOF && c != '\n') {
    }
  }
  std::string text(buffer, length);
  if (state->line == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  text = Trim(text);
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close != std::string::npos) {
      state->sections.push_back({Trim(text.substr(1, close - 1)), state->line, {}});
    }
  }
  return buffer;
}

void HandleSetting(ParseState* state, std::string_view name, std::string_view value) {
  if (state->sections.empty()) {
    state->errors.push_back({state->line, "\"" + std::string(name) + "\" stands before the first [section]"});
    return;
  }
  state->sections.back().settings.push_back({std::string(name), std::string(value), state->line});
}

// Blanks as C's isspace knows them; a byte of a UTF-8 sequence is none.
std::string_view WithoutBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\v\f\r";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return std::string_view();
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// One line of INI text (up to its first NUL byte), as the common INI
// readers take it: a byte-order mark before the first line is skipped;
// blank lines and lines that start with ';' or '#' are comments;
// "[name]" opens a section; "key = value" or "key: value" (the first '=' or
// ':') sets a key, both sides without blanks around them. Values are taken
// whole: ';' starts a comment only at the start of a line, and an indented
// line is a line of its own, not a continuation.
void ReadIniLine(const char* buffer, ParseState* state) {
  std::string_view text(buffer);
  if (state->line == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  text = WithoutBlanks(text);
  if (text.empty() || text[0] == ';' || text[0] == '#') return;
  size_t end = text[0] == '[' ? text.find(']', 1) : text.find_first_of("=:");
  if (end == std::string_view::npos) {
    if (state->firstSyntaxError == 0) state->firstSyntaxError = state->line;
    return;
  }
  if (text[0] != '[') HandleSetting(state, WithoutBlanks(text.substr(0, end)), WithoutBlanks(text.substr(end + 1)));
}

bool ParseIni(const std::string& path, std::vector<Section>* sections,
              std::vector<std::pair<int, std::string>>* errors) {
  ParseState state;
  state.file = host::OpenStream(path);
  if (!state.file) return false;
  std::vector<char> buffer(kMaxManifestLine);
  while (ReadManifestLine(buffer.data(), kMaxManifestLine, &state)) ReadIniLine(buffer.data(), &state);
  std::fclose(state.file);
  if (state.firstSyntaxError > 0) {
    errors->push_back({state.firstSyntaxError, "expected \"key = value\" or \"[Section]\""});
  }
  for (auto& error : state.errors) errors->push_back(error);
  *sections = std::move(state.sections);
  return true;
}

}  // namespace

ManifestResult LoadManifest(const std::string& manifestPath, const std::string& uninstaller) {
  ManifestResult result;
  Context context{manifestPath, host::PathOf(manifestPath).parent_path(), &result.errors, &result.warnings};
  std::vector<Section> sections;
  std::vector<std::pair<int, std::string>> syntax;
  if (!ParseIni(manifestPath, &sections, &syntax)) {
    context.Error(0, "cannot open the manifest: " + host::LastErrorText());
    return result;
  }
  for (const auto& [line, message] : syntax) context.Error(line, message);

  Loader loader(context, result.plan);
  const Section* setup = nullptr;
  for (const Section& section : sections) {
    if (SameWord(section.name, "Setup")) {
      if (setup) {
        context.Error(section.line, "[Setup] given twice (first at line " + std::to_string(setup->line) + ")");
        continue;
      }
      setup = &section;
    }
  }
  if (!setup) {
    context.Error(0, "no [Setup] section: it names the program (ProgramName = ...)");
  } else {
    loader.Setup(*setup);
  }
  for (const Section& section : sections) {
    if (SameWord(section.name, "Setup")) continue;
    if (SameWord(section.name, "File")) loader.File(section);
    else if (SameWord(section.name, "Files")) loader.Files(section);
    else if (SameWord(section.name, "Registry")) loader.Registry(section);
    else if (SameWord(section.name, "Shortcut")) loader.Shortcut(section);
    else {
      context.Error(section.line, "unknown section [" + section.name +
                                      "] (expected Setup, File, Files, Registry or Shortcut)");
    }
  }
  // Writing the registry and making shortcuts default to on when the
  // manifest has entries of that kind.
  if (!loader.given[kWriteRegistry]) result.plan.header[kWriteRegistry] = FlagLine(!result.plan.registryLines.empty());
  if (!loader.given[kCreateShortcuts]) result.plan.header[kCreateShortcuts] = FlagLine(!result.plan.shortcutLines.empty());
  if (result.errors.empty() && IsOn(result.plan.header[kRegisterUninstall])) {
    loader.AddUninstaller(uninstaller, &result);
  }
  if (result.errors.empty()) loader.AddUninstallEntry(result.uninstallerAdded);
  result.identity = loader.identity;
  result.estimatedSizeLine = loader.estimatedSizeLine;
  // Names are checked against the files when every file is known.
  if (result.errors.empty()) loader.Check(setup);
  return result;
}

namespace {

// The largest stub or uninstaller the writer rewrites in memory.
constexpr uint64_t kLargestProgram = 64 * 1024 * 1024;

// A copy of the program at `source` with the identity, in a temporary file
// next to `near`; signed when `signCommand` is given.
bool WriteWithIdentity(const std::string& source, const ProgramIdentity& identity, const ProgramRole& role,
                       const std::string& near, const std::string& signCommand, TempFile* copy,
                       std::string* error) {
  std::string bytes, problem;
  if (!ReadWholeFile(host::PathOf(source), kLargestProgram, &bytes, &problem)) {
    *error = problem;
    return false;
  }
  if (!ApplyIdentity(&bytes, identity, role, error)) {
    *error = source + ": " + *error;
    return false;
  }
  if (!copy->Create(near, ".exe", error)) return false;
  if (!copy->file().Write(bytes.data(), bytes.size()) || !copy->Close()) {
    *error = "cannot write " + copy->path() + ": " + host::LastErrorText();
    return false;
  }
  return signCommand.empty() || SignFile(signCommand, copy->path(), error);
}

}  // namespace

bool BuildProgram(const std::string& manifestPath, const std::string& stubPath,
                  const std::string& outPath, const WriteOptions& options,
                  std::vector<std::string>* messages, WriteResult* result, size_t* fileCount) {
  ManifestResult loaded = LoadManifest(manifestPath, options.uninstaller);
  messages->insert(messages->end(), loaded.warnings.begin(), loaded.warnings.end());
  messages->insert(messages->end(), loaded.errors.begin(), loaded.errors.end());
  if (!loaded.errors.empty()) return false;
  if (fileCount) *fileCount = loaded.plan.archive.size();
  std::string error;
  const auto fail = [&] {
    messages->push_back(error);
    return false;
  };
  std::vector<std::string> signArguments;
  if (!options.signCommand.empty() && !SplitSignCommand(options.signCommand, &signArguments, &error)) return fail();
  // The author's identity goes onto copies of the stub and of the
  // uninstaller that is added, which the package is then made of; the
  // uninstaller is signed before it goes in.
  WriteOptions writeOptions = options;
  std::string stub = stubPath;
  TempFile stubCopy, uninstallerCopy;
  const ProgramIdentity& identity = loaded.identity;
  if (loaded.uninstallerAdded && (!identity.Empty() || !options.signCommand.empty())) {
    if (!WriteWithIdentity(options.uninstaller, identity, UninstallerRole(identity), outPath, options.signCommand,
                           &uninstallerCopy, &error)) {
      return fail();
    }
    ArchiveFile& added = loaded.plan.archive.back();
    added.sourcePath = uninstallerCopy.path();
    uint64_t size = 0;
    host::OpenFile copy;
    if (!copy.OpenForReading(added.sourcePath) || !copy.Size(&size)) {
      error = "cannot read " + added.sourcePath + ": " + host::LastErrorText();
      return fail();
    }
    added.size = size;
    if (loaded.estimatedSizeLine >= 0) {
      loaded.plan.registryLines[static_cast<size_t>(loaded.estimatedSizeLine)] =
          std::to_string(manifest::EstimatedKilobytes(loaded.plan.archive));
    }
  }
  if (!identity.Empty()) {
    const std::string outputName = host::TextOf(host::PathOf(outPath).filename());
    if (!WriteWithIdentity(stubPath, identity, SetupRole(identity, outputName), outPath, "", &stubCopy, &error)) {
      return fail();
    }
    stub = stubCopy.path();
    writeOptions.peChecksum = true;
  }
  if (!WritePackage(loaded.plan, stub, outPath, writeOptions, result, &error)) return fail();
  result->uninstaller = loaded.ownUninstaller ? "the manifest's own" : loaded.uninstallerAdded ? options.uninstaller : "";
  return true;
}

std::string ManifestKeys() {
  std::vector<std::string> setupKeys = {"License",        "TopImage",  "LeftImage",  "Compression",
                                        "ProductVersion", "Publisher", "SupportURL", "DisplayIcon",
                                        "SetupIcon",      "Copyright"};
  for (int i = 0; i < kHeaderLineCount; ++i) {
    if (!IsComputedLine(i)) setupKeys.push_back(kHeaderLines[i].name);
  }
  // Lines of at most 78 characters, each indented by one blank.
  const auto wrap = [](const std::string& title, const std::vector<std::string>& keys) {
    std::string out = title + " ";
    size_t width = 1;
    for (const std::string& key : keys) {
      if (width + key.size() + 1 > 78) {
        out += "\n ";
        width = 1;
      }
      out += ' ';
      out += key;
      width += key.size() + 1;
    }
    out += '\n';
    return out;
  };
  return "Manifest sections and keys (tools/MANIFEST.md describes them):\n" +
         wrap("[Setup], once:\n", setupKeys) +
         wrap("[File], per file:\n", {"Source", "Name", "Target", "Replace", "Attributes"}) +
         wrap("[Files], per folder:\n", {"Source", "Folder", "Target", "Replace", "Attributes"}) +
         wrap("[Registry], per value:\n", {"Root", "Key", "Name", "Value", "Type"}) +
         wrap("[Shortcut], per link:\n", {"Location", "Name", "Target", "WorkingDir", "Arguments", "Description"}) +
         "Compression = 0 stores the archive; 1 to 9 deflates it at that zlib level (default 6);\n"
         " lzma packs it with LZMA at the strongest preset (9, a 64 MiB dictionary, the setup\n"
         " program's memory while it unpacks); lzma:0 to lzma:9 at that preset.\n"
         "ProductVersion (up to four dotted numbers), Publisher (default: CompanyName),\n"
         " SupportURL and DisplayIcon (default: %PROGDR%\\Uninstall.exe) fill the entry in the\n"
         " list of installed programs, with its folder, size and quiet uninstall command.\n"
         "SetupIcon (an .ico file, every image) is the icon of setup.exe and of the uninstaller\n"
         " that is added; ProductVersion, Publisher and Copyright give both their version\n"
         " information (with the program's name and a description).\n"
         "KeepFolderWritable = yes keeps a new installation folder outside Program Files\n"
         " writable for every user, as a program that writes into its own folder needs;\n"
         " any user can then replace its files, the uninstaller included (default: no, the\n"
         " folder gets Program Files' access rules).\n";
}

}  // namespace packwriter
