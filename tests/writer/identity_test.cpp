// The author's identity on the programs the writer puts out: SetupIcon's
// images and the version information written into a new resource section,
// read back byte for byte; the program stays a valid PE file (sizes,
// checksum) that still finds its package; bad icons and versions named by
// file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/writer/WriterTestSupport.h"
#include "tools/Manifest.h"
#include "tools/PackageView.h"
#include "tools/PackageWriter.h"
#include "tools/PeResources.h"
#include "tools/ProgramIdentity.h"

namespace {

using namespace writer_test;
namespace pe = packwriter::pe;

// Reads four bytes, lowest first, starting with the highest so that each step shifts the earlier
// ones up. The cast to uint8_t stops a char above 0x7F from filling the upper bits with ones.
uint32_t Get32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}
void Put(std::string* bytes, size_t at, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) (*bytes)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

constexpr size_t kOptional = 0x98;  // BareProgram's optional header

const std::string kManifest = "<assembly>the program's manifest</assembly>";

// The stub as our build makes it: a manifest, an icon and version
// information of its own.
std::string StubWithResources() {
  // The result has to be the same on each call: the build tests compare a written program with a
  // stub made by a second call.
  std::string program = BarePeProgram();
  std::vector<pe::Resource> resources = {{{pe::kManifestType, {}}, {1, {}}, 0x0409, 0, kManifest}};
  const std::vector<pe::IconImage> ours = {{16, 16, 16, 1, 4, std::string(40, '\x28')}};
  // One icon becomes several resources, a group and its images. The group is stored under a text
  // name, which a later test expects to survive the replacement.
  for (pe::Resource& r : pe::IconResources(ours, {0, u"MAINICON"}, 0x0409, 1)) resources.push_back(r);
  pe::VersionInfo version;
  version.fixed[0] = 1;
  version.strings = {{"ProductName", "TOLQ Setup"}};
  resources.push_back({{pe::kVersionType, {}}, {1, {}}, 0x0409, 0, pe::VersionResource(version)});
  std::string error;
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this function
  // has to return a string.
  EXPECT_TRUE(pe::WriteResources(&program, resources, &error)) << error;
  return program;
}

// An icon's bitmap without a file header: 40 header bytes, the colour rows, then `size` mask rows
// of 4 bytes each. For 16 pixels at 32 bits that is 40 + 1024 + 64 = 1128 bytes.
std::string BmpImage(int size, int bits) {
  std::string image(40 + size * size * bits / 8 + size * 4, '\x5A');
  Put(&image, 0, 40, 4);
  Put(&image, 4, static_cast<uint32_t>(size), 4);
  // The header of an icon bitmap counts colour rows and mask rows together, hence twice the
  // height.
  Put(&image, 8, static_cast<uint32_t>(2 * size), 4);
  Put(&image, 12, 1, 2);
  Put(&image, 14, static_cast<uint32_t>(bits), 2);
  return image;
}
// Starts with the eight-byte PNG signature, but the rest is filler without a usable header chunk,
// so size and depth cannot be read from the image itself.
std::string PngImage() { return std::string("\x89PNG\r\n\x1a\n", 8) + std::string(60, '\x11') + "IEND"; }

