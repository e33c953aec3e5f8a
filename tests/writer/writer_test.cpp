// The package writer: manifest -> setup program -> the setup program's own
// reader, over the variants of the format; the writer's errors; the length
// rule; inspect and extract.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "extraction/package/PackageFormat.h"
#include "platform/File_host.h"
#include "platform/Text.h"
#include "tests/writer/WriterTestSupport.h"
#include "tools/Manifest.h"
#include "tools/PackageView.h"
#include "tools/PackageWriter.h"
#include "tools/PeResources.h"

namespace {

using namespace writer_test;
using package::ParseInt;

// The reader hands out UTF-8 while a plan holds code page 1251, so texts pass through here before
// they are compared with a plan or put into one.
std::string Cp1251(std::string_view utf8) {
  std::string out;
  text::EncodeCp1251(utf8, &out);
  return out;
}

// Copies the reader's list into plain strings, which can be compared with a literal list and are
// printed item by item when a test fails.
std::vector<std::string> Lines(const package::LineList& list) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < list.size(); ++i) lines.emplace_back(list[i]);
  return lines;
}

// The output path is filled in for a failed build too, so a test can check that nothing exists
// there.
struct Built {
  bool ok = false;
  std::vector<std::string> messages;
  std::string output;
};

// Writes the manifest and a stub into the folder and builds out.exe with default options. Those
// give no uninstaller, so a manifest that registers one without installing it gets a warning;
// tests that count messages must avoid that.
Built Build(const ScratchFolder& folder, const std::string& manifest, size_t stubSize = 37) {
  Built built;
  const std::string manifestPath = folder.Write("manifest.ini", manifest);
  const std::string stubPath = folder.Write("stub.bin", FakeStub(stubSize));
  built.output = folder / "out.exe";
  packwriter::WriteResult result;
  built.ok = packwriter::BuildProgram(manifestPath, stubPath, built.output, {}, &built.messages,
                                      &result, nullptr);
  return built;
}

// Puts each message on a line of its own, for searching and for the failure text of an assertion.
std::string Joined(const std::vector<std::string>& messages) {
  std::string all;
  for (const std::string& message : messages) all += message + "\n";
  return all;
}

// A payload that spans several of the writer's 256 KiB buffers and does not
// compress to nothing.
std::string Payload(size_t size) {
  // Reproducible without a file: the seed is fixed, so a size gives the same bytes on each run,
  // and a shorter payload is the beginning of a longer one.
  std::string bytes(size, '\0');
  uint32_t state = 12345;
  for (char& c : bytes) {
    // The arithmetic is unsigned and wraps at 32 bits, which is well defined in C++. With a signed
    // type the overflow would be undefined.
    state = state * 1103515245u + 12345u;
    // Takes the upper half of the state and maps it to the letters a to g. The first state is
    // 3554416254; shifted by 16 it is 54236, which is 7 * 7748 with no remainder, so the first
    // byte is 'a'. Seven letters leave the data compressible, but not to a trivial run.
    c = static_cast<char>((state >> 16) % 7 + 'a');
  }
  return bytes;
}

// Mixes bare LF with CR LF and ends in blank lines, to exercise what the writer does to a licence.
const char kLicense[] = "Лицензия\nПервая строка.\r\nВторая строка: «кавычки» и № 5.\n\n";
// The same licence as it must come back: line ends unified to CR LF and the line breaks at the end
// dropped. The setup program's own extraction must yield this text as well.
const char kLicenseStored[] = "Лицензия\r\nПервая строка.\r\nВторая строка: «кавычки» и № 5.";

// One combination of packing, images and list sections for the round trip.
struct RoundTripCase {
  const char* description;
  // A zlib level; 0 stores the files without packing.
  int compression;
  // Without images the two blocks have length 0, which the reader must step over correctly.
  bool images;
  // Adds registry, shortcut and file sections. Without them the package must hold three empty
  // lists.
  bool entries;
};

// The last row packs an archive of no files: the writer still has to produce a complete stream
// that unpacks to nothing.
const RoundTripCase kRoundTrips[] = {
    {"packed archive, both images, every section", 9, true, true},
    {"stored archive, both images, every section", 0, true, true},
    {"packed archive, zero-length image blocks", 6, false, true},
    {"stored archive, no images, empty sections", 0, false, false},
    {"packed archive of no files, empty sections", 1, true, false},
};

