// Signing at build time: the author's command line split into arguments
// without a shell, {in} and {out} put in after the split, a failing command
// failing the build with its output, and the added uninstaller signed before
// it goes into the package. The real signature (osslsigncode) is checked by
// tests/writer/signing_check.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/writer/WriterTestSupport.h"
#include "tools/Manifest.h"
#include "tools/PackageView.h"
#include "tools/Signing.h"

namespace {

using namespace writer_test;

// Quotes group and then vanish, even inside a word: -pass=''secret'' becomes -pass=secret, while
// "" standing alone gives an empty argument. Characters such as $( ; and | are ordinary text. An
// unclosed quote, a command without {in} and a blank command are refused.
TEST(Signing, CommandLinesSplitLikeAShellWithoutOne) {
  const struct {
    const char* command;
    std::vector<std::string> arguments;  // empty: refused
  } cases[] = {
      {"osslsigncode sign -in {in} -out {out}", {"osslsigncode", "sign", "-in", "{in}", "-out", "{out}"}},
      {"  tool\t{in}  ", {"tool", "{in}"}},
      {"\"C:\\Program Files\\kit\\signtool.exe\" sign /f \"my key.pfx\" /p 'pa ss\"word' {in}",
       {"C:\\Program Files\\kit\\signtool.exe", "sign", "/f", "my key.pfx", "/p", "pa ss\"word", "{in}"}},
      {"tool -pass=''secret'' --file={in}.tmp", {"tool", "-pass=secret", "--file={in}.tmp"}},
      {"tool \"\" {in}", {"tool", "", "{in}"}},
      {"tool $(rm -rf x) ; {in} | y", {"tool", "$(rm", "-rf", "x)", ";", "{in}", "|", "y"}},
      {"tool \"{in}", {}},
      {"tool -out {out}", {}},
      {"   ", {}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.command);
    // The old element must be gone after a split: if the arguments were appended instead, "tool
    // {in}" would give three elements and not match.
    std::vector<std::string> arguments = {"garbage"};
    std::string problem;
    EXPECT_EQ(packwriter::SplitSignCommand(row.command, &arguments, &problem), !row.arguments.empty()) << problem;
    if (!row.arguments.empty()) EXPECT_EQ(arguments, row.arguments);
    else EXPECT_FALSE(problem.empty());
  }
}

TEST(Signing, FileNamesStayOneArgumentAndOutReplacesIn) {
  ScratchFolder folder;
  // A name a shell would run commands from.
  const std::string path = folder.Write("a b; touch pwned $(touch pwned2).exe", "unsigned");
  std::string error;
  // With {out} the command writes a second file, which then takes the place of the input. cp
  // leaves the contents equal, so the file still reads "unsigned".
  ASSERT_TRUE(packwriter::SignFile("cp {in} {out}", path, &error)) << error;
  EXPECT_EQ(ReadFile(path), "unsigned");
  // Without {out} the command changes {in} itself. The single quotes keep the script one argument,
  // and sh receives the path after it as $0.
  ASSERT_TRUE(packwriter::SignFile("sh -c 'printf signed >> \"$0\"' {in}", path, &error)) << error;
  EXPECT_EQ(ReadFile(path), "unsignedsigned") << "signed in place";
  // The exact listing also shows that the file cp wrote at {out} is gone.
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"a b; touch pwned $(touch pwned2).exe"})
      << "nothing else ran, no temporary file is left";
}