struct IcoImage {
  int size;
  int bitsInDirectory;  // 0: left for the reader to find
  std::string data;
};
// Lays out a 6-byte header, one 16-byte directory entry for each image, and then the image data in
// the same order.
std::string IcoFile(const std::vector<IcoImage>& images) {
  std::string file(6 + 16 * images.size(), '\0');
  // Type 1 marks an icon; a cursor file has 2 in this place.
  Put(&file, 2, 1, 2);
  Put(&file, 4, static_cast<uint32_t>(images.size()), 2);
  for (size_t i = 0; i < images.size(); ++i) {
    const size_t entry = 6 + 16 * i;
    // Width and height have one byte each, so 256 is stored as 0.
    file[entry] = file[entry + 1] = static_cast<char>(images[i].size == 256 ? 0 : images[i].size);
    Put(&file, entry + 4, images[i].bitsInDirectory ? 1 : 0, 2);
    Put(&file, entry + 6, static_cast<uint32_t>(images[i].bitsInDirectory), 2);
    Put(&file, entry + 8, static_cast<uint32_t>(images[i].data.size()), 4);
    // Takes the file's current size as the image's offset, so it has to run before the data is
    // appended. With four images the directory ends at 6 + 64 = 70, where the first image starts;
    // after its 1128 bytes the second one starts at 1198.
    Put(&file, entry + 12, static_cast<uint32_t>(file.size()), 4);
    file += images[i].data;
  }
  return file;
}
// Two images state their depth in the directory and two leave it at 0, among them the PNG, so both
// ways to a depth are used.
const std::vector<IcoImage> kAuthorIcon = {
    {16, 32, BmpImage(16, 32)}, {32, 0, BmpImage(32, 8)}, {48, 32, BmpImage(48, 32)}, {256, 0, PngImage()}};

// Section count, image size and the last section's place.
struct Layout {
  uint16_t sections;
  uint32_t imageSize, lastRva, lastVirtualSize, lastRaw, lastRawSize;
};
Layout LayoutOf(const std::string& file) {
  Layout layout{};
  // The section count has 16 bits, but Get32 reads four bytes; the mask drops the two that follow.
  layout.sections = static_cast<uint16_t>(Get32(file, 0x86) & 0xFFFF);
  layout.imageSize = Get32(file, kOptional + 56);
  // Section headers are 40 bytes each and start behind the 224-byte optional header. With two
  // sections the last header is at 0x98 + 224 + 40 = 0x1A0. There must be at least one section, or
  // the subtraction wraps.
  const size_t last = kOptional + 224 + 40 * (layout.sections - 1u);
  layout.lastVirtualSize = Get32(file, last + 8);
  layout.lastRva = Get32(file, last + 12);
  layout.lastRawSize = Get32(file, last + 16);
  layout.lastRaw = Get32(file, last + 20);
  return layout;
}

packwriter::ProgramIdentity AuthorIdentity() {
  packwriter::ProgramIdentity identity;
  std::string problem;
  // The icon goes through the reader, so the identity holds images as parsed from a file.
  EXPECT_TRUE(pe::ReadIcoFile(IcoFile(kAuthorIcon), &identity.icon, &problem)) << problem;
  identity.version = true;
  // The fourth number is not set here; the resource test expects it to come out as 0. The text in
  // productVersion is set separately from these numbers.
  identity.fixed[0] = 2;
  identity.fixed[1] = 5;
  identity.fixed[2] = 17;
  identity.productVersion = "2.5.17";
  identity.companyName = "ООО «Ромашка»";
  identity.copyright = "© 2026 Ромашка";
  identity.productName = "Калькулятор";
  return identity;
}

// Gives the first resource of a numeric type, or null if there is none. The pointer leads into the
// caller's vector and is good only while that vector is alive and unchanged.
const pe::Resource* Find(const std::vector<pe::Resource>& resources, uint16_t type) {
  for (const pe::Resource& r : resources) {
    if (r.type.Is(type)) return &r;
  }
  return nullptr;
}

TEST(IdentityIco, ImagesReadBackWithTheirDirectoryAndBytes) {
  std::vector<pe::IconImage> images;
  std::string problem;
  ASSERT_TRUE(pe::ReadIcoFile(IcoFile(kAuthorIcon), &images, &problem)) << problem;
  ASSERT_EQ(images.size(), kAuthorIcon.size());
  const int expectedBits[] = {32, 8, 32, 32};  // from the BMP header, or 32 for PNG
  for (size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(i);
    // The width stays as the directory byte has it, so 256 reads back as 0.
    EXPECT_EQ(images[i].width, kAuthorIcon[i].size == 256 ? 0 : kAuthorIcon[i].size);
    EXPECT_EQ(images[i].bitCount, expectedBits[i]);
    // Holds also for the two images whose directory entries carry 0 planes.
    EXPECT_EQ(images[i].planes, 1);
    EXPECT_EQ(images[i].data, kAuthorIcon[i].data);
  }
}