// Builds a program from a manifest, loads the same manifest again for its plan, and compares what
// the reader finds with that plan and with literal values. The plan catches a line lost or moved
// on the way; the literals catch a plan that was wrong to begin with.
TEST(WriterRoundTrip, ReaderGetsEveryLineAndBlockAsWritten) {
  for (const RoundTripCase& row : kRoundTrips) {
    SCOPED_TRACE(row.description);
    ScratchFolder folder;
    folder.Write("licence.txt", kLicense);
    folder.Write("top.bmp", MakeBmp(48, 40));
    folder.Write("left.bmp", MakeBmp(146, 314));
    // 716800 bytes, which is more than two of the writer's 256 KiB buffers and less than three, so
    // the last one is partly filled.
    const std::string big = Payload(700 * 1024);
    folder.Write("payload/Данные/файл.txt", "содержимое");
    folder.Write("payload/big.bin", big);
    // An empty file has an entry in the list but adds no bytes to the archive; the files behind it
    // must still be found at the right place.
    folder.Write("payload/empty.dat", "");
    folder.Write("Программа.exe", "MZ program");

    std::string manifest =
        "[Setup]\n"
        "ProgramName = Тестовая программа\n"
        "CompanyName = ООО «Тест»\n"
        "License = licence.txt\n"
        "Compression = " + std::to_string(row.compression) + "\n";
    if (row.images) manifest += "TopImage = top.bmp\nLeftImage = left.bmp\n";
    // Without a registration the sections stay empty: a registration adds
    // the entry in the list of installed programs to the registry section.
    if (!row.entries) manifest += "RegisterUninstall = no\n";
    if (row.entries) {
      manifest +=
          "[Registry]\nRoot = HKCU\nKey = Software\\Тест\nName = Путь\nValue = %PROGDR%\n"
          "[Registry]\nRoot = HKEY_LOCAL_MACHINE\nKey = Software/Тест\nName = Данные\nValue = 01 0a,FF\nType = binary\n"
          "[Registry]\nRoot = 3\nKey = Software\\Тест\nValue = 0xFFFFFFFF\nType = DWORD\n"
          "[Shortcut]\nLocation = desktop\nName = Тест\nTarget = Программа.exe\nArguments = /x\n"
          "[Shortcut]\nLocation = Пуск->Программы\nName = Справка\nTarget = Данные\\файл.txt\nDescription = Описание\n"
          "[File]\nSource = Программа.exe\nAttributes = readonly, archive\nTarget = %SYSDIR%\\Программа.exe\nReplace = yes\n"
          "[Files]\nSource = payload\n";
    }
    const Built built = Build(folder, manifest);
    ASSERT_TRUE(built.ok) << Joined(built.messages);
    // Loaded a second time only to get the plan: BuildProgram does not hand it out.
    const packwriter::ManifestResult loaded = packwriter::LoadManifest(folder / "manifest.ini");
    ASSERT_TRUE(loaded.errors.empty());

    const ReadBack back = ReadProgram(built.output);
    ASSERT_TRUE(back.ok) << back.error;
    const package::Package& pkg = back.pkg;
    ASSERT_EQ(pkg.header.size(), 84u);
    // Every line that the manifest decides comes back unchanged.
    for (int i = 0; i < 84; ++i) {
      if (i == 0 || i == 50 || i == 54 || i == 57 || i == 65 || i == 70 || i == 76) continue;
      // Converted back because the plan's header is in code page 1251, while the reader returns
      // UTF-8.
      EXPECT_EQ(Cp1251(pkg.Line(i)), loaded.plan.header[static_cast<size_t>(i)]) << "header line " << i;
    }
    EXPECT_EQ(pkg.Line(28), "Тестовая программа");
    EXPECT_EQ(pkg.Line(27), "ООО «Тест»");
    EXPECT_EQ(pkg.Line(30), "1");
    // The licence travels scrambled in a single header line. Descrambling works on the bytes of
    // code page 1251, so the line is encoded first, descrambled, and decoded for the comparison.
    EXPECT_EQ(text::DecodeCp1251(package::DescrambleLicense(Cp1251(pkg.Line(31)))), kLicenseStored);
    EXPECT_EQ(ParseInt(pkg, 65), row.compression);

    bool complete = false;
    if (row.images) {
      EXPECT_EQ(Unpack(back.topBlock, &complete), MakeBmp(48, 40));
      EXPECT_TRUE(complete);
      EXPECT_EQ(Unpack(back.leftBlock, &complete), MakeBmp(146, 314));
      EXPECT_TRUE(complete);
      EXPECT_EQ(text::Join({pkg.Line(72), "x", pkg.Line(73), " ", pkg.Line(78), "x", pkg.Line(79)}), "48x40 146x314");
      EXPECT_EQ(pkg.Line(68), "1");
    } else {
      EXPECT_EQ(pkg.Line(70), "0");
      EXPECT_EQ(pkg.Line(76), "0");
      // Without an image its width and height are 0 as well, not left empty.
      EXPECT_EQ(text::Join({pkg.Line(72), pkg.Line(73), pkg.Line(78), pkg.Line(79)}), "0000");
    }

    std::string files;
    if (row.entries) {
      EXPECT_EQ(pkg.Line(49), "1");
      EXPECT_EQ(pkg.Line(53), "1");
      // The manifest's entries, then those of the uninstall entry.
      std::vector<std::string> registry = Lines(pkg.registryList);
      // Must hold before the list is cut: three entries of five lines make 15, and more lines
      // prove that the uninstall entry follows. On a shorter list resize would add empty strings
      // instead.
      ASSERT_GT(registry.size(), 15u);
      registry.resize(15);
      // The spellings of the manifest are normalised: HKCU becomes 1 and HKEY_LOCAL_MACHINE 2, the
      // slash in the key a backslash, and 0xFFFFFFFF its decimal form. A missing name stays an
      // empty line, and a missing type becomes String.
      EXPECT_EQ(registry,
                (std::vector<std::string>{"1", "Software\\Тест", "Путь", "%PROGDR%", "String",
                                          "2", "Software\\Тест", "Данные", "01 0a,FF", "Binary",
                                          "3", "Software\\Тест", "", "4294967295", "DWORD"}));
      // Six lines for a shortcut, with unset ones kept empty so that the next entry starts where
      // it should. The keyword "desktop" is stored as the Russian name of the location.
      EXPECT_EQ(Lines(pkg.shortcutList),
                (std::vector<std::string>{"Рабочий стол", "Тест", "Программа.exe", "", "/x", "",
                                          "Пуск->Программы", "Справка", "Данные\\файл.txt", "", "",
                                          "Описание"}));
      // [Files] lists the folder in byte-wise order of the relative paths.
      EXPECT_EQ(Lines(pkg.fileList),
                (std::vector<std::string>{
                    "Программа.exe", "10", "33", "%SYSDIR%\\Программа.exe", "1",
                    "big.bin", std::to_string(big.size()), "32", "", "0",
                    "empty.dat", "0", "32", "", "0",
                    "Данные\\файл.txt", std::to_string(std::string("содержимое").size()), "32", "", "0"}));
      // The archive is the contents joined in the order of the file list, without names or
      // separators; the sizes in the list are what divides it. Attributes add up there: readonly 1
      // and archive 32 give 33, and 32 alone is the default. The empty file contributes nothing.
      files = "MZ program" + big + "содержимое";
    } else {
      // Switches and counts are all 0. This needs RegisterUninstall = no in the manifest, because
      // a registration would put its own entry into the registry list.
      EXPECT_EQ(text::Join({pkg.Line(49), pkg.Line(50), pkg.Line(53), pkg.Line(54), pkg.Line(57)}), "00000");
      EXPECT_EQ(pkg.registryList.size() + pkg.shortcutList.size() + pkg.fileList.size(), 0u);
    }
    // A stored archive can be compared directly; a packed one must be inflated first, and must
    // also be complete, so a stream cut off behind the last byte of data would be noticed.
    if (row.compression == 0) {
      EXPECT_EQ(back.archive, files);
    } else {
      EXPECT_EQ(Unpack(back.archive, &complete), files);
      EXPECT_TRUE(complete);
    }
    std::string report, error;
    EXPECT_TRUE(packwriter::InspectProgram(built.output, &report, &error)) << error;
    EXPECT_NE(report.find("archive check: OK"), std::string::npos);
  }
}

// Fixes the defaults: whatever the manifest leaves out must still reach the header with a usable
// value, since the setup program reads lines by position.
TEST(WriterDefaults, MinimalManifestFillsEveryLineTheProgramReads) {
  ScratchFolder folder;
  folder.Write("app.exe", "MZ");
  const Built built = Build(folder,
                            "[Setup]\nProgramName = Редактор\nProgramFile = app.exe\n"
                            "[File]\nSource = app.exe\n"
                            "[Shortcut]\nLocation = programs\nName = Редактор\nTarget = app.exe\n");
  ASSERT_TRUE(built.ok) << Joined(built.messages);
  const ReadBack back = ReadProgram(built.output);
  ASSERT_TRUE(back.ok) << back.error;
  const struct {
    int line;
    const char* value;
  } expected[] = {
      {1, "0"},  {8, "Редактор"}, {11, "Arial"}, {13, "204"},
      {26, "Установка Редактор"}, {28, "Редактор"}, {29, "Редактор"}, {30, "0"}, {31, ""},
      {34, "-16777208"}, {46, "1"}, {47, "app.exe"}, {49, "1"}, {51, "0"}, {53, "1"}, {55, "Редактор"},
      {56, "1"}, {58, "%PROGFS%\\Редактор"}, {65, "6"}, {67, "0"}, {68, "0"}, {69, "TOLQ\\topimg.bmp"},
      {75, "TOLQ\\leftimg.bmp"},
  };
  // Line 49 is on: the registration's entry in the list of installed
  // programs travels in the registry section.
  for (const auto& row : expected) EXPECT_EQ(back.pkg.Line(row.line), row.value) << "line " << row.line;
  EXPECT_EQ(back.pkg.Line(0).rfind("setup-pack 1.0", 0), 0u);
  // No Uninstall.exe among the files: the package is written, with a warning.
  EXPECT_NE(Joined(built.messages).find("warning: RegisterUninstall is on"), std::string::npos);
}

// KeepFolderWritable travels in header line 67, which packages written
// before it hold as 0: the setup program then protects the folder.
TEST(WriterKeepFolderWritable, FlagTravelsInLine67) {
  // No line gives 0, as "no" does; the lower-case row shows that key names ignore case and that 1
  // is accepted for yes.
  const struct {
    const char* setting;  // the manifest's line, if any
    const char* line67;
  } rows[] = {
      {"", "0"},
      {"KeepFolderWritable = yes\n", "1"},
      {"keepfolderwritable = 1\n", "1"},
      {"KeepFolderWritable = no\n", "0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.setting);
    ScratchFolder folder;
    folder.Write("app.exe", "MZ");
    // Registration is off because these packages install no uninstaller.
    const Built built = Build(folder, std::string("[Setup]\nProgramName = П\nRegisterUninstall = no\n") + row.setting +
                                          "[File]\nSource = app.exe\n");
    ASSERT_TRUE(built.ok) << Joined(built.messages);
    const ReadBack back = ReadProgram(built.output);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.pkg.Line(package::kKeepFolderWritable), row.line67);
    std::string report, error;
    ASSERT_TRUE(packwriter::InspectProgram(built.output, &report, &error)) << error;
    // The report names the setting in all four rows, so it is shown when off as well as when on.
    EXPECT_NE(report.find(std::string("KeepFolderWritable")), std::string::npos) << report;
  }
}

