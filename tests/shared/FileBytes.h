#pragma once
// The bytes of test files, read and written whole, and the names in a folder.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace testing_shared {

using Names = std::set<std::string>;

// The whole file; empty when it cannot be read.
inline std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes the file hold exactly bytes.
inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The names of a folder's entries.
inline Names Listing(const std::string& folder) {
    Names names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

}  // namespace testing_shared
