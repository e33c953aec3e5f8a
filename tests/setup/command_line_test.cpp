// The command line: a table of lines as Windows hands them over, with what
// each one asks for, and the first word of each bad one.
#include <gtest/gtest.h>

#include <string>

#include "Setup/CommandLine.h"

namespace {

using engine::UiMode;

// One command line with the full set of options it must leave behind. The rows fill the fields by
// position, so a new field has to go at the end or into every row. Rows with a bad word state the
// options too, because parsing goes on after the first error.
struct LineCase {
  const char* description;
  const char* line;
  bool understood;
  const char* bad;  // the word named when not understood
  UiMode mode;
  const char* folder;
  const char* group;
  bool log;
  const char* logFile;
  bool suppress, noIcons, noRestart, help;
};

// GoogleTest finds this overload by argument lookup and uses it to name the case in its output;
// without it the struct would be printed as raw bytes.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.description; }

constexpr UiMode kWizard = UiMode::kInteractive;
constexpr UiMode kSilent = UiMode::kSilent;
constexpr UiMode kVerySilent = UiMode::kVerySilent;

// The first rows are understood, the later ones mostly name a bad word. A bad word does not stop
// the parsing: in "/VERYSILENT /FOO /LOG" the result is false with "/FOO" named, yet the mode and
// the log are still set. The word is reported as typed, quotes included, and a quote that never
// closes swallows the rest of the line, so a /NOICONS after it is not seen. Folders must be
// absolute, which a drive without a backslash, as in D:Tool, is not.
const LineCase kLineCases[] = {
    // description, line, understood, bad, mode, folder, group, log, logFile, suppress, noIcons, noRestart, help
    {"no options: the wizard", "setup.exe", true, "", kWizard, "", "", false, "", false, false, false, false},
    {"quoted program name with blanks, then blanks only", "\"C:\\My Files\\setup.exe\"   \t ", true, "", kWizard,
     "", "", false, "", false, false, false, false},
    {"every flag, any letter case", "setup.exe /silent /SuppressMsgBoxes /NOICONS /noRestart", true, "", kSilent,
     "", "", false, "", true, true, true, false},
    {"/VERYSILENT outweighs /SILENT after it", "setup.exe /VERYSILENT /SILENT", true, "", kVerySilent, "", "",
     false, "", false, false, false, false},
    {"/VERYSILENT outweighs /SILENT before it", "setup.exe /SILENT /verysilent", true, "", kVerySilent, "", "",
     false, "", false, false, false, false},
    {"folder in quotes with blanks and Cyrillic", "setup.exe /DIR=\"C:\\Тихая установка\\Инструмент\" /VERYSILENT",
     true, "", kVerySilent, "C:\\Тихая установка\\Инструмент", "", false, "", false, false, false, false},
    {"folder without quotes; a backslash before the closing quote is a plain character",
     "\"setup.exe\" /dir=C:\\Tool /GROUP=\"Мои программы\\\"", true, "", kWizard, "C:\\Tool",
     "Мои программы\\", false, "", false, false, false, false},
    {"a folder macro and an equals sign in the value", "setup.exe /DIR=%PROGFS%\\a=b", true, "", kWizard,
     "%PROGFS%\\a=b", "", false, "", false, false, false, false},
    {"the whole option in quotes, as programs quote each argument", "setup.exe \"/DIR=C:\\My App\" \"/SILENT\"",
     true, "", kSilent, "C:\\My App", "", false, "", false, false, false, false},
    {"repeated value: the last one counts", "setup.exe /DIR=C:\\a /DIR=\"C:\\b\" /GROUP=x /GROUP=y", true, "",
     kWizard, "C:\\b", "y", false, "", false, false, false, false},
    {"/LOG alone: the default file", "setup.exe /LOG", true, "", kWizard, "", "", true, "", false, false, false,
     false},
    {"/LOG with a file", "setup.exe /log=\"C:\\Журнал установки.txt\"", true, "", kWizard, "", "", true,
     "C:\\Журнал установки.txt", false, false, false, false},
    {"/? and tabs between options", "setup.exe\t/?", true, "", kWizard, "", "", false, "", false, false, false,
     true},
    {"/HELP", "setup.exe /Help", true, "", kWizard, "", "", false, "", false, false, false, true},

    {"unknown option; the ones around it still count", "setup.exe /VERYSILENT /FOO /LOG", false, "/FOO",
     kVerySilent, "", "", true, "", false, false, false, false},
    {"a word that is no option", "setup.exe install", false, "install", kWizard, "", "", false, "", false, false,
     false, false},
    {"Inno's dash spelling is not ours", "setup.exe -SILENT", false, "-SILENT", kWizard, "", "", false, "", false,
     false, false, false},
    {"/DIR= with no value", "setup.exe /DIR= /SILENT", false, "/DIR=", kSilent, "", "", false, "", false, false,
     false, false},
    {"/DIR=\"\" empty in quotes", "setup.exe /DIR=\"\"", false, "/DIR=\"\"", kWizard, "", "", false, "", false,
     false, false, false},
    {"/DIR without a value", "setup.exe /DIR", false, "/DIR", kWizard, "", "", false, "", false, false, false,
     false},
    {"/LOG= with no value", "setup.exe /LOG=", false, "/LOG=", kWizard, "", "", false, "", false, false, false,
     false},
    {"a flag with a value", "setup.exe /SILENT=1", false, "/SILENT=1", kWizard, "", "", false, "", false, false,
     false, false},
    {"trailing garbage after the closing quote", "setup.exe /DIR=\"C:\\a\"b /NOICONS", false, "/DIR=\"C:\\a\"b",
     kWizard, "", "", false, "", false, true, false, false},
    {"a quote inside a value without quotes", "setup.exe /DIR=C:\\a\"b", false, "/DIR=C:\\a\"b", kWizard, "", "",
     false, "", false, false, false, false},
    {"a quote that never closes runs to the end", "setup.exe /SILENT /DIR=\"C:\\a b /NOICONS", false,
     "/DIR=\"C:\\a b /NOICONS", kSilent, "", "", false, "", false, false, false, false},
    {"a quoted option that never closes", "setup.exe \"/DIR=C:\\a", false, "\"/DIR=C:\\a", kWizard, "", "", false,
     "", false, false, false, false},
    {"an option name glued to a quote", "setup.exe /SILENT\"", false, "/SILENT\"", kWizard, "", "", false, "",
     false, false, false, false},
    {"a longer name that starts like a known one", "setup.exe /SILENTLY", false, "/SILENTLY", kWizard, "", "",
     false, "", false, false, false, false},
    {"a network folder", "setup.exe /DIR=\\\\server\\apps\\Tool", true, "", kWizard, "\\\\server\\apps\\Tool", "",
     false, "", false, false, false, false},
    {"a relative folder would land where the caller stands", "setup.exe /DIR=Tool", false, "/DIR=Tool", kWizard,
     "", "", false, "", false, false, false, false},
    {"a drive without its root is relative too", "setup.exe /DIR=D:Tool", false, "/DIR=D:Tool", kWizard, "", "",
     false, "", false, false, false, false},
    {"the first of two bad words is named", "setup.exe /A /B", false, "/A", kWizard, "", "", false, "", false,
     false, false, false},
};

// Adds nothing to the base class; it exists to give the parameterised cases their own suite name.
class CommandLineTest : public ::testing::TestWithParam<LineCase> {};

// Runs one row through the parser with freshly built options, so each field the line does not
// mention is also checked to have kept its default. All fields are compared even when the parse
// fails, which is what pins down the rule that good options around a bad one still count.
TEST_P(CommandLineTest, ReadsTheOptions) {
  const LineCase& c = GetParam();
  engine::Options options;
  // A marker instead of an empty string, so the test can tell that the parser leaves this argument
  // alone when the whole line is understood.
  std::string bad = "untouched";
  EXPECT_EQ(setup::ParseCommandLine(c.line, &options, &bad), c.understood);
  // For a good line the marker must survive; for a bad one the first offending word must have
  // replaced it, as with "/A /B", which names "/A".
  EXPECT_EQ(bad, c.understood ? "untouched" : c.bad);
  EXPECT_EQ(options.mode, c.mode);
  EXPECT_EQ(options.folder, c.folder);
  EXPECT_EQ(options.group, c.group);
  EXPECT_EQ(options.log, c.log);
  EXPECT_EQ(options.logFile, c.logFile);
  EXPECT_EQ(options.suppressMessageBoxes, c.suppress);
  EXPECT_EQ(options.noIcons, c.noIcons);
  EXPECT_EQ(options.noRestart, c.noRestart);
  EXPECT_EQ(options.help, c.help);
}

// Makes one test per row; a row added to the table needs no further registration.
INSTANTIATE_TEST_SUITE_P(Table, CommandLineTest, ::testing::ValuesIn(kLineCases));

// The list is kept by hand apart from the parser, so a new option has to be added to both and to
// the names here. The slash matters in the search: "/SILENT" is not found inside "/VERYSILENT", so
// each of the two needs its own entry in the list.
TEST(CommandLine, OptionListNamesEveryOption) {
  const std::string list = setup::kOptionList;
  for (const char* name : {"/SILENT", "/VERYSILENT", "/SUPPRESSMSGBOXES", "/DIR=", "/GROUP=", "/NOICONS", "/LOG",
                           "/NORESTART", "/?", "/HELP"}) {
    // The search is case-sensitive although the parser is not, so the list has to show the names
    // in capitals.
    EXPECT_NE(list.find(name), std::string::npos) << name;
  }
}

}  // namespace