// The sizes 1 to 9 put the package at each remainder of 8, and 9 repeats the remainder of 1. The
// finished file must be a multiple of 8 long whatever the stub and content add up to.
TEST(WriterLength, ProgramIsAMultipleOfEightWithLineZeroPadded) {
  for (size_t stubSize = 1; stubSize <= 9; ++stubSize) {
    SCOPED_TRACE(stubSize);
    ScratchFolder folder;
    folder.Write("a.txt", std::string(stubSize * 3, 'x'));
    const Built built = Build(folder, "[Setup]\nProgramName = P\n[File]\nSource = a.txt\n", stubSize);
    ASSERT_TRUE(built.ok) << Joined(built.messages);
    const ReadBack back = ReadProgram(built.output);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.program.size() % 8, 0u);
    // The stub must stand unchanged at the start, and the package begin directly behind it with no
    // gap.
    EXPECT_EQ(back.program.substr(0, stubSize), FakeStub(stubSize));
    EXPECT_EQ(back.location.bodyOffset, stubSize);
    const std::string banner(back.pkg.Line(0));
    // Checked before substr and the subtraction: the banner is 14 characters long, and a shorter
    // line would wrap the unsigned difference round.
    ASSERT_GE(banner.size(), 14u);
    EXPECT_EQ(banner.substr(0, 14), "setup-pack 1.0");
    // At most 7 spaces can be needed to reach a multiple of 8. None is valid too: this manifest
    // uses the default packing, whose stream can take the padding instead.
    EXPECT_LT(banner.size() - 14, 8u);
    EXPECT_EQ(banner.find_first_not_of(' ', 14), std::string::npos);
  }
}

// A manifest that must be refused, with the start of the message that explains it.
struct ErrorCase {
  const char* description;
  const char* manifest;
  const char* message;  // expected after the manifest's path
};

#define SETUP "[Setup]\nProgramName = П\n"
// A bad value is reported at its own line, a missing key at the header of its section, and a
// missing [Setup] without a line. In the case of byte 26 the literal is split because the
// following b is a hexadecimal digit and would otherwise become part of the escape.
const ErrorCase kErrors[] = {
    {"unknown key", SETUP "Foo = 1\n", ":3: unknown key \"Foo\" in [Setup]"},
    {"a computed line has no key", SETUP "FileCount = 3\n", ":3: unknown key \"FileCount\" in [Setup]"},
    {"unknown section", SETUP "[Filez]\nSource = a.txt\n", ":3: unknown section [Filez]"},
    {"key before any section", "Foo = 1\n" SETUP, ":1: \"Foo\" stands before the first [section]"},
    {"line without '='", SETUP "just words\n", ":3: expected \"key = value\""},
    {"key given twice", SETUP "CompanyName = a\nCompanyName = b\n", ":4: key \"CompanyName\" given twice"},
    {"no program name", "[Setup]\nCompanyName = a\n", ":1: [Setup] needs ProgramName"},
    {"no [Setup]", "[File]\nSource = a.txt\n", ": no [Setup] section"},
    {"missing source file", SETUP "[File]\nSource = none.txt\n", ":4: Source: file not found"},
    {"source folder missing", SETUP "[Files]\nSource = nothing\n", ":4: Source: folder not found"},
    {"missing image", SETUP "TopImage = none.bmp\n", ":3: TopImage: file not found"},
    {"image that is no BMP", SETUP "LeftImage = a.txt\n", ":3: LeftImage: a.txt is not a BMP file"},
    {"flag of the wrong form", SETUP "ShowBackground = maybe\n", ":3: ShowBackground: expected yes or no"},
    {"number of the wrong form", SETUP "TopImageLeft = 5px\n", ":3: TopImageLeft: expected a whole number"},
    {"colour of the wrong form", SETUP "Label1Colour = red\n", ":3: Label1Colour: expected a colour"},
    {"character set out of range", SETUP "Label1Charset = 300\n", ":3: Label1Charset: expected a whole number from 0 to 255"},
    {"default folder not a full path", SETUP "DefaultFolder = %PROGFILES%\\X\n", ":3: DefaultFolder: expected a full path"},
    {"compression level 10", SETUP "Compression = 10\n", ":3: Compression: expected a zlib level from 0 to 9, lzma or lzma:0 to lzma:9"},
    {"LZMA preset 10", SETUP "Compression = lzma:10\n", ":3: Compression: expected lzma or lzma:0 to lzma:9"},
    {"LZMA preset without its colon", SETUP "Compression = lzma9\n", ":3: Compression: expected lzma or lzma:0 to lzma:9"},
    {"LZMA preset missing", SETUP "Compression = lzma:\n", ":3: Compression: expected lzma or lzma:0 to lzma:9"},
    {"text outside cp1251", SETUP "CompanyName = 日本\n", ":3: CompanyName: text that code page 1251 cannot hold"},
    {"text that is not UTF-8", SETUP "CompanyName = \xff\xfe\n", ":3: CompanyName: text that code page 1251 cannot hold"},
    {"byte 26 in a text", SETUP "CompanyName = a\x1a" "b\n", ":3: CompanyName: text holds CR, LF or byte 26"},
    {"CR inside a text", SETUP "CompanyName = a\rb\n", ":3: CompanyName: text holds CR, LF or byte 26"},
    {"licence that scrambles into LF", SETUP "License = ctrl.txt\n", ":3: License: ctrl.txt:2: a control character (byte 3)"},
    {"licence outside cp1251", SETUP "License = cjk.txt\n", ":3: License: cjk.txt:1: a character that code page 1251 cannot hold"},
    {"product version with a letter", SETUP "ProductVersion = 1.x\n", ":3: ProductVersion: expected up to four dotted numbers"},
    {"product version of five parts", SETUP "ProductVersion = 1.2.3.4.5\n", ":3: ProductVersion: expected up to four dotted numbers"},
    {"product version part above 16 bits", SETUP "ProductVersion = 1.65536\n", ":3: ProductVersion: expected up to four dotted numbers"},
    {"product version with an empty part", SETUP "ProductVersion = 1..2\n", ":3: ProductVersion: expected up to four dotted numbers"},
    {"product version with a sign", SETUP "ProductVersion = +1.2\n", ":3: ProductVersion: expected up to four dotted numbers"},
    {"display icon not a full path", SETUP "DisplayIcon = app.exe\n", ":3: DisplayIcon: expected a full path"},
    {"registry root unknown", SETUP "[Registry]\nRoot = HKXX\nKey = K\n", ":4: Root: expected HKCR"},
    {"registry type unknown", SETUP "[Registry]\nRoot = HKCU\nKey = K\nType = Text\n", ":6: Type: expected String, Binary or DWORD"},
    {"binary value not hex", SETUP "[Registry]\nRoot = HKCU\nKey = K\nType = Binary\nValue = 0g\n", ":7: Value: Binary data must be hexadecimal byte pairs"},
    {"DWORD value not a number", SETUP "[Registry]\nRoot = HKCU\nKey = K\nType = DWORD\nValue = many\n", ":7: Value: a DWORD needs a number"},
    {"registry without key", SETUP "[Registry]\nRoot = HKCU\n", ":3: [Registry] needs Key"},
    {"shortcut location unknown", SETUP "[Shortcut]\nLocation = Рабочий  стол\nName = a\nTarget = a.txt\n", ":4: Location: expected programs"},
    {"shortcut without target", SETUP "[Shortcut]\nLocation = desktop\nName = a\n", ":3: [Shortcut] needs Target"},
    {"file name climbing out", SETUP "[File]\nSource = a.txt\nName = ..\\a.txt\n", ":5: Name: it climbs out of its folder with \"..\""},
    {"file name with a drive", SETUP "[File]\nSource = a.txt\nName = C:\\a.txt\n", ":5: Name: it must be relative, not name a drive"},
    {"file name with a macro", SETUP "[File]\nSource = a.txt\nName = %WINDIR%\\..\\..\\evil.txt\n",
     ":5: Name: it must be relative, not begin with a path macro"},
    {"file name of a device", SETUP "[File]\nSource = a.txt\nName = docs\\nul.txt\n", ":5: Name: it holds a device name"},
    {"files folder climbing out", SETUP "[Files]\nSource = .\nFolder = a\\..\\..\n", ":5: Folder: it climbs out of its folder"},
    {"target not a full path", SETUP "[File]\nSource = a.txt\nTarget = Program\\a.txt\n", ":5: Target: expected a full path"},
    {"target climbing out of its macro", SETUP "[File]\nSource = a.txt\nTarget = %WINDIR%\\..\\a.txt\n",
     ":5: Target: it climbs out of its folder with \"..\""},
    {"image name climbing out", SETUP "TopImageFile = TOLQ\\..\\..\\top.bmp\n", ":3: TopImageFile: it climbs out of its folder"},
    {"shortcut name of a device", SETUP "[Shortcut]\nLocation = desktop\nName = CON\nTarget = a.txt\n",
     ":5: Name: it holds a device name"},
    {"attribute name unknown", SETUP "[File]\nSource = a.txt\nAttributes = readonly,shiny\n", ":5: Attributes: expected a number or readonly"},
    {"replace flag of the wrong form", SETUP "[File]\nSource = a.txt\nTarget = C:\\a.txt\nReplace = always\n", ":6: Replace: expected yes or no"},
    {"keep-writable flag of the wrong form", SETUP "KeepFolderWritable = sometimes\n", ":3: KeepFolderWritable: expected yes or no"},
};
#undef SETUP

