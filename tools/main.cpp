// setup-pack: builds setup programs from a manifest, and reads them back.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tools/Manifest.h"
#include "tools/PackageView.h"
#include "tools/PackageWriter.h"

namespace {

constexpr const char* kStubVariable = "SETUP_PACK_STUB";
constexpr const char* kUninstallerVariable = "SETUP_PACK_UNINSTALLER";

void OnSignal(int signalNumber) {
  packwriter::RemoveTemporaryFiles();
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

// A program of the cross build that the tool puts into its output: the
// option, else the environment variable, else the file next to this tool,
// else the cross build's beside the host build that holds it.
std::string DefaultProgram(const char* variable, const char* name) {
  if (const char* fromEnvironment = std::getenv(variable)) return fromEnvironment;
  std::error_code code;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", code);
  if (code) return name;
  const std::filesystem::path folder = self.parent_path();
  for (const auto& candidate : {folder / name, folder / ".." / ".." / "win32" / name}) {
    if (std::filesystem::is_regular_file(candidate, code)) return candidate.lexically_normal().string();
  }
  return (folder / name).string();
}

std::string DefaultStub() { return DefaultProgram(kStubVariable, "setup.exe"); }
std::string DefaultUninstaller() { return DefaultProgram(kUninstallerVariable, "Uninstall.exe"); }

// One status line on stderr when it is a terminal, redrawn at most four
// times a second, and always for the end.
class ProgressLine {
 public:
  explicit ProgressLine(bool quiet) : enabled_(!quiet && isatty(STDERR_FILENO) != 0) {}
  ~ProgressLine() { Clear(); }
  void Clear() {
    if (drawn_) std::fputs("\r\033[K", stderr);
    drawn_ = false;
  }
  void Show(const packwriter::WriteProgress& progress) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && progress.done != progress.total && now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    drawn_ = true;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    std::fprintf(stderr, "\r\033[K%s", packwriter::ProgressText(progress, seconds).c_str());
    std::fflush(stderr);
  }

 private:
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_;
};

int Build(const std::string& manifest, const std::string& output, std::string stub, std::string uninstaller,
          unsigned threads, bool quiet) {
  if (stub.empty()) stub = DefaultStub();
  if (uninstaller.empty()) uninstaller = DefaultUninstaller();
  packwriter::WriteOptions options;
  options.uninstaller = uninstaller;
  options.threads = threads;
  ProgressLine line(quiet);
  options.progress = [&](const packwriter::WriteProgress& progress) { line.Show(progress); };
  std::vector<std::string> messages;
  packwriter::WriteResult result;
  size_t files = 0;
  const bool ok = packwriter::BuildProgram(manifest, stub, output, options, &messages, &result, &files);
  line.Clear();
  for (const std::string& message : messages) std::fprintf(stderr, "%s\n", message.c_str());
  if (!ok) {
    std::fprintf(stderr, "setup-pack: %s not written\n", output.c_str());
    return 1;
  }
  if (!quiet) {
    std::printf("%s: %llu bytes (package %llu bytes; %zu files, %llu bytes, archive %llu bytes)\n",
                output.c_str(), static_cast<unsigned long long>(result.programSize),
                static_cast<unsigned long long>(result.packageSize), files,
                static_cast<unsigned long long>(result.payloadSize),
                static_cast<unsigned long long>(result.archiveSize));
    if (!result.uninstaller.empty()) {
      std::printf("uninstaller: %s%s\n", result.uninstaller.c_str(),
                  result.uninstaller == uninstaller ? " (added as Uninstall.exe)" : " Uninstall.exe");
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGHUP, OnSignal);

  CLI::App app{"setup-pack: builds self-extracting setup programs (the setup stub followed by a package) "
               "from a manifest, and reads them back."};
  app.require_subcommand(1);

  std::string manifest, output, stub, uninstaller;
  bool quiet = false;
  unsigned threads = std::max(std::thread::hardware_concurrency(), 1u);
  CLI::App* build = app.add_subcommand("build", "write a setup program from a manifest (see tools/MANIFEST.md)");
  build->add_option("MANIFEST", manifest, "the manifest, a UTF-8 INI file")->required()->check(CLI::ExistingFile);
  build->add_option("-o,--output", output, "the setup program to write; replaced only when it is complete")->required();
  build->add_option("--stub", stub,
                    std::string("the setup stub to put in front of the package; default: $") + kStubVariable +
                        ", else setup.exe next to this tool, else the stub of the cross build beside it (" +
                        DefaultStub() + ")");
  build->add_option("--uninstaller", uninstaller,
                    std::string("our Uninstall.exe, added when the package registers an uninstaller and installs "
                                "none; default: $") + kUninstallerVariable +
                        ", else Uninstall.exe next to this tool, else the cross build's beside it (" +
                        DefaultUninstaller() + ")");
  build->add_option("--threads", threads,
                    "threads that pack the archive; the output is the same for any number (default: one per core)")
      ->check(CLI::Range(1u, 1024u))
      ->capture_default_str();
  build->add_flag("-q,--quiet", quiet, "print nothing on success and show no progress line");
  build->footer("\n" + packwriter::ManifestKeys());

  std::string program, folder;
  CLI::App* inspect = app.add_subcommand("inspect", "describe the package of a setup program and check its archive");
  inspect->add_option("SETUP_EXE", program, "the setup program")->required();

  CLI::App* extract = app.add_subcommand("extract", "write the files of a setup program's archive below a folder");
  extract->add_option("SETUP_EXE", program, "the setup program")->required();
  extract->add_option("DIR", folder, "the folder to write into (created when missing)")->required();

  CLI11_PARSE(app, argc, argv);

  if (build->parsed()) return Build(manifest, output, stub, uninstaller, threads, quiet);
  std::string report, error;
  if (inspect->parsed()) {
    const bool ok = packwriter::InspectProgram(program, &report, &error);
    std::fputs(report.c_str(), stdout);
    if (!ok) std::fprintf(stderr, "setup-pack: %s\n", error.c_str());
    return ok ? 0 : 1;
  }
  const bool ok = packwriter::ExtractProgram(program, folder, &report, &error);
  std::fputs(report.c_str(), stdout);
  if (!ok) std::fprintf(stderr, "setup-pack: %s\n", error.c_str());
  return ok ? 0 : 1;
}
