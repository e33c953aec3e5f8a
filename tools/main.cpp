// setup-pack: builds setup programs from a manifest, and reads them back.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "tools/HostSystem.h"
#include "tools/Manifest.h"
#include "tools/PackageView.h"
#include "tools/PackageWriter.h"
#include "tools/Signing.h"

namespace {

constexpr const char* kStubVariable = "SETUP_PACK_STUB";
constexpr const char* kUninstallerVariable = "SETUP_PACK_UNINSTALLER";

using packwriter::host::Print;
using packwriter::host::Stream;

// A program of the cross build that the tool puts into its output: the
// option, else the environment variable, else the file next to this tool,
// else the one of an installed package (bin/setup-pack finds
// lib/tolq-setup/), else the cross build's beside the build that holds it.
std::string DefaultProgram(const char* variable, const char* name) {
  namespace host = packwriter::host;
  // A value from the environment is returned as it stands, without a check that the file exists.
  std::string fromEnvironment;
  if (host::EnvironmentValue(variable, &fromEnvironment)) return fromEnvironment;
  const std::string self = host::ProgramPath();
  // Without the tool's own path there is no folder to search from, so the bare name is left to
  // resolve against the current directory.
  if (self.empty()) return name;
  const std::filesystem::path folder = host::PathOf(self).parent_path();
  const std::filesystem::path file = host::PathOf(name);
  std::error_code code;
  // The order decides when several exist. For a tool in /opt/x/bin the candidates for setup.exe
  // are /opt/x/bin/setup.exe, /opt/x/lib/tolq-setup/setup.exe and /opt/win32/setup.exe, once the
  // dots are resolved.
  for (const auto& candidate :
       {folder / file, folder / ".." / "lib" / "tolq-setup" / file, folder / ".." / ".." / "win32" / file}) {
    // With the error code overload, a candidate that cannot be examined is passed over instead of
    // throwing.
    if (std::filesystem::is_regular_file(candidate, code)) return host::TextOf(candidate.lexically_normal());
  }
  // Nothing was found: the place next to the tool is returned anyway, so the help text and later
  // errors have a full path to name.
  return host::TextOf(folder / file);
}

std::string DefaultStub() { return DefaultProgram(kStubVariable, "setup.exe"); }
std::string DefaultUninstaller() { return DefaultProgram(kUninstallerVariable, "Uninstall.exe"); }

// One status line on stderr when it is a terminal, redrawn at most four
// times a second, and always for the end.
class ProgressLine {
 public:
  // When disabled, Show returns at once and drawn_ stays false, so Clear prints nothing either.
  explicit ProgressLine(bool quiet) : enabled_(!quiet && packwriter::host::IsTerminal(Stream::kError)) {
    if (enabled_) eraser_ = packwriter::host::LineEraser(Stream::kError);
  }
  // Also erases the line when Build is left by an exception.
  ~ProgressLine() { Clear(); }
  void Clear() {
    if (drawn_) Print(Stream::kError, eraser_);
    drawn_ = false;
  }
  void Show(const packwriter::WriteProgress& progress) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // Testing drawn_ first lets the first call through, before last_ holds a real time. Calls at
    // 0, 100 and 260 ms draw at 0 and 260; one with done equal to total is drawn whatever the
    // time.
    if (drawn_ && progress.done != progress.total && now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    drawn_ = true;
    // Measured from the construction of this object, not from the first call of Show.
    const double seconds = std::chrono::duration<double>(now - start_).count();
    Print(Stream::kError, eraser_ + packwriter::ProgressText(progress, seconds));
  }