// Each case must fail before anything is written. The message has to begin with the manifest's
// path and the line, so an author can go straight to it.
TEST(WriterErrors, EachBadManifestNamesFileAndLineAndWritesNothing) {
  for (const ErrorCase& row : kErrors) {
    SCOPED_TRACE(row.description);
    ScratchFolder folder;
    folder.Write("a.txt", "text");
    folder.Write("ctrl.txt", "ok line\nbad \x03 line\n");
    folder.Write("cjk.txt", "漢字\n");
    {
      // Sparse: 2 GiB without using the disk.
      const std::string huge = folder.Write("huge.bin", "");
      ASSERT_EQ(truncate(huge.c_str(), 2147483648LL), 0);
    }
    const Built built = Build(folder, row.manifest);
    EXPECT_FALSE(built.ok);
    const std::string all = Joined(built.messages);
    // The slash binds tighter than the plus, so this is the path of the manifest with the message
    // appended.
    const std::string expected = folder / "manifest.ini" + row.message;
    EXPECT_NE(all.find(expected), std::string::npos) << "expected: " << expected << "\nmessages:\n" << all;
    EXPECT_FALSE(std::filesystem::exists(built.output));
    // The full list of the folder's entries, not just the absence of out.exe: a temporary file
    // left behind under any name would fail here.
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"a.txt", "cjk.txt", "ctrl.txt", "huge.bin",
                                                          "manifest.ini", "stub.bin"}));
  }
}

// A manifest that is odd but usable: the program must be written and the author told.
struct WarningCase {
  const char* description;
  const char* manifest;
  const char* warning;  // expected after the manifest's path
};

#define SETUP "[Setup]\nProgramName = П\n[File]\nSource = Uninstall.exe\n"
// Names are compared without regard to case: A.TXT and a.txt are one file on Windows, so the
// second entry is reported at its Source line, 9. The row about the program file writes its own
// [Setup], as it needs ProgramFile inside that section.
const WarningCase kWarnings[] = {
    {"two entries of one name", SETUP "[File]\nSource = a.txt\nName = A.TXT\n[File]\nSource = a.txt\n",
     ":9: warning: two file entries install \"a.txt\""},
    {"shortcut to a file not installed", SETUP "[Shortcut]\nLocation = desktop\nName = x\nTarget = b.exe\n",
     ":8: warning: Target: no file entry installs \"b.exe\""},
    {"program file not installed", "[Setup]\nProgramName = П\nProgramFile = b.exe\n[File]\nSource = Uninstall.exe\n",
     ":1: warning: ProgramFile: no file entry installs \"b.exe\""},
    {"replace without a target", SETUP "[File]\nSource = a.txt\nReplace = yes\n", ":7: warning: Replace only matters with a Target"},
    {"empty folder", SETUP "[Files]\nSource = empty\n", ":6: warning: Source: "},
};
#undef SETUP

TEST(WriterWarnings, DoubtfulManifestsAreWrittenWithAWarning) {
  for (const WarningCase& row : kWarnings) {
    SCOPED_TRACE(row.description);
    ScratchFolder folder;
    folder.Write("a.txt", "text");
    folder.Write("Uninstall.exe", "MZ");
    // Created without files, for the row whose [Files] entry finds nothing to install.
    std::filesystem::create_directories(folder / "empty");
    const Built built = Build(folder, row.manifest);
    EXPECT_TRUE(built.ok) << Joined(built.messages);
    const std::string expected = folder / "manifest.ini" + row.warning;
    EXPECT_NE(Joined(built.messages).find(expected), std::string::npos)
        << "expected: " << expected << "\nmessages:\n" << Joined(built.messages);
    // Exactly one message: a case must not set off further warnings, and the expected one must not
    // be given twice.
    EXPECT_EQ(built.messages.size(), 1u) << Joined(built.messages);
  }
}

// 2147483648 bytes is one more than a signed 32-bit number can hold, the smallest size that must
// be refused. The file is sparse, so the test needs no such space on disk.
TEST(WriterErrors, FileOfTwoGibibytesIsRefusedByItsSize) {
  ScratchFolder folder;
  const std::string huge = folder.Write("huge.bin", "");
  ASSERT_EQ(truncate(huge.c_str(), 2147483648LL), 0);
  const Built built = Build(folder, "[Setup]\nProgramName = P\n[File]\nSource = huge.bin\n");
  EXPECT_FALSE(built.ok);
  EXPECT_NE(Joined(built.messages).find("larger than 2 GiB - 1 bytes"), std::string::npos) << Joined(built.messages);
}

// A build whose manifest is accepted and which fails later, while the program is being written.
struct WriteFailureCase {
  const char* description;
  int compression;
  // Leaves stub.bin out of the folder; the source files are then 10 bytes long, so that their size
  // cannot be the cause of the failure.
  bool removeStub;
  const char* message;
};

// Stored and packed archives meet different limits and give different messages, so both are tried.
const WriteFailureCase kWriteFailures[] = {
    {"stored package beyond 2 GiB - 1", 0, false, "more than 2 GiB - 1 bytes, the most its trailer can give"},
    {"packed archive beyond 2 GiB - 1", 9, false, "the most a packed archive can hold"},
    {"stub missing", 9, true, "cannot open the stub"},
};

