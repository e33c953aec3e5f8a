#pragma once
// Reading a finished setup program back, through the setup program's own
// reader (extraction/package/PackageReader.h): a report for people, and the
// extraction of the archive's files into a folder.
#include <string>

namespace packwriter {

// Writes a readable description of the package to *report: the header lines
// by number and name, the three sections entry by entry, the blocks with
// their offsets, whether every name keeps the path rule and whether the
// archive checks out. False when the package does not read, a name breaks
// the rule or the archive does not check out (*error says why; *report still
// holds what could be read).
bool InspectProgram(const std::string& programPath, std::string* report, std::string* error);

// Writes the archive's files below `folder` by their file names (file line
// 0, backslashes as folder separators), inflating straight from the program
// file. A package with a name that breaks the path rule
// (extraction/package/PathRule.h), as the setup program would refuse it, is
// refused before anything is written. *report lists the files written.
bool ExtractProgram(const std::string& programPath, const std::string& folder, std::string* report,
                    std::string* error);

}  // namespace packwriter
