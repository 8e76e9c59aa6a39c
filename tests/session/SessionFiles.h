#pragma once
// The input files of a session's tests in a scratch folder, the launch settings that name them,
// and the look-up of a group or parameter of a loaded session by its section path.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "model/TGruppaParametrov.h"
#include "session/EditingSession.h"
#include "shared/ReportRecorder.h"
#include "shared/ScratchFolder.h"

namespace session_test {

inline std::string Str(const TAnsiString& text) {
    return text.IsEmpty() ? std::string() : std::string(text.Data());
}

inline TGruppaParametrov* Group(const EditingSession& session, const char* path) {
    TAnsiString rest = path;
    TGruppaParametrov* group = FindGroupByPath(session.Root(), rest);
    return rest.IsEmpty() ? group : nullptr;
}

inline TParametrIniFayla* Parameter(const EditingSession& session, const char* path,
                                    const char* name) {
    TGruppaParametrov* group = Group(session, path);
    return group != nullptr ? FindParameter(group, name) : nullptr;
}

// Writes the type description, settings and start-up files of a case; settings names them.
class SessionFiles : public ::testing::Test {
  protected:
    void WriteSet(const char* types, const char* values, const char* startUp) {
        ASSERT_FALSE(folder.Path().empty());
        Write("Values.ini", types);
        Write("Parameters.ini", values);
        Write("StartUp.ini", startUp);
        settings.typesFile = (folder / "Values.ini").c_str();
        settings.settingsFile = (folder / "Parameters.ini").c_str();
        settings.startUpFile = (folder / "StartUp.ini").c_str();
    }

    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    testing_shared::ScratchFolder folder;
    testing_shared::ReportRecorder recorder;
    LaunchSettings settings;
};

}  // namespace session_test