 private:
  bool enabled_;
  std::string eraser_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_;
};

int Build(const std::string& manifest, const std::string& output, std::string stub, std::string uninstaller,
          std::string signCommand, unsigned threads, bool quiet) {
  // An empty string means the option was not given. The defaults are looked up here, not stored by
  // the parser.
  if (stub.empty()) stub = DefaultStub();
  if (uninstaller.empty()) uninstaller = DefaultUninstaller();
  if (signCommand.empty()) packwriter::host::EnvironmentValue(packwriter::kSignCommandVariable, &signCommand);
  packwriter::WriteOptions options;
  options.uninstaller = uninstaller;
  options.signCommand = signCommand;
  options.threads = threads;
  ProgressLine line(quiet);
  // The callback refers to line, a local of this function, so it must not be called after Build
  // returns.
  options.progress = [&](const packwriter::WriteProgress& progress) { line.Show(progress); };
  std::vector<std::string> messages;
  packwriter::WriteResult result;
  size_t files = 0;
  const bool ok = packwriter::BuildProgram(manifest, stub, output, options, &messages, &result, &files);
  // Must come before the messages: they share stderr with the progress line, and the first one
  // would be appended to it.
  line.Clear();
  // Printed on success too, and even with quiet, which silences the progress line and the summary
  // below.
  for (const std::string& message : messages) Print(Stream::kError, message + "\n");
  if (!ok) {
    Print(Stream::kError, "setup-pack: " + output + " not written\n");
    return 1;
  }
  if (!quiet) {
    using std::to_string;
    Print(Stream::kOut, output + ": " + to_string(result.programSize) + " bytes (package " +
                            to_string(result.packageSize) + " bytes; " + to_string(files) + " files, " +
                            to_string(result.payloadSize) + " bytes, archive " + to_string(result.archiveSize) +
                            " bytes)\n");
    if (!result.uninstaller.empty()) {
      // A result equal to the path passed in means that program was added by this build. Any other
      // text is printed as a description in front of the name Uninstall.exe.
      Print(Stream::kOut, "uninstaller: " + result.uninstaller +
                              (result.uninstaller == uninstaller ? " (added as Uninstall.exe)" : " Uninstall.exe") +
                              "\n");
    }
  }
  return 0;
}

// The manifest must be an existing file. CLI::ExistingFile's check, with
// its texts, for paths in UTF-8 on every system.
CLI::Validator ExistingManifest() {
  // CLI11 takes an empty string as acceptance and any other text as the error to show.
  return CLI::Validator(
      [](std::string& name) {
        std::error_code code;
        const std::filesystem::file_status status = std::filesystem::status(packwriter::host::PathOf(name), code);
        // Any failure to get the status, such as a folder that may not be searched, is reported as
        // a missing file too.
        if (code || !std::filesystem::exists(status)) return "File does not exist: " + name;
        if (std::filesystem::is_directory(status)) return "File is actually a directory: " + name;
        return std::string();
      },
      "FILE");
}

// What a command printed, and its exit code.
int Report(bool ok, const std::string& report, const std::string& error) {
  // Printed before the outcome is looked at, so whatever the command reported before it failed is
  // still shown.
  Print(Stream::kOut, report);
  if (!ok) Print(Stream::kError, "setup-pack: " + error + "\n");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Registered first, so that the handler is in place before a command can create temporary files.
  packwriter::host::OnInterruption(packwriter::RemoveTemporaryFiles);

  CLI::App app{"setup-pack: builds self-extracting setup programs (the setup stub followed by a package) "
               "from a manifest, and reads them back."};
  // Exactly one command is required. The end of main relies on this when it takes whatever is
  // neither build nor inspect to be extract.
  app.require_subcommand(1);
  app.set_version_flag("--version", packwriter::WriterBanner(), "print the name and version, and end");

  std::string manifest, output, stub, uninstaller, signCommand;
  bool quiet = false;
  // hardware_concurrency may return 0 when the number is unknown; the lower bound of 1 keeps the
  // default inside the range checked below.
  unsigned threads = std::max(std::thread::hardware_concurrency(), 1u);
  CLI::App* build = app.add_subcommand("build", "write a setup program from a manifest (see tools/MANIFEST.md)");
  build->add_option("MANIFEST", manifest, "the manifest, a UTF-8 INI file")->required()->check(ExistingManifest());
  build->add_option("-o,--output", output, "the setup program to write; replaced only when it is complete")->required();
  // DefaultStub is called here just to show the path in the help. The variable stub stays empty
  // unless the option is given, and Build looks the default up again.
  build->add_option("--stub", stub,
                    std::string("the setup stub to put in front of the package; default: $") + kStubVariable +
                        ", else setup.exe next to this tool, else ../lib/tolq-setup/setup.exe from it (an installed package), "
                        "else the stub of the cross build beside it (" +
                        DefaultStub() + ")");
  build->add_option("--uninstaller", uninstaller,
                    std::string("our Uninstall.exe, added when the package registers an uninstaller and installs "
                                "none; default: $") + kUninstallerVariable +
                        ", else Uninstall.exe next to this tool, else ../lib/tolq-setup/Uninstall.exe from it, else the cross "
                        "build's beside it (" +
                        DefaultUninstaller() + ")");
  build->add_option("--sign-command", signCommand,
                    std::string("sign the added uninstaller, then the finished program, with this command line; "
                                "{in} stands for the file to sign, {out} for the signed file to write (without "
                                "{out}: signed in place). It runs without a shell, split at blanks outside \"...\" "
                                "or '...'; a file name stays one argument. Default: $") +
                        packwriter::kSignCommandVariable)
      ->type_name("CMD");
  // capture_default_str copies the present value of threads into the help, so the variable must be
  // set before this point.
  build->add_option("--threads", threads,
                    "threads that pack the archive; the output is the same for any number (default: one per core)")
      ->check(CLI::Range(1u, 1024u))
      ->capture_default_str();
  build->add_flag("-q,--quiet", quiet, "print nothing on success and show no progress line");
  build->footer("\n" + packwriter::ManifestKeys());

  // Both inspect and extract bind their first argument to program, which works because a single
  // command runs.
  std::string program, folder;
  CLI::App* inspect = app.add_subcommand("inspect", "describe the package of a setup program and check its archive");
  inspect->add_option("SETUP_EXE", program, "the setup program")->required();

  CLI::App* extract = app.add_subcommand("extract", "write the files of a setup program's archive below a folder");
  extract->add_option("SETUP_EXE", program, "the setup program")->required();
  extract->add_option("DIR", folder, "the folder to write into (created when missing)")->required();

  // The arguments in UTF-8 (on Windows from the wide command line), and
  // CLI11's own texts (help, usage errors) printed as every other text.
  const std::vector<std::string> arguments = packwriter::host::Arguments(argc, argv);
  std::vector<const char*> pointers;
  // The pointers refer to the strings inside arguments, which must stay alive and unchanged until
  // parsing is done.
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  try {
    // CLI11 takes the first pointer as the program's name and parses from the second on.
    app.parse(static_cast<int>(pointers.size()), pointers.data());
  } catch (const CLI::ParseError& failure) {
    // Requests for help or the version arrive here as exceptions too. For those app.exit writes to
    // out and returns 0; for usage errors it writes to error and returns another code.
    std::ostringstream out, error;
    const int code = app.exit(failure, out, error);
    Print(Stream::kOut, out.str());
    Print(Stream::kError, error.str());
    return code;
  }

  if (build->parsed()) return Build(manifest, output, stub, uninstaller, signCommand, threads, quiet);
  std::string report, error;
  if (inspect->parsed()) {
    const bool ok = packwriter::InspectProgram(program, &report, &error);
    return Report(ok, report, error);
  }
  // Reached for extract alone, as the two other commands have returned above.
  const bool ok = packwriter::ExtractProgram(program, folder, &report, &error);
  return Report(ok, report, error);
}
