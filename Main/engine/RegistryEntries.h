#pragma once
// The registry step: the package's registry entries written in list order.
#include <string>

#include "extraction/package/PackageFormat.h"
#include "platform/Registry.h"

namespace engine {

struct InstallContext;

enum class ValueKind { kString = 0, kBinary = 1, kDword = 2 };

// The root key code of a registry entry lives with the package format.
using package::RootKeyOfCode;

// Creates or opens the key and writes one value, silently: a key that cannot
// be created or a value that cannot be set is passed over (false).
//   kString: REG_SZ with the text.
//   kBinary: REG_BINARY with the bytes of hexadecimal pairs ("01 0a ff",
//            "01,0A,FF"); text of any other form writes nothing, not even the
//            key.
//   kDword:  REG_DWORD, the number of the text (package number rule) modulo
//            2^32, little-endian.
bool WriteRegistryValue(platform::Registry& registry, platform::RootKey root, const std::string& key,
                        const std::string& name, ValueKind kind, std::string_view text);

// "HKCU\<key>\<name>", for the log.
std::string RegistryValuePath(platform::RootKey root, std::string_view key, std::string_view name);

// When header line 49 is "1": every entry of the registry section (count in
// line 50), its value text expanded (a leading path macro, also one behind an
// opening quotation mark), its type word compared exactly with
// "String", "Binary" and "DWORD"; another word writes nothing. Logs each
// value written or passed over.
void WriteRegistryEntries(InstallContext& context);

}  // namespace engine
