#include "tools/Manifest.h"

#include <ini.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/ManifestParts.h"

namespace packwriter {
namespace {

using namespace manifest;
using namespace package;

constexpr int kMaxManifestLine = 64 * 1024;

// inih does not say where a repeated section starts, nor on which line a key
// stands: the reader below hands inih one line at a time, counts lines and
// notes every section header itself, so the handler, which inih calls for
// the line just read, knows both.
struct ParseState {
  FILE* file = nullptr;
  int line = 0;
  std::vector<Section> sections;
  std::vector<std::pair<int, std::string>> errors;
};

char* ReadManifestLine(char* buffer, int size, void* user) {
  auto* state = static_cast<ParseState*>(user);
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

int HandleSetting(void* user, const char* /*section*/, const char* name, const char* value) {
  auto* state = static_cast<ParseState*>(user);
  if (state->sections.empty()) {
    state->errors.push_back({state->line, "\"" + std::string(name) + "\" stands before the first [section]"});
    return 1;
  }
  state->sections.back().settings.push_back({name, value ? value : "", state->line});
  return 1;
}

bool ParseIni(const std::string& path, std::vector<Section>* sections,
              std::vector<std::pair<int, std::string>>* errors) {
  ParseState state;
  state.file = std::fopen(path.c_str(), "rb");
  if (!state.file) return false;
  // Values are taken whole: ';' starts a comment only at the start of a
  // line, and an indented line is a line of its own, not a continuation.
  ini_allow_inline_comments = false;
  ini_allow_multiline = false;
  ini_use_stack = false;
  ini_allow_realloc = false;
  ini_max_line = kMaxManifestLine;
  ini_initial_alloc = kMaxManifestLine;
  ini_stop_on_first_error = false;
  const int status = ini_parse_stream(ReadManifestLine, &state, HandleSetting, &state);
  std::fclose(state.file);
  if (status > 0) {
    errors->push_back({status, "expected \"key = value\" or \"[Section]\""});
  } else if (status < 0) {
    errors->push_back({0, "cannot parse the manifest"});
  }
  for (auto& error : state.errors) errors->push_back(error);
  *sections = std::move(state.sections);
  return true;
}

}  // namespace

ManifestResult LoadManifest(const std::string& manifestPath, const std::string& uninstaller) {
  ManifestResult result;
  Context context{manifestPath, fs::path(manifestPath).parent_path(), &result.errors, &result.warnings};
  std::vector<Section> sections;
  std::vector<std::pair<int, std::string>> syntax;
  if (!ParseIni(manifestPath, &sections, &syntax)) {
    context.Error(0, "cannot open the manifest: " + std::string(std::strerror(errno)));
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
  // Names are checked against the files when every file is known.
  if (result.errors.empty()) loader.Check(setup);
  return result;
}

bool BuildProgram(const std::string& manifestPath, const std::string& stubPath,
                  const std::string& outPath, const WriteOptions& options,
                  std::vector<std::string>* messages, WriteResult* result, size_t* fileCount) {
  ManifestResult loaded = LoadManifest(manifestPath, options.uninstaller);
  messages->insert(messages->end(), loaded.warnings.begin(), loaded.warnings.end());
  messages->insert(messages->end(), loaded.errors.begin(), loaded.errors.end());
  if (!loaded.errors.empty()) return false;
  if (fileCount) *fileCount = loaded.plan.archive.size();
  std::string error;
  if (!WritePackage(loaded.plan, stubPath, outPath, options, result, &error)) {
    messages->push_back(error);
    return false;
  }
  result->uninstaller = loaded.ownUninstaller ? "the manifest's own" : loaded.uninstallerAdded ? options.uninstaller : "";
  return true;
}

std::string ManifestKeys() {
  std::vector<std::string> setupKeys = {"License", "TopImage", "LeftImage", "Compression"};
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
         " program's memory while it unpacks); lzma:0 to lzma:9 at that preset.\n";
}

}  // namespace packwriter