TEST(IdentityIco, BrokenFilesAreRefusedWithTheirFault) {
  std::string outside = IcoFile({{16, 32, BmpImage(16, 32)}});
  // Moves the first entry's offset to 20 bytes before the end while its size still says 1128.
  Put(&outside, 6 + 12, static_cast<uint32_t>(outside.size() - 20), 4);
  std::string huge = IcoFile({{16, 32, BmpImage(16, 32)}});
  // The image starts at 22, and 22 + 0xFFFFFFF0 is 6 in 32 bits. A check that adds in 32 bits
  // would take the image for one inside the file.
  Put(&huge, 6 + 8, 0xFFFFFFF0u, 4);
  // The rows built by hand break one thing at a time: type 2 in place of 1, a count of 0, or a
  // count of 3 that needs 48 directory bytes where 20 follow.
  const struct {
    const char* description;
    std::string bytes;
    const char* problem;
  } cases[] = {
      {"a BMP file", MakeBmp(16, 16), "not an icon file"},
      {"a cursor file", std::string("\0\0\2\0\1\0", 6) + std::string(16, '\0'), "not an icon file"},
      {"no image", std::string("\0\0\1\0\0\0", 6), "holds no image"},
      {"directory cut short", std::string("\0\0\1\0\3\0", 6) + std::string(20, '\0'), "cut short"},
      {"image beyond the end", outside, "image 1 of the icon file lies outside the file"},
      {"image size wrapping", huge, "lies outside the file"},
      {"image of an unknown form", IcoFile({{16, 32, std::string(64, 'x')}}), "neither PNG nor a bitmap"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.description);
    std::vector<pe::IconImage> images(1);
    std::string problem;
    EXPECT_FALSE(pe::ReadIcoFile(row.bytes, &images, &problem));
    EXPECT_NE(problem.find(row.problem), std::string::npos) << problem;
  }
}

// Replaces the stub's icon and version, then reads all resources back from the program's bytes, so
// writer and reader are tested together.
TEST(IdentityResources, IconAndVersionReplaceTheStubsOwnAndTheRestIsKept) {
  const std::string stub = StubWithResources();
  std::string program = stub;
  std::string error;
  const packwriter::ProgramIdentity identity = AuthorIdentity();
  ASSERT_TRUE(packwriter::ApplyIdentity(&program, identity, packwriter::SetupRole(identity, "calc-setup.exe"), &error))
      << error;

  std::vector<pe::Resource> resources;
  ASSERT_TRUE(pe::ReadResources(program, &resources, &error)) << error;
  const pe::Resource* manifest = Find(resources, pe::kManifestType);
  ASSERT_NE(manifest, nullptr);
  // The manifest belongs to the stub and not to the author, so its data and its language must both
  // come through.
  EXPECT_EQ(manifest->data, kManifest);
  EXPECT_EQ(manifest->language, 0x0409);
  const pe::Resource* group = Find(resources, pe::kIconGroupType);
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(group->name.text == u"MAINICON") << "the windows load the icon by its name";
  // Exactly one group shows that the stub's icon was replaced and the author's was not merely
  // added beside it.
  EXPECT_EQ(std::count_if(resources.begin(), resources.end(),
                          [](const pe::Resource& r) { return r.type.id == pe::kIconGroupType; }),
            1);
  std::vector<pe::IconImage> images;
  ASSERT_TRUE(pe::FirstIcon(resources, &images));
  ASSERT_EQ(images.size(), kAuthorIcon.size());
  for (size_t i = 0; i < images.size(); ++i) EXPECT_EQ(images[i].data, kAuthorIcon[i].data) << i;

  const pe::Resource* version = Find(resources, pe::kVersionType);
  ASSERT_NE(version, nullptr);
  pe::VersionInfo info;
  ASSERT_TRUE(pe::ReadVersionResource(version->data, &info));
  // The identity sets 2, 5 and 17; the fourth number is the 0 it left alone.
  EXPECT_EQ(std::vector<uint16_t>(info.fixed, info.fixed + 4), (std::vector<uint16_t>{2, 5, 17, 0}));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"CompanyName", "ООО «Ромашка»"},
      {"FileDescription", "Программа установки Калькулятор"},
      {"FileVersion", "2.5.17"},
      {"InternalName", "setup"},
      {"LegalCopyright", "© 2026 Ромашка"},
      {"OriginalFilename", "calc-setup.exe"},
      {"ProductName", "Калькулятор"},
      {"ProductVersion", "2.5.17"}};
  // Compares ordered lists, so the order of the strings counts as well as their text. FileVersion
  // and ProductVersion both carry the one version text of the identity.
  EXPECT_EQ(info.strings, expected);
}

