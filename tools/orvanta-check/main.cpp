// The entry point of orvanta-check: the arguments arrive in the locale's encoding (UTF-8) and are
// handed to the checker as Windows-1251 texts, as the editor takes them.

#include <cstdio>

#include "launch/CommandLine.h"
#include "platform/Files.h"
#include "tools/orvanta-check/Proverka.h"

int main(int argc, char** argv) {
    platform::IgnoreFileSizeSignal();
    return RunChecker(ArgumentsFromArgv(argc, argv), stdout, stderr);
}
