#pragma once
// The lock that every process of the program takes on a settings file while it reads or saves
// it: shared for a load, exclusive for a save, so that two saves of one file never interleave and
// a load never reads a file that a save is writing in place. The lock is taken on the file itself
// and leaves nothing behind. A save by rename replaces the file that others wait on, so a lock is
// held only once the name still leads to the very file that was locked.

#include <optional>

#include "files/SafeSave.h"
#include "foundation/Tansistring.h"
#include "platform/Files.h"

class SettingsLock {
  public:
    SettingsLock() = default;
    ~SettingsLock();
    SettingsLock(SettingsLock&& other) noexcept;
    SettingsLock& operator=(SettingsLock&& other) noexcept;
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

    // Waits for the lock of the file that fileName names (through a symbolic link, the file it
    // leads to), however often saves by rename move the name on meanwhile. A name that holds no
    // regular file that can be read gives a lock that is not held: there is nothing to lock, and a
    // save then creates the file by one rename.
    static SettingsLock Take(const TAnsiString& fileName, platform::LockKind kind);

    bool Held() const { return handle != platform::kInvalidFile; }
    // The file that the lock is on: the one the name led to when the lock was granted.
    std::optional<FileIdentity> Identity() const;
    // Lets the lock go before the end of the object's life.
    void Release();

  private:
    explicit SettingsLock(platform::FileHandle locked) : handle(locked) {}

    platform::FileHandle handle = platform::kInvalidFile;
};