TEST(IdentityResources, RewrittenProgramIsAValidImage) {
  const std::string stub = StubWithResources();
  std::string program = stub;
  std::string error;
  const packwriter::ProgramIdentity identity = AuthorIdentity();
  ASSERT_TRUE(packwriter::ApplyIdentity(&program, identity, packwriter::UninstallerRole(identity), &error)) << error;
  const Layout before = LayoutOf(stub), after = LayoutOf(program);
  // The stub already has a resource section from StubWithResources. It stays in the file, and the
  // new resources get a section of their own behind it.
  EXPECT_EQ(after.sections, before.sections + 1);
  // Rounds the end of the old last section up to the next multiple of 0x1000. A section at 0x2000
  // with 0x300 bytes ends at 0x2300, so the next one starts at 0x3000.
  EXPECT_EQ(after.lastRva, (before.lastRva + before.lastVirtualSize + 0xFFF) / 0x1000 * 0x1000)
      << "the new section follows the last one without a gap";
  EXPECT_EQ(after.imageSize, (after.lastRva + after.lastVirtualSize + 0xFFF) / 0x1000 * 0x1000);
  // The new bytes start where the stub ended, so nothing in the old file has to move.
  EXPECT_EQ(after.lastRaw, stub.size());
  EXPECT_EQ(after.lastRawSize % 0x200, 0u);
  EXPECT_EQ(program.size(), after.lastRaw + after.lastRawSize);
  // The data directories start 96 bytes into a PE32 optional header and take 8 bytes each;
  // resources are entry 2.
  EXPECT_EQ(Get32(program, kOptional + 96 + 2 * 8), after.lastRva) << "the resource directory points there";
  EXPECT_EQ(program.compare(0x200, 0x200, stub, 0x200, 0x200), 0) << "the code is untouched";
  uint32_t stored = 0;
  ASSERT_TRUE(pe::StoredChecksum(program, &stored));
  EXPECT_EQ(stored, pe::ComputeChecksum(program));
  EXPECT_NE(stored, 0u);

  // Bytes behind the last section (a package, a signature) are refused.
  std::string withPackage = stub + "package";
  // The new section has to go at the end of the file, so an identity must be applied before a
  // package is appended.
  EXPECT_FALSE(packwriter::ApplyIdentity(&withPackage, identity, packwriter::UninstallerRole(identity), &error));
  EXPECT_NE(error.find("bytes behind its last section"), std::string::npos) << error;
}

