// Writes the settings file that the editor would write for unchanged input files: loads them as
// the editor does (the same options) and saves the tree to the file named first.
// Usage: save_reference OUTPUT [editor options...]

#include <cstdio>
#include <vector>

#include "files/Faylnastroek.h"
#include "launch/CommandLine.h"
#include "launch/Zagruzka.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT [options...]\n", argv[0]);
        return 2;
    }
    std::vector<TAnsiString> args = ArgumentsFromArgv(argc, argv);
    const TAnsiString output = args[1];
    args.erase(args.begin() + 1);
    LaunchSettings settings;
    ParseArguments(settings, args);
    ReadingState state;
    if (!LoadFiles(state, settings)) {
        return 1;
    }
    return SaveSettingsFile(state.rootGroup.get(), output) ? 0 : 1;
}