TEST(WriterErrors, FailureWhileWritingKeepsTheOldOutputAndLeavesNoTemporaryFile) {
  for (const WriteFailureCase& row : kWriteFailures) {
    SCOPED_TRACE(row.description);
    ScratchFolder folder;
    for (const char* name : {"one.bin", "two.bin"}) {
      const std::string path = folder.Write(name, "");
      // Each file stays under the limit for a single file, 2147483647 bytes, so the manifest
      // passes; together they make 2400000000 and the package exceeds it.
      ASSERT_EQ(truncate(path.c_str(), row.removeStub ? 10 : 1200000000LL), 0);
    }
    folder.Write("out.exe", "previous program");
    if (!row.removeStub) folder.Write("stub.bin", FakeStub(64));
    const std::string manifest = "[Setup]\nProgramName = P\nCompression = " + std::to_string(row.compression) +
                                 "\n[File]\nSource = one.bin\n[File]\nSource = two.bin\n";
    const std::string manifestPath = folder.Write("manifest.ini", manifest);
    std::vector<std::string> messages;
    packwriter::WriteResult result;
    // Called directly instead of through Build, which would write a stub and so undo the row in
    // which it is missing.
    const bool ok = packwriter::BuildProgram(manifestPath, folder / "stub.bin", folder / "out.exe", {},
                                             &messages, &result, nullptr);
    EXPECT_FALSE(ok);
    EXPECT_NE(Joined(messages).find(row.message), std::string::npos) << Joined(messages);
    EXPECT_EQ(ReadFile(folder / "out.exe"), "previous program");
    std::vector<std::string> expected = {"manifest.ini", "one.bin", "out.exe", "stub.bin", "two.bin"};
    // Index 3 of the sorted list is stub.bin, which this row did not create.
    if (row.removeStub) expected.erase(expected.begin() + 3);
    EXPECT_EQ(folder.Entries(), expected);
  }
}

// A package written from a plan, bypassing the manifest's checks, so that
// it can hold names that the manifest would refuse.
std::string WritePlan(const ScratchFolder& folder, const std::vector<std::pair<std::string, std::string>>& files,
                      int compression, const std::string& stub = "MZstub", bool lzma = false) {
  packwriter::PackagePlan plan;
  // The zeros cover the counts and image lengths too. Programs made here can still be extracted,
  // so WritePackage works out the number of files itself.
  for (std::string& line : plan.header) line = "0";
  plan.compression = compression;
  plan.lzma = lzma;
  int index = 0;
  for (const auto& [name, content] : files) {
    // The contents go into files called 0, 1 and so on, because the package names under test may
    // be impossible or harmful as paths on the host. The package name goes into the file lines
    // alone.
    const std::string source = folder.Write("source/" + std::to_string(index++), content);
    // The size must match the file at the time of writing; a difference makes WritePackage fail.
    plan.archive.push_back({source, content.size()});
    // The five lines of a file entry: name, size, attributes, target and replace flag. The size is
    // left empty, as it is given with the archive entry above.
    for (const std::string& line : {Cp1251(name), std::string(), std::string("32"), std::string(), std::string("0")}) {
      plan.fileLines.push_back(line);
    }
  }
  const std::string stubPath = folder.Write("stub.bin", stub);
  std::string error;
  const std::string out = folder / "program.exe";
  // An EXPECT and not an ASSERT, because the fatal form returns without a value and so cannot be
  // used in a function that returns one.
  EXPECT_TRUE(packwriter::WritePackage(plan, stubPath, out, {}, nullptr, &error)) << error;
  return out;
}

// The ways an archive is stored: stored, zlib levels, LZMA presets.
struct Packing {
  const char* description;
  // A zlib level, or the preset when lzma is set. So 0 means "stored" only together with lzma =
  // false; lzma:0 is a packed archive.
  int compression;
  bool lzma;
};
const Packing kPackings[] = {
    {"stored", 0, false}, {"zlib 1", 1, false}, {"zlib 9", 9, false}, {"lzma:0", 0, true}, {"lzma:9", 9, true}};

// Kinds of name that must be refused: climbing out directly or after going down first, drives with
// and without a backslash, a leading separator of either sort, no name at all, a dot component, a
// path macro and a device name. "a\\..\\..\\x" goes down one level and up two, so looking at the
// first component alone would miss it.
const char* const kEscapingNames[] = {"..\\x", "C:\\x", "\\x", "a\\..\\..\\x", "/x", "c:x", "", ".\\x", "%TMPDIR%\\x", "aux"};

// Extraction has to check the names of the whole list before it writes the first file. The refused
// entry is therefore the second, behind one that is fine.
TEST(WriterExtract, RefusesNamesThatLeaveTheFolderAndWritesNothing) {
  for (const char* name : kEscapingNames) {
    SCOPED_TRACE(name);
    ScratchFolder folder;
    const std::string program = WritePlan(folder, {{"good.txt", "fine"}, {name, "escaped"}}, 6);
    // Two levels deep, and neither exists yet, so a file that climbed one level would create the
    // folder "out" and be noticed below.
    const std::string target = folder / "out/inner";
    std::string report, error;
    EXPECT_FALSE(packwriter::ExtractProgram(program, target, &report, &error));
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
    // Entries are counted from 0, so the second file is file 1.
    EXPECT_NE(error.find("file 1"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(folder / "out")) << "nothing is written, not even the good file";
    EXPECT_FALSE(std::filesystem::exists(folder / "x"));
  }
}

// Runs the same five files through each packing. The names use backslashes, which must turn into
// sub-folders on the host, and some are Cyrillic, which must be converted from code page 1251.
TEST(WriterExtract, WritesEveryFileByItsNameFromPackedAndStoredArchives) {
  // 614403 bytes: more than one buffer, and an odd length so that the file after it does not start
  // on a round offset.
  const std::string big = Payload(600 * 1024 + 3);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a.txt", "alpha"}, {"Папка\\Вложенная\\файл.txt", "вложенный"}, {"empty.dat", ""},
      {"big.bin", big}, {"Папка\\last", "z"}};
  for (const Packing& packing : kPackings) {
    SCOPED_TRACE(packing.description);
    ScratchFolder folder;
    const std::string program = WritePlan(folder, files, packing.compression, "MZstub", packing.lzma);
    // Longer files already there are replaced, not overwritten in part.
    folder.Write("out/a.txt", std::string(4096, '#'));
    folder.Write("out/empty.dat", "old");
    std::string report, error;
    ASSERT_TRUE(packwriter::ExtractProgram(program, folder / "out", &report, &error)) << error;
    EXPECT_EQ(ReadFile(folder / "out/a.txt"), "alpha");
    EXPECT_EQ(ReadFile(folder / "out/Папка/Вложенная/файл.txt"), "вложенный");
    // The entry has no data, but the file must exist and lose its old content "old"; skipping
    // entries of size 0 would leave that in place.
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "out/empty.dat"));
    EXPECT_EQ(ReadFile(folder / "out/empty.dat"), "");
    EXPECT_EQ(ReadFile(folder / "out/big.bin"), big);
    EXPECT_EQ(ReadFile(folder / "out/Папка/last"), "z");
  }
}

// Raw package bytes, line by line, independent of the writer.
std::string RawProgram(const std::vector<std::pair<int, std::string>>& headerLines,
                       const std::vector<std::string>& fileLines, const std::string& archive) {
  // Starts from 84 lines of "0", which means no lists, no images and a stored archive; a test
  // changes only the lines it is about. The values are written as given, so they can be ones the
  // writer would not produce.
  std::vector<std::string> header(84, "0");
  for (const auto& [index, value] : headerLines) header[static_cast<size_t>(index)] = value;
  std::string body;
  for (const std::string& line : header) body += line + "\r\n";
  for (const std::string& line : fileLines) body += line + "\r\n";
  body += archive;
  // The length in the trailer includes the trailer's own 4 bytes. With no changed lines, no files
  // and no archive the body is 84 * 3 = 252 bytes, so the length is 256.
  const uint32_t length = static_cast<uint32_t>(body.size() + 4);
  std::string trailer;
  // Lowest byte first: a length of 256 gives the bytes 00 01 00 00.
  for (int i = 0; i < 4; ++i) trailer.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
  return "MZraw" + body + trailer;
}