// A forged tree whose every entry points at the same directories and the
// same bytes would list 256^3 resources: it is refused, not read.
TEST(IdentityResources, TreeThatSharesItsDirectoriesIsRefused) {
  std::string program = BarePeProgram();
  std::vector<pe::Resource> one = {{{pe::kManifestType, {}}, {1, {}}, 0, 0, std::string(64, 'm')}};
  std::string error;
  // Writes a proper tree first, so the headers and the directory entry are right and only the tree
  // itself has to be forged.
  ASSERT_TRUE(pe::WriteResources(&program, one, &error)) << error;
  const size_t tree = Get32(program, kOptional + 224 + 40 + 20);  // the new section's file offset
  // Three directories of 256 entries each (root, type, name), every entry
  // pointing at the next one, the last at one data entry.
  std::string forged;
  // 16 header bytes and 256 entries of 8 make 2064 bytes, so the three directories fill 6192.
  const uint32_t directorySize = 16 + 8 * 256;
  for (uint32_t level = 0; level < 3; ++level) {
    std::string directory(16, '\0');
    // Offset 14 holds the number of entries that go by number; the count of named ones before it
    // stays 0.
    Put(&directory, 14, 256, 2);
    for (uint32_t i = 0; i < 256; ++i) {
      std::string entry(8, '\0');
      Put(&entry, 0, i + 1, 4);
      // The high bit says that the target is another directory. Offsets count from the start of
      // the tree: the root's entries point to 2064, the next level's to 4128, and the last level's
      // to the data entry at 6192.
      Put(&entry, 4, level < 2 ? ((level + 1) * directorySize) | 0x80000000u : 3 * directorySize, 4);
      directory += entry;
    }
    forged += directory;
  }
  std::string data(16, '\0');
  // Unlike the offsets in the tree, a data entry holds an address in the loaded image: the
  // directory's address plus 6192 plus the 16 bytes of the data entry itself.
  Put(&data, 0, Get32(program, kOptional + 96 + 2 * 8) + 3 * directorySize + 16, 4);
  Put(&data, 4, 64, 4);
  forged += data + std::string(64, 'x');
  program.resize(tree);
  program += forged;
  // Pads to the file alignment of 0x200. The forged tree has 6192 + 16 + 64 = 6272 bytes, which
  // become 6656.
  program.resize((program.size() + 0x1FF) / 0x200 * 0x200, '\0');
  // Virtual and raw size must cover the forged tree, or it could be refused for running past its
  // section and not for sharing its directories.
  Put(&program, kOptional + 224 + 40 + 8, static_cast<uint32_t>(forged.size()), 4);
  Put(&program, kOptional + 224 + 40 + 16, static_cast<uint32_t>(program.size() - tree), 4);
  std::vector<pe::Resource> resources;
  EXPECT_FALSE(pe::ReadResources(program, &resources, &error));
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
}

TEST(IdentityResources, ChecksumMatchesTheSystemsSumInAnyPieces) {
  // A header whose checksum field holds garbage, and an odd length.
  std::string file = BarePeProgram() + "odd";
  // The checksum field lies 64 bytes into the optional header. It cannot count towards a sum that
  // is later stored in it.
  Put(&file, kOptional + 64, 0xDEADBEEF, 4);
  const uint32_t whole = pe::ComputeChecksum(file);
  std::string zeroed = file;
  Put(&zeroed, kOptional + 64, 0, 4);
  EXPECT_EQ(pe::ComputeChecksum(zeroed), whole) << "the field counts as zero";
  // Odd pieces cut through 16-bit words and through the checksum field at 0xD8 to 0xDB: pieces of
  // 7 end after its first byte, pieces of 3 after its third. The sum must carry its position and
  // any half word from call to call.
  for (size_t piece : {1u, 3u, 7u, 512u}) {
    pe::Checksum checksum(kOptional + 64);
    for (size_t at = 0; at < file.size(); at += piece) checksum.Add(file.data() + at, std::min(piece, file.size() - at));
    EXPECT_EQ(checksum.Finish(), whole) << piece;
  }
  // By hand: 16-bit words of the bytes, folded, plus the length.
  uint64_t sum = 0;
  // The file has 0x400 + 3 = 1027 bytes, so the last of its 514 words has one byte, which counts
  // as the low half with 0 above it.
  for (size_t i = 0; i < zeroed.size(); i += 2) {
    sum += static_cast<uint8_t>(zeroed[i]) | (i + 1 < zeroed.size() ? static_cast<uint8_t>(zeroed[i + 1]) << 8 : 0);
  }
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  // The length is added after folding, so the result may be larger than 16 bits.
  EXPECT_EQ(whole, sum + zeroed.size());
}

