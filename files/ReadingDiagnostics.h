#pragma once
// An optional listener to the readers of the input files, for tools that explain a set of files
// beyond the messages of the load: it is told what the readers meet, with the line, and changes
// nothing of what they read. While none is installed the readers pay one test of a pointer.

#include <cstdint>
#include <string_view>

#include "files/ReadingState.h"
#include "foundation/Tansistring.h"
#include "model/TGruppaParametrov.h"
#include "model/TParametrIniFayla.h"

class ReadingDiagnostics {
  public:
    ReadingDiagnostics() = default;
    virtual ~ReadingDiagnostics() = default;
    ReadingDiagnostics(const ReadingDiagnostics&) = delete;
    ReadingDiagnostics& operator=(const ReadingDiagnostics&) = delete;

    // A declaration line of the type description file whose name and kind were read, before the
    // group takes it: kind is the kind code it declares, valueText everything after its "=".
    virtual void Declaration(TGruppaParametrov* /*group*/, const TAnsiString& /*name*/,
                             std::uint8_t /*kind*/, std::string_view /*valueText*/,
                             std::int32_t /*line*/) {}
    // A line of the settings file before its first section, kept as its header.
    virtual void SettingsHeaderLine(const TAnsiString& /*text*/, std::int32_t /*line*/) {}
    // A key line of the settings file that named a declared parameter, once the parameter has
    // taken or refused the value.
    virtual void SettingsKey(TGruppaParametrov* /*group*/, TParametrIniFayla* /*parameter*/,
                             std::int32_t /*line*/, bool /*taken*/) {}
    // A section line of the start-up file and the kind that its name gives.
    virtual void StartUpSection(const TAnsiString& /*text*/, StartUpSectionKind /*kind*/,
                                std::int32_t /*line*/) {}
    // A mask of an include, exclude or join line of the start-up file, after it was applied
    // below root; reached is whether it set or joined anything.
    virtual void StartUpMask(const TGruppaParametrov* /*root*/, const TAnsiString& /*mask*/,
                             StartUpSectionKind /*section*/, std::int32_t /*line*/,
                             bool /*reached*/) {}
};

// The listener the readers tell, or null; a tool installs one for the time of a load.
inline ReadingDiagnostics* readingDiagnostics = nullptr;
