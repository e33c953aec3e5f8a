/*
 * Runs an author's signing command on one file. SplitSignCommand turns the command line into
 * arguments and rejects one that cannot work; SignFile then fills in the marks, starts the program
 * and judges it by its exit code. When the command names {out}, the result goes to a temporary
 * file that replaces the original after the program has succeeded, so a failed run does not put a
 * partial result in its place.
 */
#include "tools/Signing.h"

#include "tools/HostSystem.h"
#include "tools/PackageWriter.h"

namespace packwriter {
namespace {

constexpr const char* kIn = "{in}";
constexpr const char* kOut = "{out}";

std::string Replaced(std::string argument, const std::string& mark, const std::string& value) {
  // The search resumes behind the inserted value. A path that contains the mark itself, such as
  // a{in}.exe for {in}, would otherwise be expanded without end.
  for (size_t at = argument.find(mark); at != std::string::npos; at = argument.find(mark, at + value.size())) {
    argument.replace(at, mark.size(), value);
  }
  return argument;
}

bool Names(const std::vector<std::string>& arguments, const char* mark) {
  for (const std::string& argument : arguments) {
    if (argument.find(mark) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

bool SplitSignCommand(const std::string& command, std::vector<std::string>* arguments, std::string* problem) {
  arguments->clear();
  std::string current;
  // Kept apart from current being empty, so a quoted empty word still counts: tool "" {in} gives
  // three arguments.
  bool inArgument = false;
  char quote = 0;
  for (const char c : command) {
    if (quote) {
      if (c == quote) quote = 0;
      else current += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      // A quotation mark inside a word does not end it: a"b c"d becomes the one argument ab cd.
      inArgument = true;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (inArgument) arguments->push_back(current);
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (quote) {
    *problem = std::string("the sign command leaves a quotation mark (") + quote + ") open";
    return false;
  }
  if (inArgument) arguments->push_back(current);
  // The second test catches a quoted empty program name, as in "" {in}.
  if (arguments->empty() || (*arguments)[0].empty()) {
    *problem = "the sign command is empty";
    return false;
  }
  if (!Names(*arguments, kIn)) {
    *problem = "the sign command names no {in}, the file to sign";
    return false;
  }
  return true;
}

bool SignFile(const std::string& command, const std::string& path, std::string* error) {
  std::vector<std::string> arguments;
  if (!SplitSignCommand(command, &arguments, error)) return false;
  // Copied before the marks are replaced, so messages name the program as the command line gives
  // it.
  const std::string program = arguments[0];
  const bool separateOutput = Names(arguments, kOut);
  TempFile signedCopy;
  if (separateOutput) {
    if (!signedCopy.Create(path, ".signed", error)) return false;
    // The signing tool writes the file itself (some refuse one that exists).
    signedCopy.Close();
    host::RemoveFileNow(signedCopy.path().c_str());
  }
  for (std::string& argument : arguments) {
    argument = Replaced(Replaced(argument, kIn, path), kOut, separateOutput ? signedCopy.path() : path);
  }
  std::string output;
  int exitCode = 0;
  if (!host::RunProgram(arguments, &output, &exitCode)) {
    *error = "cannot start the sign command's program " + program + ": " + output;
    return false;
  }
  if (exitCode != 0) {
    *error = "signing " + path + " failed: " + program + " ended with exit code " + std::to_string(exitCode) +
             (output.empty() ? std::string() : ":\n" + output);
    return false;
  }
  if (!separateOutput) return true;
  // Exit code 0 is not enough. The placeholder was removed before the run, so a file found here
  // was written since then.
  std::error_code code;
  if (!std::filesystem::is_regular_file(host::PathOf(signedCopy.path()), code)) {
    *error = "signing " + path + " failed: " + program + " wrote no file at {out}";
    return false;
  }
  if (!host::RenameOver(signedCopy.path(), path)) {
    *error = "cannot rename " + signedCopy.path() + " to " + path + ": " + host::LastErrorText();
    return false;
  }
  signedCopy.Kept();
  return true;
}

}  // namespace packwriter
