#include "files/SettingsLock.h"

#include <utility>

namespace {

// How often the look-up of the locked file or of the name may fail while a lock is waited for
// before the lock is given up. The name moving on to another file does not count: each such
// round means that another save completed meanwhile, and a waiter that gave up after a number of
// them would go on without the lock while the others still take turns.
constexpr int kFailedLookups = 64;

}  // namespace

SettingsLock::~SettingsLock() {
    Release();
}

SettingsLock::SettingsLock(SettingsLock&& other) noexcept
    : handle(std::exchange(other.handle, platform::kInvalidFile)) {}

SettingsLock& SettingsLock::operator=(SettingsLock&& other) noexcept {
    if (this != &other) {
        Release();
        handle = std::exchange(other.handle, platform::kInvalidFile);
    }
    return *this;
}

void SettingsLock::Release() {
    if (handle != platform::kInvalidFile) {
        // Closing drops the lock; an error of a file only read tells nothing.
        (void)platform::CloseFile(handle);
        handle = platform::kInvalidFile;
    }
}

std::optional<FileIdentity> SettingsLock::Identity() const {
    if (!Held()) {
        return std::nullopt;
    }
    const platform::Result<platform::FileInfo> info = platform::StatFile(handle);
    if (!info) {
        return std::nullopt;
    }
    return FileIdentity{info->device, info->inode};
}

SettingsLock SettingsLock::Take(const TAnsiString& fileName, platform::LockKind kind) {
    // The open and the look-up both follow a symbolic link, so the lock is on the file that the
    // link leads to, which is the file a save replaces.
    for (int failed = 0; failed < kFailedLookups;) {
        const platform::FileResult opened = platform::OpenForReading(fileName.Data());
        if (!opened) {
            return SettingsLock();
        }
        SettingsLock lock(opened.Value());
        if (!platform::LockFile(lock.handle, kind)) {
            return SettingsLock();
        }
        // A save that renamed a new file over the name while this one waited leaves the lock on
        // a file that no name holds any more.
        const platform::Result<platform::FileInfo> locked = platform::StatFile(lock.handle);
        const platform::Result<platform::FileInfo> named = platform::StatTarget(fileName.Data());
        if (locked && named && locked->device == named->device && locked->inode == named->inode) {
            return lock;
        }
        if (!locked || !named) {
            ++failed;
        }
    }
    return SettingsLock();
}