// ---- Through the manifest

struct Built {
  // After a failed build `messages` is filled in but `program` and `inspected` stay empty.
  bool ok = false;
  std::string messages;
  std::string program;
  std::string inspected;
};

Built Build(const ScratchFolder& folder, const std::string& setupKeys) {
  Built built;
  folder.Write("author.ico", IcoFile(kAuthorIcon));
  // The directory of four entries ends at byte 70 and stays whole, while the first image would
  // need bytes up to 1198. The fault is therefore in image 1 and not in the directory.
  folder.Write("broken.ico", IcoFile(kAuthorIcon).substr(0, 100));
  // These six bytes count towards the installed size checked below, and the file also serves as
  // one that is not an icon.
  folder.Write("payload/app.exe", "MZ app");
  const std::string manifest = folder.Write(
      "manifest.ini", "[Setup]\nProgramName = Калькулятор\nCompanyName = Ромашка\nRegisterUninstall = yes\n" +
                          setupKeys + "[Files]\nSource = payload\n");
  const std::string stub = folder.Write("stub.exe", StubWithResources());
  packwriter::WriteOptions options;
  // Kept outside the payload folder, so the uninstaller reaches the package through this option
  // and not as one of the listed files.
  options.uninstaller = folder.Write("ours/Uninstall.exe", StubWithResources());
  std::vector<std::string> messages;
  packwriter::WriteResult result;
  built.ok = packwriter::BuildProgram(manifest, stub, folder / "setup.exe", options, &messages, &result, nullptr);
  for (const std::string& message : messages) built.messages += message + "\n";
  if (!built.ok) return built;
  built.program = ReadFile(folder / "setup.exe");
  std::string error;
  EXPECT_TRUE(packwriter::InspectProgram(folder / "setup.exe", &built.inspected, &error)) << error;
  return built;
}

TEST(IdentityBuild, WithoutTheKeysTheProgramsAreTheStubsByteForByte) {
  ScratchFolder folder;
  // A key that has nothing to do with icon or version, so neither program may change.
  const Built built = Build(folder, "SupportURL = https://example.org\n");
  ASSERT_TRUE(built.ok) << built.messages;
  const std::string stub = StubWithResources();
  // Compares the first stub.size() bytes, since the package follows the stub in the written file.
  EXPECT_EQ(built.program.compare(0, stub.size(), stub), 0);
  std::string report, error;
  ASSERT_TRUE(packwriter::ExtractProgram(folder / "setup.exe", folder / "out", &report, &error)) << error;
  // The packed uninstaller was made from the same bytes as the stub, so the one string serves for
  // both comparisons.
  EXPECT_EQ(ReadFile(folder / "out/Uninstall.exe"), stub);
}