// The reader takes the digits at the start of a line and ignores the rest: "2 files" counts as 2
// and "3 bytes" as a size of 3. A count of -1 must be treated as no entries.
TEST(WriterInspect, CountsWithTrailingTextReadAsTheirDigits) {
  ScratchFolder folder;
  const std::string program = folder.Write(
      "raw.exe", RawProgram({{57, "2 files"}, {50, "0 none"}, {54, "-1"}, {65, "0"}},
                            {"a.txt", "3 bytes", "32", "", "", "b.txt", "2", "32", "", ""}, "abcde"));
  std::string report, error;
  EXPECT_TRUE(packwriter::InspectProgram(program, &report, &error)) << error;
  EXPECT_NE(report.find("file entries: 2"), std::string::npos) << report;
  EXPECT_NE(report.find("registry entries: 0"), std::string::npos);
  EXPECT_NE(report.find("shortcut entries: 0"), std::string::npos);
  report.clear();
  ASSERT_TRUE(packwriter::ExtractProgram(program, folder / "out", &report, &error)) << error;
  // The sizes 3 and 2 divide the five archive bytes: "abc" for the first file and "de" for the
  // second.
  EXPECT_EQ(ReadFile(folder / "out/a.txt"), "abc");
  EXPECT_EQ(ReadFile(folder / "out/b.txt"), "de");
}

// A program with one defect and the words that the error must contain.
struct DamageCase {
  const char* description;
  // A string object rather than a pointer, as these programs contain NUL bytes.
  std::string program;
  const char* message;
  bool filesStillExtract = false;  // the archive itself is sound
};

// Inspect must fail with a message that names the trouble, whichever part is damaged: trailer,
// packed data, stored data or an image block.
TEST(WriterInspect, ProgramsThatDoNotReadFail) {
  std::string packed;
  {
    ScratchFolder folder;
    // The bytes are held in memory from here on, so the folder need not outlive this block.
    packed = ReadFile(WritePlan(folder, {{"a.bin", Payload(5000)}}, 9));
  }
  std::string flipped = packed;
  // The last 4 bytes are the trailer, so this position lies in front of it. The mask is not zero,
  // so the byte is certain to change.
  flipped[flipped.size() - 30] ^= 0x55;  // inside the deflate data or its check value
  // A trailer of 0 is impossible because the length counts its own 4 bytes; ff ff ff 0f is
  // 268435455, far more than the file has. The last literal is split so that \x80 does not swallow
  // "abcd", and its length is given because it holds NUL bytes: read lowest byte first, the block
  // claims 0x80000001 bytes.
  const DamageCase cases[] = {
      {"no package: trailer 0", "MZ" + std::string(60, 'x') + std::string(4, '\0'), "below 4"},
      {"trailer beyond the file", "MZ\xff\xff\xff\x0f", "cut short"},
      {"packed archive damaged", flipped, "damaged"},
      {"stored archive shorter than its files",
       RawProgram({{57, "1"}, {65, "0"}}, {"a.txt", "10", "32", "", ""}, "short"), "less than the 10 bytes"},
      {"image block beyond the package", RawProgram({{70, "999"}}, {}, ""), "top image block runs past"},
      {"image block with the top bit set in its length",
       RawProgram({{70, "8"}}, {}, std::string("\x01\0\0\x80" "abcd", 8)), "impossible length", true},
  };
  for (const DamageCase& row : cases) {
    SCOPED_TRACE(row.description);
    ScratchFolder folder;
    const std::string path = folder.Write("bad.exe", row.program);
    std::string report, error;
    EXPECT_FALSE(packwriter::InspectProgram(path, &report, &error));
    EXPECT_NE(error.find(row.message), std::string::npos) << error;
    // Extraction fails in the same cases except the last: a bad image block does not stop it, as
    // it needs the archive alone. That package lists no files, so success means there was nothing
    // to write.
    EXPECT_EQ(packwriter::ExtractProgram(path, folder / "out", &report, &error), row.filesStillExtract);
  }
}

// A PE32 image header whose security directory (data directory 4) can be
// pointed at a certificate table, as code signing does.
std::string FakePeStub() {
  // 512 zero bytes, of which just the fields needed to find the security directory are filled in.
  // It is not a program that could run.
  std::string stub(0x200, '\0');
  stub[0] = 'M';
  stub[1] = 'Z';
  // The field at 0x3C gives the offset of the PE header, here 0x80.
  stub[0x3C] = '\x80';
  // The length of 4 is stated because the signature ends in two NUL bytes, which a plain literal
  // would lose.
  stub.replace(0x80, 4, std::string("PE\0\0", 4));
  // The optional header follows the 4 bytes of the signature and the 20 of the file header.
  const size_t optional = 0x80 + 24;
  // The two bytes form 0x010B, the mark of PE32. The reader needs it to place the directories,
  // which start 96 bytes into a PE32 optional header and later in a PE32+ one.
  stub[optional] = '\x0b';
  stub[optional + 1] = '\x01';
  // Directory 4 exists only if the header announces at least 5 entries.
  stub[optional + 92] = 16;  // NumberOfRvaAndSizes
  return stub;
}

