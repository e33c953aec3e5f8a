/*
 * Writes the package's registry entries in list order and logs the outcome of each. An entry's
 * value text is expanded first, then its type word selects a ValueKind, and WriteRegistryValue
 * turns the text into bytes and stores them. A failed entry is only logged and the loop goes on,
 * so the step reports nothing to its caller. WriteRegistryValue also serves the uninstall
 * registration, which ignores its result.
 */
#include "Main/engine/RegistryEntries.h"

#include <memory>

#include "Main/engine/Engine.h"
#include "extraction/package/PackageFormat.h"
#include "platform/Text.h"

namespace engine {

using namespace std::string_view_literals;

std::string RegistryValuePath(platform::RootKey root, std::string_view key, std::string_view name) {
  return text::Join({std::string_view(package::NameOfRootKey(root).shortName), "\\", key, "\\", name});
}

bool WriteRegistryValue(platform::Registry& registry, platform::RootKey root, const std::string& key,
                        const std::string& name, ValueKind kind, std::string_view text) {
  std::string data;
  platform::ValueType type = platform::ValueType::kString;
  switch (kind) {
    case ValueKind::kString:
      data = text;
      break;
    case ValueKind::kBinary:
      // Parsed before CreateKey is reached, so malformed text leaves no empty key behind.
      if (!package::ParseBinaryValue(text, &data)) return false;
      type = platform::ValueType::kBinary;
      break;
    case ValueKind::kDword: {
      const uint32_t number = static_cast<uint32_t>(package::ParseInt(text));
      // Lowest byte first: 258 is 0x102 and gives the bytes 02 01 00 00.
      for (int shift = 0; shift < 32; shift += 8) data.push_back(static_cast<char>((number >> shift) & 0xFF));
      type = platform::ValueType::kDword;
      break;
    }
  }
  std::unique_ptr<platform::RegistryKey> opened = registry.CreateKey(root, key);
  return opened && opened->SetValue(name, type, data.data(), static_cast<uint32_t>(data.size()));
}

// A value's leading path macro is expanded, also behind an opening quotation
// mark: a command line such as "%PROGDR%\app.exe" /quiet keeps a folder with
// blanks in one piece.
static std::string ExpandRegistryValue(InstallContext& context, std::string_view value) {
  // The size test leaves at least one character behind the quotation mark. That mark would keep
  // the macro from being the leading one, so it is cut off for the expansion and put back in front
  // of the result.
  if (value.size() > 1 && value[0] == '"' && package::LeadingPathMacro(value.substr(1)) != package::PathMacro::kNone) {
    return text::Join({"\"", ExpandPathMacros(context, value.substr(1))});
  }
  return ExpandPathMacros(context, value);
}

void WriteRegistryEntries(InstallContext& context) {
  const package::Package& pkg = context.package;
  if (!package::IsOn(pkg, package::kWriteRegistry)) return;
  const int32_t count = package::ParseInt(pkg, package::kRegistryCount);
  for (int32_t i = 0; i < count; ++i) {
    // Index of the entry's first line; the lines from there are root key code, key, value name,
    // value text and type word.
    const size_t first = static_cast<size_t>(i) * package::kRegistryEntryLines;
    const platform::RootKey root = RootKeyOfCode(package::ParseInt(pkg.registryList[first]));
    const std::string key(pkg.registryList[first + 1]);
    const std::string name(pkg.registryList[first + 2]);
    const std::string value = ExpandRegistryValue(context, pkg.registryList[first + 3]);
    const std::string_view typeWord = pkg.registryList[first + 4];
    // The words are measured by the compiler: compared with a pointer, each
    // test would count its letters at run time.
    static constexpr struct {
      std::string_view word;
      ValueKind kind;
    } kTypeWords[] = {{package::kRegistryTypeString, ValueKind::kString},
                      {package::kRegistryTypeBinary, ValueKind::kBinary},
                      {package::kRegistryTypeDword, ValueKind::kDword}};
    // Stays false when no type word matches, so an entry with an unknown word is logged as not
    // written, just like one that the registry refused.
    bool written = false;
    for (const auto& type : kTypeWords) {
      if (typeWord == type.word) written = WriteRegistryValue(context.registry, root, key, name, type.kind, value);
    }
    context.log.Line({written ? "Registry value: "sv : "Registry value not written: "sv,
                      RegistryValuePath(root, key, name), " = ", value, " (", typeWord, ")"});
  }
}

}  // namespace engine
