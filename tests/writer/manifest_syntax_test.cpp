// The manifest's INI syntax: how lines split into sections, keys and values,
// what is a comment, and which lines are errors.
#include <gtest/gtest.h>

#include <string>

#include "extraction/package/PackageFormat.h"
#include "platform/Text.h"
#include "tests/writer/WriterTestSupport.h"
#include "tools/Manifest.h"

namespace {

using writer_test::ScratchFolder;

// One manifest and the outcome it must have. A null caption picks the failure branch, and message
// must then be set because it is appended to the manifest's path. An empty caption is not null: it
// means the manifest loads and the value is empty.
struct SyntaxCase {
  const char* description;
  std::string text;
  const char* caption;  // header line 26 (WizardCaption) as UTF-8; null: the manifest fails
  const char* message;      // expected after the manifest's path, when it fails
};

// An expected message starts with the line number, counted from 1 with section headers included:
// "just words" follows "[Setup]" and "ProgramName = P", so its error reads ":3:" right after the
// path.
const SyntaxCase kCases[] = {
    {"a colon separates like '='", "[Setup]\nProgramName = P\nWizardCaption: Tool\n", "Tool", nullptr},
    {"the first '=' separates", "[Setup]\nProgramName = P\nWizardCaption = a=b:c\n", "a=b:c", nullptr},
    {"the first ':' separates", "[Setup]\nProgramName = P\nWizardCaption: a=b\n", "a=b", nullptr},
    {"';' inside a value is part of it", "[Setup]\nProgramName = P\nWizardCaption = Tool ; not a comment\n",
     "Tool ; not a comment", nullptr},
    {"comments start with ';' or '#' after blanks",
     "  ; one\n[Setup]\n\t# two\nProgramName = P\nWizardCaption = Tool\n;x = y\n", "Tool", nullptr},
    {"a byte-order mark before the first line", "\xEF\xBB\xBF[Setup]\nProgramName = P\nWizardCaption = Tool\n", "Tool",
     nullptr},
    {"blanks around key and value", "[Setup]\nProgramName = P\n\t WizardCaption \t=\t Tool \v\f\n", "Tool", nullptr},
    {"CR LF line ends", "[Setup]\r\nProgramName = P\r\nWizardCaption = Tool\r\n", "Tool", nullptr},
    {"a last line without its end", "[Setup]\nProgramName = P\nWizardCaption = Tool", "Tool", nullptr},
    {"an empty value", "[Setup]\nProgramName = P\nWizardCaption =\n", "", nullptr},
    {"a no-break space is no blank", "[Setup]\nProgramName = P\nWizardCaption = \xC2\xA0Tool\n", "\xC2\xA0Tool",
     nullptr},
    {"a line without '=' or ':'", "[Setup]\nProgramName = P\njust words\n", nullptr,
     ":3: expected \"key = value\" or \"[Section]\""},
    {"a section without ']'", "[Setup]\nProgramName = P\n[File\n", nullptr,
     ":3: expected \"key = value\" or \"[Section]\""},
    {"a key before the first section", "ProgramName = P\n[Setup]\n", nullptr,
     ":1: \"ProgramName\" stands before the first [section]"},
};

TEST(ManifestSyntax, LinesSplitIntoSectionsKeysAndValues) {
  for (const SyntaxCase& row : kCases) {
    SCOPED_TRACE(row.description);
    // Declared inside the loop, so each row writes its manifest.ini into a folder of its own.
    ScratchFolder folder;
    const std::string manifest = folder.Write("manifest.ini", row.text);
    const packwriter::ManifestResult result = packwriter::LoadManifest(manifest);
    std::string messages;
    for (const std::string& error : result.errors) messages += error + "\n";
    if (!row.caption) {
      // A substring search over all errors joined: the row's message may stand anywhere among
      // them, and further errors do not fail the row.
      EXPECT_NE(messages.find(manifest + row.message), std::string::npos) << messages;
      continue;
    }
    // The plan is read only after a load without errors. A failure here ends the whole test, so
    // the rows after it do not run.
    ASSERT_TRUE(result.errors.empty()) << messages;
    // The header keeps the caption in code page 1251, so it is decoded to UTF-8 before comparing.
    // The no-break space is C2 A0 in the manifest, the single byte A0 in the header and C2 A0
    // again here.
    EXPECT_EQ(text::DecodeCp1251(result.plan.header[package::kWizardCaption]), row.caption);
  }
}

TEST(ManifestSyntax, OnlyTheFirstLineOfBadSyntaxIsNamed) {
  ScratchFolder folder;
  const std::string manifest =
      folder.Write("manifest.ini", "[Setup]\nProgramName = Tool\nfirst bad\n[Setup\nsecond bad\n");
  const packwriter::ManifestResult result = packwriter::LoadManifest(manifest);
  std::string messages;
  for (const std::string& error : result.errors) messages += error + "\n";
  EXPECT_NE(messages.find(manifest + ":3: expected"), std::string::npos) << messages;
  EXPECT_EQ(messages.find(":4: expected"), std::string::npos) << messages;
  EXPECT_EQ(messages.find(":5: expected"), std::string::npos) << messages;
}

TEST(ManifestSyntax, AnIndentedLineSetsItsOwnKey) {
  ScratchFolder folder;
  const std::string manifest =
      folder.Write("manifest.ini", "[Setup]\nProgramName = Tool\n  CompanyName = Firm\nRegisterUninstall = no\n");
  const packwriter::ManifestResult result = packwriter::LoadManifest(manifest);
  ASSERT_TRUE(result.errors.empty());
  EXPECT_EQ(result.plan.header[package::kCompanyName], "Firm");
  // Some INI dialects read an indented line as more of the value above it. Here ProgramName must
  // stay "Tool" and gain nothing from the CompanyName line.
  EXPECT_EQ(result.plan.header[package::kProgramName], "Tool");
}

}  // namespace