// Signing appends data behind the trailer, so the end of the file is no longer the end of the
// package. The reader has to find the trailer in front of the certificate table, and everything
// read from there must match the unsigned program.
TEST(WriterInspect, SignedProgramReadsLikeTheUnsignedOne) {
  ScratchFolder folder;
  const std::string unsignedPath =
      WritePlan(folder, {{"a.txt", "alpha"}, {"Папка\\b.txt", "beta"}}, 9, FakePeStub());
  std::string program = ReadFile(unsignedPath);
  // The certificate table has to start at a multiple of 8. Because the writer ends the program on
  // one, the table can be appended directly, without filler between it and the trailer.
  ASSERT_EQ(program.size() % 8, 0u);
  const ReadBack before = ReadProgram(unsignedPath);
  ASSERT_TRUE(before.ok) << before.error;

  // Sign: append a certificate table and point the security directory at it.
  static const char kTable[] = "\x18\0\0\0\0\x02\x02\0certificate-bytes";
  // The size comes from sizeof, less the closing NUL: the table contains NUL bytes, and its length
  // taken as a C string would end at the first of them.
  const std::string table(kTable, sizeof kTable - 1);
  const uint32_t offset = static_cast<uint32_t>(program.size());
  // The directories start 96 bytes into the optional header and take 8 bytes each, so entry 4 is
  // at 128 + 24 + 96 + 32 = 280.
  const size_t directory = 0x80 + 24 + 96 + 4 * 8;
  for (int i = 0; i < 4; ++i) {
    // The entry holds two 32-bit numbers, lowest byte first: where the table starts and how long
    // it is. For this directory the start is an offset in the file, unlike the others, which give
    // addresses in memory.
    program[directory + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
    program[directory + 4 + i] = static_cast<char>((table.size() >> (8 * i)) & 0xFF);
  }
  // Appended last: the start written above is the size the program had before this line.
  program += table;
  const std::string signedPath = folder.Write("signed.exe", program);

  const ReadBack after = ReadProgram(signedPath);
  ASSERT_TRUE(after.ok) << after.error;
  // Size and content of the package must be unchanged; counting the table as part of it would
  // alter both.
  EXPECT_EQ(after.location.bodySize, before.location.bodySize);
  EXPECT_EQ(after.body, before.body);
  EXPECT_EQ(Lines(after.pkg.header), Lines(before.pkg.header));
  EXPECT_EQ(Lines(after.pkg.fileList), Lines(before.pkg.fileList));
  std::string report, error;
  EXPECT_TRUE(packwriter::InspectProgram(signedPath, &report, &error)) << error;
  EXPECT_NE(report.find("certificate table of " + std::to_string(table.size()) + " bytes"), std::string::npos);
  ASSERT_TRUE(packwriter::ExtractProgram(signedPath, folder / "out", &report, &error)) << error;
  EXPECT_EQ(ReadFile(folder / "out/Папка/b.txt"), "beta");
}

// The sample package stays buildable, clean of warnings, and installs the
// files of its folder.
TEST(WriterSample, BuildsWithoutWarningsAndExtractsItsFolder) {
  // Uses the sample folder of the source tree, so a change to the sample's files or settings can
  // fail this test and require new numbers below.
  ScratchFolder folder;
  const std::string stub = folder.Write("stub.bin", BarePeProgram());
  std::vector<std::string> messages;
  packwriter::WriteResult result;
  // The sample has no Uninstall.exe of its own: setup-pack adds its own.
  packwriter::WriteOptions options;
  // The sample registers an uninstaller, so leaving this out would bring the warning that the
  // check for no messages forbids. It has to be a real PE image, since the writer puts the
  // sample's icon into it.
  options.uninstaller = folder.Write("Uninstall.exe", BarePeProgram());
  ASSERT_TRUE(packwriter::BuildProgram(std::string(SAMPLE_FOLDER) + "/setup.ini", stub, folder / "sample.exe",
                                       options, &messages, &result, nullptr))
      << Joined(messages);
  EXPECT_TRUE(messages.empty()) << Joined(messages);
  const ReadBack back = ReadProgram(folder / "sample.exe");
  ASSERT_TRUE(back.ok) << back.error;
  // Line 50: its 2 registry entries and the 10 values of the uninstall entry.
  const struct {
    int line;
    const char* value;
  } expected[] = {{1, "1"}, {6, "1"}, {7, "1"}, {28, "Демо-программа"}, {30, "1"}, {46, "1"}, {49, "1"},
                  {50, "12"}, {51, "1"}, {53, "1"}, {54, "2"}, {56, "1"}, {57, "5"}};
  for (const auto& row : expected) EXPECT_EQ(back.pkg.Line(row.line), row.value) << "line " << row.line;
  // The sample has both images, so neither block length may be 0.
  EXPECT_NE(back.pkg.Line(70), "0");
  EXPECT_NE(back.pkg.Line(76), "0");
  std::string report, error;
  ASSERT_TRUE(packwriter::ExtractProgram(folder / "sample.exe", folder / "out", &report, &error)) << error;
  // Counted because the loop alone would pass on an empty folder; the check for 4 files behind it
  // makes sure that something was compared.
  size_t compared = 0;
  const std::filesystem::path source = std::string(SAMPLE_FOLDER) + "/files";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(source)) {
    if (!entry.is_regular_file()) continue;
    // The path below the sample's folder is also the path below the output folder, so sub-folders
    // are checked along with the contents.
    const std::string relative = entry.path().lexically_relative(source).string();
    EXPECT_EQ(ReadFile(folder / "out/" + relative), ReadFile(entry.path().string())) << relative;
    ++compared;
  }
  EXPECT_EQ(compared, 4u);
  // The added uninstaller carries the sample's icon, every image of it.
  std::vector<packwriter::pe::Resource> resources;
  // Read from the extracted file, not from the source: the icon is put in while the package is
  // built, and the source program is left as it was.
  ASSERT_TRUE(packwriter::pe::ReadResources(ReadFile(folder / "out/Uninstall.exe"), &resources, &error)) << error;
  std::vector<packwriter::pe::IconImage> icon;
  ASSERT_TRUE(packwriter::pe::FirstIcon(resources, &icon));
  EXPECT_EQ(icon.size(), 4u);
}

// The setup program's own extraction, over the host file system, takes a
// written package apart into the temporary files it installs from.
TEST(WriterRoundTrip, SetupExtractionUnpacksWhatTheWriterPacked) {
  // The strings go into the manifest as they are; "lzma" without a number leaves the preset to the
  // writer.
  for (const char* compression : {"0", "9", "lzma", "lzma:1"}) {
    SCOPED_TRACE(compression);
    ScratchFolder folder;
    folder.Write("licence.txt", kLicense);
    folder.Write("top.bmp", MakeBmp(32, 32));
    folder.Write("left.bmp", MakeBmp(122, 262));
    const std::string big = Payload(300 * 1024);
    folder.Write("files/a.bin", big);
    folder.Write("files/Папка/b.txt", "бэ");
    const std::string manifestPath = folder.Write(
        "manifest.ini", "[Setup]\nProgramName = Тест\nLicense = licence.txt\nTopImage = top.bmp\n"
                        "LeftImage = left.bmp\nCompression = " + std::string(compression) +
                            "\n[Files]\nSource = files\n");
    // A stub with PE headers, since the setup program examines its own file to find the package in
    // it.
    const std::string stub = folder.Write("stub.bin", FakePeStub());
    // The host file system shows root/C as drive C:, so this is C:\Temp for the code under test.
    // It must exist before the extraction.
    std::filesystem::create_directories(folder / "root/C/Temp");
    std::vector<std::string> messages;
    packwriter::WriteResult result;
    ASSERT_TRUE(packwriter::BuildProgram(manifestPath, stub, folder / "root/C/setup.exe", {}, &messages,
                                         &result, nullptr))
        << Joined(messages);

    platform::HostFileSystem fs(folder / "root");
    package::Package pkg;
    // Names are appended to this text, so it has to end with a backslash.
    pkg.tempDir = "C:\\Temp\\";
    std::string error;
    ASSERT_TRUE(package::ExtractPackage(fs, "C:\\setup.exe", {}, &pkg, &error)) << error;
    EXPECT_EQ(pkg.plainLicenseText, kLicenseStored);
    EXPECT_EQ(ReadFile(folder / "root/C/Temp/TOLQ/topimg.bmp"), MakeBmp(32, 32));
    EXPECT_EQ(ReadFile(folder / "root/C/Temp/TOLQ/leftimg.bmp"), MakeBmp(122, 262));
    // A packed archive is unpacked into a file of its own. A stored one is not copied again: it
    // stays inside the package's temporary file, and dataOffset says where it begins.
    const std::string archive = std::string(compression) != "0"
                                    ? ReadFile(folder / "root/C/Temp/TOLQ/NewUnDat.tmp")
                                    : ReadFile(folder / "root/C/Temp/TOLQ/Tmp_Data.tmp").substr(
                                          static_cast<size_t>(pkg.dataOffset));
    EXPECT_EQ(archive, big + "бэ");
  }
}

// A source file whose size differs from the one in the plan, as when it changes between loading
// the manifest and writing.
struct ChangedFileCase {
  const char* description;
  int compression;
  uint64_t plannedSize;  // the file holds 5 bytes
};

// Five bytes against a planned 4, 6 or 0. A planned size of 0 has its own rows, because a writer
// that skips empty files without opening them would miss the growth.
const ChangedFileCase kChangedFiles[] = {
    {"stored, file grew", 0, 4},
    {"stored, file shrank", 0, 6},
    {"packed, file grew", 6, 4},
    {"packed, file shrank", 6, 6},
    {"stored, file planned empty grew", 0, 0},
    {"packed, file planned empty grew", 6, 0},
};

