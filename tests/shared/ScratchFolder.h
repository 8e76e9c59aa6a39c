#pragma once
// A fresh folder under /tmp for the files of one test, removed with everything in it when the
// object ends.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace testing_shared {

class ScratchFolder {
  public:
    // The folder is named prefix followed by six letters and digits. Path() stays empty when the
    // folder cannot be made.
    explicit ScratchFolder(const std::string& prefix = "orvanta_") {
        std::string pattern = "/tmp/" + prefix + "XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    // A test may take the owner's rights on the folder away; they come back first, so that the
    // entries can be removed.
    ~ScratchFolder() {
        if (path_.empty()) {
            return;
        }
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    // The path of an entry, given relative to the folder; the bytes are kept as they are.
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  private:
    std::string path_;
};

}  // namespace testing_shared
