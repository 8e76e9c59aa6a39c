#pragma once
// The loading step of an editing session begun before the session exists, on a thread of its
// own, so that the files are read while the program starts its window. The thread reads exactly
// what EditingSession::Load reads, and the session takes the result whole (EditingSession::Load
// with the load ahead): the tree, and the settings file as it was read. What the reading reports
// is held meanwhile, and reported when the session takes the result, in its order, on the
// session's thread, so that a message box is shown there and nowhere else.
//
// Nothing that the reading touches may be used on another thread while it runs: the process-wide
// records of the core (the type reader's tables, the limit switch, the report routes) are the
// loading thread's until the session takes the result. The settings are copied byte for byte, so
// the thread shares no text with the caller's.

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/ReadingState.h"
#include "files/SafeSave.h"
#include "foundation/ContentDigest.h"
#include "foundation/ReportError.h"
#include "launch/CommandLine.h"

class LoadAhead {
  public:
    // What a load read: the tree, whether every file was read, and the settings file as it was
    // read (its bytes, the file it was and where its name led).
    struct Result {
        // Whether the reading ran to its end, failed or not; a thread that could not read at all
        // leaves it false, and the session reads the files itself.
        bool done = false;
        ReadingState state;
        bool loaded = false;
        ContentDigest bytes;
        std::optional<FileIdentity> identity;
        std::string target;
        std::vector<HeldReport> reports;
    };

    // Reads the files that settings name into result on this thread, under the shared lock of
    // the settings file, reporting as it goes. Exceptions go to the caller.
    static void Read(const LaunchSettings& settings, Result& result);

    // Starts to read the files that settings name. Null when no thread can be started: the
    // session then loads on its own thread.
    static std::unique_ptr<LoadAhead> Start(const LaunchSettings& settings);
    // Waits for the thread.
    ~LoadAhead();
    LoadAhead(const LoadAhead&) = delete;
    LoadAhead& operator=(const LoadAhead&) = delete;

    // Whether the load was begun for these settings (the same files, the same options).
    bool For(const LaunchSettings& other) const;
    // Waits for the thread and hands over what it read; the reports are still to be made.
    Result Finish();

  private:
    LoadAhead() = default;

    LaunchSettings settings;
    Result result;
    std::thread thread;
};