// The file list promises sizes, and the files are cut from the archive by them, so one wrong size
// would shift all files behind it. The write must fail instead, leaving no output.
TEST(WriterErrors, SourceThatChangedItsSizeFailsTheWrite) {
  for (const ChangedFileCase& row : kChangedFiles) {
    SCOPED_TRACE(row.description);
    ScratchFolder folder;
    packwriter::PackagePlan plan;
    plan.compression = row.compression;
    plan.archive.push_back({folder.Write("a.txt", "fives"), row.plannedSize});
    // A plan made by hand, with the size line empty; the size under test is the one in the archive
    // entry.
    plan.fileLines = {"a.txt", "", "32", "", "0"};
    const std::string stub = folder.Write("stub.bin", "MZ");
    std::string error;
    EXPECT_FALSE(packwriter::WritePackage(plan, stub, folder / "out.exe", {}, nullptr, &error));
    EXPECT_NE(error.find("changed its size"), std::string::npos) << error;
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"a.txt", "stub.bin"}));
  }
}

}  // namespace

namespace {

// A packed archive is deflated straight into the program: its stream carries
// the padding to a multiple of 8, and line 0 stays unpadded; a stored one
// pads line 0.
TEST(WriterLength, PackedStreamOrStoredLineZeroMakesAMultipleOfEight) {
  // Each packing meets stubs of 1 to 8 bytes, so each remainder of 8 occurs and the padding has to
  // take different lengths.
  for (const Packing& packing : kPackings) {
    for (size_t stubSize = 1; stubSize <= 8; ++stubSize) {
      SCOPED_TRACE(std::string(packing.description) + ", stub " + std::to_string(stubSize));
      ScratchFolder folder;
      // The content grows by 3 bytes with each stub, from 1003 to 1024, so its length varies along
      // with the stub's.
      const std::string content = Payload(1000 + 3 * stubSize);
      const std::string program =
          WritePlan(folder, {{"a.bin", content}}, packing.compression, FakeStub(stubSize), packing.lzma);
      const ReadBack back = ReadProgram(program);
      ASSERT_TRUE(back.ok) << back.error;
      EXPECT_EQ(back.program.size() % 8, 0u);
      // The lzma flag is tested along with the level, because lzma:0 has level 0 and is packed all
      // the same.
      if (packing.lzma || packing.compression > 0) {
        EXPECT_EQ(back.pkg.Line(0), "setup-pack 1.0");
        // For zlib the line gives the level, for LZMA it is 1 whatever the preset. The next line
        // tells the two methods apart.
        EXPECT_EQ(back.pkg.Line(package::kArchivePacking), packing.lzma ? "1" : std::to_string(packing.compression));
        EXPECT_EQ(back.pkg.Line(package::kArchiveMethod), packing.lzma ? "1" : "0");
        bool complete = false;
        // Padding inside the stream must not appear in the output: the result has to equal the
        // content, and the stream has to be complete.
        EXPECT_EQ(Unpack(back.archive, &complete,
                         packing.lzma ? package::ArchiveMethod::kLzma : package::ArchiveMethod::kZlib),
                  content);
        EXPECT_TRUE(complete);
      } else {
        // A stored archive has no room for padding, as extra bytes would follow the last file; it
        // must be exactly the content.
        EXPECT_EQ(back.archive, content);
      }
    }
  }
}

// Several files across the 1 MiB deflate blocks, on 1 to 3 threads: the
// same program every time, whose archive inflates to the files, and
// progress that rises to its total.
TEST(WriterThreads, SameProgramForAnyThreadCount) {
  // Both methods cut the data into blocks that threads can pack independently, so both must put
  // the results back in order.
  for (const bool lzma : {false, true}) {
  SCOPED_TRACE(lzma ? "lzma:0, blocks of 1 MiB" : "zlib 1");
  ScratchFolder folder;
  // 1572871 bytes, so the first file ends inside the second block and the other begins there.
  // Together they make 2621447 bytes, which is three blocks, the last about half full: enough work
  // for three threads.
  const std::string first = Payload(1536 * 1024 + 7);
  const std::string second = Payload(1024 * 1024);
  const std::string stub = folder.Write("stub.bin", FakeStub(41));
  packwriter::PackagePlan plan;
  for (std::string& line : plan.header) line = "0";
  // Preset 0 for LZMA and level 1 for zlib, the fast end of both.
  plan.compression = lzma ? 0 : 1;
  plan.lzma = lzma;
  int index = 0;
  for (const std::string* content : {&first, &second}) {
    plan.archive.push_back({folder.Write("source/" + std::to_string(index++), *content), content->size()});
    // Both entries may share the name "f", since this test reads the archive and does not extract
    // files.
    for (const char* line : {"f", "", "32", "", "0"}) plan.fileLines.push_back(line);
  }
  std::string expected;
  // The run with one thread provides the program that the other two must equal.
  for (unsigned threads : {1u, 2u, 3u}) {
    SCOPED_TRACE(threads);
    std::vector<packwriter::WriteProgress> reports;
    packwriter::WriteOptions options;
    options.threads = threads;
    options.progress = [&](const packwriter::WriteProgress& progress) { reports.push_back(progress); };
    std::string error;
    const std::string out = folder / ("program" + std::to_string(threads) + ".exe");
    ASSERT_TRUE(packwriter::WritePackage(plan, stub, out, options, nullptr, &error)) << error;
    const std::string program = ReadFile(out);
    // Unpacked once, in the first run: the later programs are compared with this one byte for
    // byte, so the result holds for them too.
    if (expected.empty()) {
      expected = program;
      const ReadBack back = ReadProgram(out);
      ASSERT_TRUE(back.ok) << back.error;
      bool complete = false;
      // Compared inside EXPECT_TRUE so that a failure does not print megabytes of payload, as
      // EXPECT_EQ would.
      EXPECT_TRUE(Unpack(back.archive, &complete,
                         lzma ? package::ArchiveMethod::kLzma : package::ArchiveMethod::kZlib) == first + second);
      EXPECT_TRUE(complete);
    }
    EXPECT_TRUE(program == expected);
    // Fatal, because the next lines call back(), which is undefined on an empty list.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().done, reports.back().total);
    // The total exceeds the size of the source files, so progress covers more than reading them
    // and must not be taken for a count of input bytes.
    EXPECT_GT(reports.back().total, first.size() + second.size());
    // Equal neighbours are allowed; a step back would make the display jump.
    for (size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i].done, reports[i - 1].done);
  }
  }
}

struct ProgressTextCase {
  const char* description;
  // In bytes; the text shows them in units of 1000000, not of 1 MiB.
  uint64_t done, total;
  // The time since the start, from which the text derives the rate and the time left.
  double seconds;
  const char* text;
};

// A quarter: 50 MB in 2 s is 25 MB/s, and the other 150 MB take 6 s. Over an hour: 4999 MB at 1
// MB/s are 4999 s, or 1 h 23 min 19 s. With nothing done there is no rate, and so no estimate that
// would divide by it. A total of 0 counts as finished, which avoids dividing by it as well. A
// finished write drops rate and time.
const ProgressTextCase kProgressTexts[] = {
    {"nothing to write", 0, 0, 0.0, "writing 100.0%  0.0 / 0.0 MB"},
    {"no rate yet", 0, 300000000, 0.2, "writing   0.0%  0.0 / 300.0 MB"},
    {"a quarter after 2 s", 50000000, 200000000, 2.0, "writing  25.0%  50.0 / 200.0 MB  25.0 MB/s  0:06 left"},
    {"over an hour left", 1000000, 5000000000, 1.0, "writing   0.0%  1.0 / 5000.0 MB  1.0 MB/s  1:23:19 left"},
    {"done: no time left shown", 7000000, 7000000, 1.5, "writing 100.0%  7.0 / 7.0 MB"},
};

TEST(WriterProgress, LineGivesShareRateAndTimeLeft) {
  for (const ProgressTextCase& row : kProgressTexts) {
    SCOPED_TRACE(row.description);
    // The time is passed in rather than measured, so the text can be tested exactly.
    EXPECT_EQ(packwriter::ProgressText({"writing", row.done, row.total}, row.seconds), row.text);
  }
}

}  // namespace