TEST(Signing, FailuresNameTheProgramAndShowItsOutputButNotTheCommand) {
  ScratchFolder folder;
  const std::string path = folder.Write("setup.exe", "unsigned");
  // Three ways to fail: the program ends with a nonzero code, it cannot be started, or it ends
  // with 0 but leaves no file at {out}, as true does because it ignores its arguments.
  const struct {
    const char* command;
    const char* message;
  } cases[] = {
      {"sh -c 'echo bad certificate; exit 3' -pass=Secret42 {in}",
       "failed: sh ended with exit code 3:\nbad certificate"},
      {"no-such-signing-tool -pass=Secret42 {in}", "cannot start the sign command's program no-such-signing-tool"},
      {"true -pass=Secret42 {in} {out}", "failed: true wrote no file at {out}"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.command);
    std::string error;
    EXPECT_FALSE(packwriter::SignFile(row.command, path, &error));
    EXPECT_NE(error.find(row.message), std::string::npos) << error;
    // The password is part of each command, so a message that quoted the command or its arguments
    // would reveal it.
    EXPECT_EQ(error.find("Secret42"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(path), "unsigned");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"setup.exe"});
  }
}

// The build signs the added uninstaller, then the finished program: the
// command copies {in} to {out}, appends a "signature" to a small file (the
// uninstaller) and lists the files it signed.
TEST(Signing, BuildSignsTheUninstallerBeforeItGoesInThenTheProgram) {
  ScratchFolder folder;
  // The sign command below marks only files under 5000 bytes; this payload alone has 8000.
  folder.Write("payload/app.exe", std::string(8000, 'a'));
  const std::string manifest =
      folder.Write("manifest.ini", "[Setup]\nProgramName = P\nRegisterUninstall = yes\nCompression = 0\n[Files]\nSource = payload\n");
  const std::string stub = folder.Write("stub.exe", BarePeProgram());
  packwriter::WriteOptions options;
  options.uninstaller = folder.Write("ours/Uninstall.exe", BarePeProgram());
  // sh gets {in} as $0, {out} as $1 and the list's path as $2. A file is listed only once its copy
  // has succeeded. For a large file the if runs nothing and still ends with 0, so that signing
  // counts as successful.
  options.signCommand = "sh -c 'cp \"$0\" \"$1\" && echo \"$0\" >> \"$2\" && "
                        "if [ $(wc -c < \"$0\") -lt 5000 ]; then printf SIGNED >> \"$1\"; fi' {in} {out} " +
                        folder / "signed.txt";
  std::vector<std::string> messages;
  packwriter::WriteResult result;
  // The streamed message is evaluated only when the assertion fails, so messages may be empty
  // after a good build.
  ASSERT_TRUE(packwriter::BuildProgram(manifest, stub, folder / "setup.exe", options, &messages, &result, nullptr))
      << messages.front();
  const std::string signedFiles = ReadFile(folder / "signed.txt");
  EXPECT_EQ(std::count(signedFiles.begin(), signedFiles.end(), '\n'), 2) << signedFiles;
  EXPECT_NE(signedFiles.find("setup.exe.part"), std::string::npos) << "the program, before it is renamed into place";
  // The first line ends before the program's name appears, so with two lines in all the program is
  // the second.
  EXPECT_LT(signedFiles.find("\n"), signedFiles.find("setup.exe.part")) << "the uninstaller first";
  std::string report, error;
  ASSERT_TRUE(packwriter::ExtractProgram(folder / "setup.exe", folder / "out", &report, &error)) << error;
  // Read back from the finished package: had the uninstaller been signed only after packing, the
  // extracted copy would lack the mark.
  EXPECT_EQ(ReadFile(folder / "out/Uninstall.exe"), BarePeProgram() + "SIGNED");

  // The other options stay as they were, uninstaller included, so the build already fails at its
  // first signing.
  options.signCommand = "sh -c 'echo no key; exit 1' {in}";
  // Cleared so that the checks below see only the second build's messages.
  messages.clear();
  EXPECT_FALSE(packwriter::BuildProgram(manifest, stub, folder / "second.exe", options, &messages, &result, nullptr));
  // Must hold before back() is called, which is undefined on an empty vector.
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().find("sh ended with exit code 1:\nno key"), std::string::npos) << messages.back();
  EXPECT_FALSE(std::filesystem::exists(folder / "second.exe"));
}

}  // namespace
