#include "session/LoadAhead.h"

#include <exception>
#include <utility>

#include "files/SettingsLock.h"
#include "launch/Zagruzka.h"

namespace {

// A text with a buffer of its own: a copy of a text shares the buffer, whose count is no atomic.
TAnsiString OwnCopy(const TAnsiString& text) {
    return text.IsEmpty() ? TAnsiString() : TAnsiString(text.Data(), text.Length());
}

LaunchSettings OwnCopy(const LaunchSettings& settings) {
    LaunchSettings copy;
    copy.startUpFile = OwnCopy(settings.startUpFile);
    copy.settingsFile = OwnCopy(settings.settingsFile);
    copy.typesFile = OwnCopy(settings.typesFile);
    copy.renamesFile = OwnCopy(settings.renamesFile);
    copy.errorLogFile = OwnCopy(settings.errorLogFile);
    copy.hostWindow = settings.hostWindow;
    copy.sortByNames = settings.sortByNames;
    return copy;
}

}  // namespace

void LoadAhead::Read(const LaunchSettings& settings, Result& result) {
    // A save of another process in place must not be read half way.
    const SettingsLock lock = SettingsLock::Take(settings.settingsFile, platform::LockKind::Shared);
    result.loaded = LoadFiles(result.state, settings, &result.bytes);
    if (result.loaded) {
        result.identity = lock.Identity();
        result.target = TargetOf(settings.settingsFile);
    }
    result.done = true;
}

std::unique_ptr<LoadAhead> LoadAhead::Start(const LaunchSettings& settings) {
    try {
        std::unique_ptr<LoadAhead> ahead(new LoadAhead());
        ahead->settings = OwnCopy(settings);
        LoadAhead* self = ahead.get();
        ahead->thread = std::thread([self] {
            const ReportHold hold(self->result.reports);
            try {
                Read(self->settings, self->result);
            } catch (...) {
                // Whatever the reading could not survive (memory for the lock's name, say) is
                // met again, and handled, when the session reads the files itself.
                self->result = Result();
            }
        });
        return ahead;
    } catch (const std::exception&) {
        return nullptr;
    }
}

LoadAhead::~LoadAhead() {
    if (thread.joinable()) {
        thread.join();
    }
}

bool LoadAhead::For(const LaunchSettings& other) const {
    return settings.startUpFile == other.startUpFile &&
           settings.settingsFile == other.settingsFile && settings.typesFile == other.typesFile &&
           settings.renamesFile == other.renamesFile && settings.sortByNames == other.sortByNames;
}

LoadAhead::Result LoadAhead::Finish() {
    if (thread.joinable()) {
        thread.join();
    }
    return std::move(result);
}
