#pragma once
// The setup program's command line: the options of an unattended
// installation.
#include <string>

#include "Main/engine/SetupState.h"

namespace setup {

inline constexpr std::string_view kCommandLineCaption = "Установка";
inline constexpr const char* kBadOptionLine = "Неверный параметр: ";
// What /? and /HELP show, and a bad command line below its own line. The
// README says the rest (the exit codes among it).
inline constexpr const char* kOptionList =
    "Параметры:\r\n"
    "/SILENT - без вопросов, видна только установка\r\n"
    "/VERYSILENT - без окон\r\n"
    "/SUPPRESSMSGBOXES - без сообщений\r\n"
    "/DIR=\"папка\"\r\n"
    "/GROUP=\"группа\"\r\n"
    "/NOICONS - без ярлыков\r\n"
    "/LOG, /LOG=\"файл\" - журнал\r\n"
    "/NORESTART - без перезагрузки\r\n"
    "/?, /HELP - этот список";

// Reads a command line as Windows gives it (the program name, quoted or
// not, then the options) into *options.
//
// Options, names in any letter case: /SILENT, /VERYSILENT,
// /SUPPRESSMSGBOXES, /NOICONS, /NORESTART, /?, /HELP and /LOG take no value;
// /DIR= and /GROUP= take one, /LOG= may. A value in double quotes may hold
// blanks and ends at its closing quote, which a blank or the end must follow;
// a value without quotes ends at the next blank and holds no quote; a value
// is never empty. A whole option in quotes ("/DIR=C:\My App", as programs
// that quote each argument write it) reads like the option without them.
// Backslashes are plain characters. /DIR takes a full path ("C:\...",
// "\\server\...") or one that starts with a folder macro. A repeated
// option: the last one counts;
// /VERYSILENT outweighs /SILENT wherever they stand.
//
// True when every word was an option of that form. Otherwise *bad is the
// first word that was not, as written, and *options still holds every
// option that was (so that /VERYSILENT and /LOG count on a bad line too).
bool ParseCommandLine(const std::string& commandLine, engine::Options* options, std::string* bad);

// "Mode: silent, no icons" and so on, for the log.
std::string DescribeOptions(const engine::Options& options);

}  // namespace setup
