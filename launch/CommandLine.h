#pragma once
// The editor's command line: the process-wide launch settings, the argument splitter, the
// options that fill the settings, the test of the three mandatory input files and the usage text.
// Everything before the GUI starts is here, so the start-up decisions can run without a window.

#include <cstdint>
#include <vector>

#include "foundation/Tansistring.h"

// File names, host window and sort switch taken from the command line. All texts are
// Windows-1251 bytes; the default names are relative and so found in the current folder.
struct LaunchSettings {
    TAnsiString startUpFile = "StartUp.ini";      // "-si:"
    TAnsiString settingsFile = "Parameters.ini";  // "-pi:"
    TAnsiString typesFile = "Values.ini";         // "-vi:"
    TAnsiString renamesFile;                      // "-di:"; empty: no renames file is read
    TAnsiString errorLogFile;                     // "-eo:"; empty: no error log is written
    std::uint32_t hostWindow = 0;                 // "-h:"; an X11 window id, 0 for none
    bool sortByNames = false;                     // "-sg"
};

// The one record of the process, holding the defaults until PrepareLaunch parses the arguments.
// The loading step and the main form read it afterwards.
LaunchSettings& Launch();

// On Linux the system hands the program its arguments already split (argv), so the entry point
// converts them to 1251 and passes them to PrepareLaunch directly. ExtractArgument serves a
// command line given as one text: only spaces separate arguments (a tab is an ordinary byte),
// double quotes group text with spaces and stay in the argument, and an unclosed quote runs to the
// end. With count given it stores there the number of arguments (the program path, argument 0,
// included) and returns the empty text; otherwise it returns argument k, counted from 0, passed
// through Unquote, or the empty text when there is none.
TAnsiString ExtractArgument(const TAnsiString& commandLine, std::int32_t k,
                            std::int32_t* count = nullptr);

// Every argument of a command line given as one text, each passed through Unquote.
std::vector<TAnsiString> SplitCommandLine(const TAnsiString& commandLine);

// The text without its enclosing pair of double quotes when it is at least 2 bytes long and
// begins and ends with one; otherwise the text unchanged. Quotes inside stay.
TAnsiString Unquote(const TAnsiString& text);

// The arguments of main() as 1251 texts; characters that 1251 cannot hold become '?'.
std::vector<TAnsiString> ArgumentsFromArgv(int argc, const char* const* argv);

// Applies one argument: the first of the prefixes "-h:", "-si:", "-pi:", "-vi:", "-di:", "-eo:",
// "-sg" that the argument begins with (case-sensitive) decides, and the rest of the argument is
// the value. File names are unquoted. The "-h:" value goes through the number reader with its
// messages on; a number is truncated toward zero to 64 bits and its low 32 bits become the host
// window, while a text that is not a number leaves the host window as it was. "-sg" ignores what
// follows it. An argument without a known prefix is ignored without a message.
void ApplyOption(LaunchSettings& settings, const TAnsiString& argument);

// Applies the arguments from number 1 on, in order; argument 0, the program path, is never
// looked at. A later option overrides an earlier one of the same kind.
void ParseArguments(LaunchSettings& settings, const std::vector<TAnsiString>& args);

// Tests the start-up, settings and types files, in this order, for reading. At the first that
// cannot be opened, reports "Файл <name> не существует" and returns false; the files after it
// are not tested. The renames file is not tested here.
bool CheckMandatoryFiles(const LaunchSettings& settings);

// The files that a run reads: start-up, settings, types and, when named, renames. The error log
// must be none of them.
std::vector<TAnsiString> InputFiles(const LaunchSettings& settings);

// The usage message: twelve lines joined by CR LF, without a line end after the last.
TAnsiString UsageText();

// Everything the entry point does before the GUI: with at most one argument (the program path
// alone) reports the usage text under "Ошибка: Недостаточно параметров"; otherwise parses the
// arguments into settings, checks the mandatory files and, when an error log was named, opens it
// (a log that cannot be created, or that is one of the input files, is not reported). Returns
// whether the GUI should start.
bool PrepareLaunch(LaunchSettings& settings, const std::vector<TAnsiString>& args);

// PrepareLaunch on the process-wide settings.
bool PrepareLaunch(const std::vector<TAnsiString>& args);
