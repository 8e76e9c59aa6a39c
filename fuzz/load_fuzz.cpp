// The whole loading step with all four files in one input. The input is cut at every line that
// holds only "%%" (the bytes "%%" and LF, at the start of the input or after an LF), at most
// three times; the pieces are, in this order, the type description file, the settings file, the
// start-up file and the renames file. A missing piece is an empty file; the renames file is named
// only when the input has all four pieces. So the examples read as one input:
//
//   <Values.ini> %%  <Parameters.ini> %%  <StartUp.ini> %%  <Descriptions.ini>
//
// each "%%" on a line of its own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace {

constexpr char kCut[] = "%%\n";
constexpr std::size_t kCutLength = 3;

std::vector<std::string> Pieces(const std::string& input) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    std::size_t at = 0;
    while (pieces.size() < 3) {
        at = input.find(kCut, at);
        if (at == std::string::npos) {
            break;
        }
        if (at == 0 || input[at - 1] == '\n') {
            pieces.push_back(input.substr(start, at - start));
            start = at + kCutLength;
            at = start;
        } else {
            ++at;
        }
    }
    pieces.push_back(input.substr(start));
    return pieces;
}

void Body(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> pieces =
        Pieces(std::string(reinterpret_cast<const char*>(data), size));
    fuzz::FileSet files;
    files.types = pieces[0];
    files.settings = pieces.size() > 1 ? pieces[1] : std::string();
    files.startUp = pieces.size() > 2 ? pieces[2] : std::string();
    files.withRenames = pieces.size() > 3;
    files.renames = files.withRenames ? pieces[3] : std::string();
    fuzz::CheckRoundTrip(files);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::RunInput(data, size, Body);
}
