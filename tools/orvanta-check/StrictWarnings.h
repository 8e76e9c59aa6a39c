#pragma once
// The warnings of orvanta-check --strict: patterns of the four input files that load without a
// message (or with one that names no line or no reason) but lose or hide something. They are
// gathered from the readers while the files load and from the files' bytes, and written to
// standard error as "FILE:LINE: warning: text", in the order of the files and their lines.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/ReadingDiagnostics.h"
#include "launch/CommandLine.h"

class StrictWarnings : public ReadingDiagnostics {
  public:
    // texts holds the text (UTF-8) of every message that the run has printed, in order; it
    // grows during the load and gives a warning the message that goes with it.
    StrictWarnings(const LaunchSettings& launch, const std::vector<std::string>& texts);

    // Called right before the load, so that only its own messages go with the warnings.
    void Begin();
    // Called once after the load, with the log closed: the warnings that need the whole tree or
    // the files' bytes. root may be null after a failed load.
    void Finish(TGruppaParametrov* root, bool loaded);
    // Writes every warning to err and returns how many there were.
    std::size_t Write(std::FILE* err);

    void Declaration(TGruppaParametrov* group, const TAnsiString& name, std::uint8_t kind,
                     std::string_view valueText, std::int32_t line) override;
    void SettingsHeaderLine(const TAnsiString& text, std::int32_t line) override;
    void SettingsKey(TGruppaParametrov* group, TParametrIniFayla* parameter, std::int32_t line,
                     bool taken) override;
    void StartUpSection(const TAnsiString& text, StartUpSectionKind kind,
                        std::int32_t line) override;
    void StartUpMask(const TGruppaParametrov* root, const TAnsiString& mask,
                     StartUpSectionKind section, std::int32_t line, bool reached) override;

  private:
    enum class File { Types, Settings, StartUp, Renames };
    // Which messages go with a warning: none, those its own line printed before the hook, or
    // those printed after it until the next hook (the reader's own failure message included).
    enum class Related { None, Before, After };
    struct Warning {
        File file;
        std::int32_t line;
        std::string text;              // UTF-8
        std::size_t relatedBegin = 0;  // the range of reports that go with it
        std::size_t relatedEnd = 0;
    };

    void Add(File file, std::int32_t line, std::string text, Related related = Related::None);
    // Marks the place of a hook: warnings waiting for their messages take those printed so far.
    void Mark();
    void ScanBytes(File file, const TAnsiString& name);
    void CheckMissingKeys(TGruppaParametrov* root);

    const LaunchSettings& settings;
    const std::vector<std::string>& reports;
    std::size_t mark = 0;
    std::vector<std::size_t> waiting;  // warnings whose related range ends at the next mark
    std::vector<Warning> warnings;
    // The first and the last declaration line of each name in each group, and its kind.
    struct Declared {
        std::int32_t firstLine;
        std::int32_t lastLine;
        std::uint8_t kind;
    };
    std::map<std::pair<const TGruppaParametrov*, std::string>, Declared> declarations;
    // The line of each key in the settings file, by parameter.
    std::map<const TParametrIniFayla*, std::int32_t> keyLines;
    bool headerWarned = false;
    std::int32_t masks = 0;
};