TEST(IdentityBuild, SetupAndAddedUninstallerCarryTheAuthorsIconAndVersion) {
  ScratchFolder folder;
  const Built built =
      Build(folder, "SetupIcon = author.ico\nProductVersion = 3.1\nPublisher = ООО Ромашка\nCopyright = © Ромашка\n");
  ASSERT_TRUE(built.ok) << built.messages;
  // Applying the identity makes the stub longer and so moves the package; reading it back shows
  // that it can be located at its new place.
  const ReadBack back = ReadProgram(folder / "setup.exe");
  ASSERT_TRUE(back.ok) << back.error << ": the stub still finds its package";
  uint32_t stored = 0;
  ASSERT_TRUE(pe::StoredChecksum(built.program, &stored));
  // Appending the package changes both the bytes and the length that go into the sum, so the
  // stored value has to be worked out for the finished file.
  EXPECT_EQ(stored, pe::ComputeChecksum(built.program)) << "the checksum covers the package too";

  // Each line is searched for on its own, so the order is not tested. Publisher wins over the
  // manifest's CompanyName in the version information, and 3.1 is filled up to 3.1.0.0. The two
  // lines with deeper indentation belong to the uninstaller.
  for (const char* line : {"icon       16x16 32-bit, 32x32 8-bit, 48x48 32-bit, 256x256 32-bit PNG\n",
                           "version    3.1.0.0\n", "  CompanyName       ООО Ромашка\n",
                           "  FileDescription   Программа установки Калькулятор\n", "  OriginalFilename  setup.exe\n",
                           "  LegalCopyright    © Ромашка\n", "signature  none\n",
                           "    FileDescription   Программа удаления Калькулятор\n",
                           "    OriginalFilename  Uninstall.exe\n"}) {
    EXPECT_NE(built.inspected.find(line), std::string::npos) << line << "\n" << built.inspected;
  }
  EXPECT_NE(built.inspected.find("Uninstall.exe: TOLQ Uninstall 1.0, the uninstaller that setup-pack adds"),
            std::string::npos)
      << built.inspected;

  std::string report, error;
  ASSERT_TRUE(packwriter::ExtractProgram(folder / "setup.exe", folder / "out", &report, &error)) << error;
  // The extracted copy gets the same checks as the setup program, because it carries an icon, a
  // version and a checksum of its own.
  const std::string uninstaller = ReadFile(folder / "out/Uninstall.exe");
  std::vector<pe::Resource> resources;
  ASSERT_TRUE(pe::ReadResources(uninstaller, &resources, &error)) << error;
  std::vector<pe::IconImage> images;
  ASSERT_TRUE(pe::FirstIcon(resources, &images));
  ASSERT_EQ(images.size(), kAuthorIcon.size());
  for (size_t i = 0; i < images.size(); ++i) EXPECT_EQ(images[i].data, kAuthorIcon[i].data) << i;
  ASSERT_TRUE(pe::StoredChecksum(uninstaller, &stored));
  EXPECT_EQ(stored, pe::ComputeChecksum(uninstaller));
  // The entry's size counts the uninstaller as installed.
  std::string estimatedSize;
  // The list is flat with five strings to an entry, the value's name at +2 and its data at +3. The
  // condition i + 4 < size keeps an incomplete group at the end from being read.
  for (size_t i = 0; i + 4 < back.pkg.registryList.size(); i += 5) {
    if (std::string(back.pkg.registryList[i + 2]) == "EstimatedSize") estimatedSize = back.pkg.registryList[i + 3];
  }
  // The uninstaller plus the six bytes of app.exe, rounded up to whole KiB: 2048 + 6 bytes give
  // 3077 / 1024 = 3.
  EXPECT_EQ(estimatedSize, std::to_string((uninstaller.size() + 6 + 1023) / 1024));
}

TEST(IdentityBuild, BadIconsAndVersionsNameFileAndLine) {
  const struct {
    const char* description;
    const char* keys;
    const char* message;
  } cases[] = {
      {"icon missing", "SetupIcon = none.ico\n", ":5: SetupIcon: file not found"},
      {"icon broken", "SetupIcon = broken.ico\n", ":5: SetupIcon: \"broken.ico\": image 1 of the icon file lies outside"},
      {"icon of another form", "SetupIcon = payload/app.exe\n", ":5: SetupIcon: \"payload/app.exe\": not an icon file"},
      {"version with a letter", "ProductVersion = 1.x\n", ":5: ProductVersion: expected up to four dotted numbers"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.description);
    // A new folder for each row, so a setup.exe found at the end can only come from that row's
    // build.
    ScratchFolder folder;
    const Built built = Build(folder, row.keys);
    EXPECT_FALSE(built.ok);
    EXPECT_NE(built.messages.find(folder / "manifest.ini" + row.message), std::string::npos) << built.messages;
    // A refused build must not leave a program behind, not even a partial one.
    EXPECT_FALSE(std::filesystem::exists(folder / "setup.exe"));
  }
}

}  // namespace
