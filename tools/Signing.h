#pragma once
// Code signing at build time: an author's command line (--sign-command, or
// $SETUP_PACK_SIGN_COMMAND) run on a file, where {in} stands for the file
// to sign and {out} for the signed file to write (without {out} the command
// signs {in} in place).
//
// The command line is split into arguments here, the way a shell splits
// words, but without a shell: blanks separate arguments, and "..." or '...'
// keep blanks (and the other quotation mark) inside one; there is no other
// escape, so Windows paths keep their backslashes. {in} and {out} are
// replaced inside the arguments after the split: a file name never becomes
// a command, an option or a second argument, whatever it holds. The command
// may hold a password: messages name its program only.
#include <string>
#include <vector>

namespace packwriter {

inline constexpr const char* kSignCommandVariable = "SETUP_PACK_SIGN_COMMAND";

// The arguments of a command line; false with a reason for an unclosed
// quotation mark, an empty command or one that names no {in}.
bool SplitSignCommand(const std::string& command, std::vector<std::string>* arguments, std::string* problem);

// Signs the file at `path` with the command: with {out}, the signed file is
// written to a temporary file beside it and then renamed over it. False
// with *error (the program's name, its exit code and its output) when the
// command cannot start, fails, or leaves no signed file.
bool SignFile(const std::string& command, const std::string& path, std::string* error);

}  // namespace packwriter
