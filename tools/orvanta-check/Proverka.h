#pragma once
// orvanta-check: the editor's start-up checks and loading step without a window, for host
// applications and build pipelines. It takes the editor's options, reports every message both
// where the editor would (the "-eo:" log) and on standard error, and says by its exit code
// whether the files load; with --save it also writes the settings file back, and with --set and
// --get it changes and reads single keys as the editor's rows do.

#include <cstdio>
#include <vector>

#include "foundation/Tansistring.h"

inline constexpr int kCheckPassed = 0;
inline constexpr int kCheckFailed = 1;
// Every file loaded (and every --set and the save were done), but a message or, with --strict,
// a warning was printed.
inline constexpr int kCheckReported = 2;

// The usage text in UTF-8, ending with a line end.
const char* CheckerUsage();

// One run of the checker. args are the program's arguments as Windows-1251 texts, the program
// path first. The usage goes to out for --help and to err when there is no argument at all;
// --version prints "orvanta-check <version>" to out; every report goes to err as one UTF-8 line
// "[caption]: text"; each --get prints its value as one UTF-8 line to out; with --strict the
// warnings follow the load's messages on err. Returns the exit code: kCheckPassed for --help and
// --version and when every file loaded (and, with --save or --set, the settings file was
// written) with nothing reported, kCheckReported when that run printed a message or a warning,
// kCheckFailed otherwise.
int RunChecker(const std::vector<TAnsiString>& args, std::FILE* out, std::FILE* err);
