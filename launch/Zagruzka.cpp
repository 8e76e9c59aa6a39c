#include "launch/Zagruzka.h"

#include <new>
#include <optional>

#include "files/Faylnastroek.h"
#include "files/Faylpereimenovaniy.h"
#include "files/Fayltipov.h"
#include "files/Faylzapuska.h"
#include "files/SafeSave.h"
#include "foundation/Arena.h"
#include "foundation/ReportError.h"
#include "foundation/ScopedValue.h"
#include "foundation/Ttekstoviyfayl.h"
#include "model/TParametrIniFayla.h"
#include "platform/Codepage.h"
#include "platform/Memory.h"

namespace {

// The arena of a tree being loaded: made when the type description file is read, current while
// it and the settings file are read (they build the bulk of the tree: its groups, parameters and
// values), then let go, and so however the load ends. The arena itself stays until the tree's
// last object goes. What the start-up and renames files add is made on the heap.
class TreeArena {
  public:
    TreeArena() = default;
    ~TreeArena() { Finish(); }
    TreeArena(const TreeArena&) = delete;
    TreeArena& operator=(const TreeArena&) = delete;

    // Makes the arena for about expectedBytes; throws std::bad_alloc when it cannot.
    void Start(std::uint64_t expectedBytes) {
        arena = TArena::Create(expectedBytes);
        if (arena == nullptr) {
            throw std::bad_alloc();
        }
        scope.emplace(arena);
    }

    void Finish() {
        scope.reset();
        if (arena != nullptr) {
            arena->Release();
            arena = nullptr;
        }
    }

  private:
    TArena* arena = nullptr;
    std::optional<TArenaScope> scope;
};

// Reads one input file with a fresh line count; reports failureMessage when the file cannot be
// read or a line handler stopped the reading. Memory that runs out anywhere in the reading is a
// failure to read this file like any other: what was read before stays in the tree, which is
// whole, and the run goes on to its message instead of ending.
// A tree arena given is started first, sized for this file and the one of alsoHeld. Each file is
// opened once: the reader that sizes it reads it (a size of 0 for a file that cannot be opened
// leaves the failure to the read).
bool ReadInputFile(ReadingState& state, TTekstoviyFayl& reader, TLineHandler handler,
                   const char* failureMessage, TreeArena* treeArena = nullptr,
                   TTekstoviyFayl* alsoHeld = nullptr) {
    state.currentGroup = nullptr;
    state.lineCounter = 0;
    state.sectionSeen = false;
    bool read = false;
    try {
        reader.SetLineHandler(handler, &state);
        // What a file builds takes about twice its bytes; a margin costs no memory until it is
        // touched.
        std::uint64_t size = 0;
        reader.OpenAndSize(size);
        if (treeArena != nullptr) {
            std::uint64_t alsoHeldSize = 0;
            if (alsoHeld != nullptr) {
                alsoHeld->OpenAndSize(alsoHeldSize);
            }
            treeArena->Start(size + alsoHeldSize);
        }
        platform::ReserveHeap(3 * size);
        read = reader.Read();
    } catch (const std::bad_alloc&) {
        read = false;
    }
    // A read leaves its file open; nothing reads it again.
    reader.Close();
    if (!read) {
        ReportError(failureMessage, "Ошибка"_cp);
        return false;
    }
    return true;
}

// Ends the heap reserve of the files' reading when the load ends, however it ends.
class HeapReserveEnd {
  public:
    HeapReserveEnd() = default;
    ~HeapReserveEnd() { platform::EndHeapReserve(); }
    HeapReserveEnd(const HeapReserveEnd&) = delete;
    HeapReserveEnd& operator=(const HeapReserveEnd&) = delete;
};

// The type description and the settings file; the heap reserve is the caller's to end.
bool ReadDeclarationsAndSettings(ReadingState& state, const LaunchSettings& settings,
                                 ContentDigest* settingsBytes) {
    // The current group may point into the old tree; it must not outlive it.
    state.currentGroup = nullptr;
    state.namelessSections.clear();
    state.rootGroup.reset();
    TreeArena treeArena;
    state.rootGroup.reset(new (std::nothrow) TGruppaParametrov(TAnsiString(), nullptr));
    if (!state.rootGroup) {
        return false;
    }

    // Declared limits must not reject the declarations' own initial values; everything read
    // after this file is checked against them.
    // A file cut short by a save that did not end must not be read as if it were whole, so it
    // is put back before anything opens it. Memory that runs out meanwhile fails the reading of
    // this file, as in the reading itself.
    bool recovered = false;
    try {
        recovered = RecoverInterruptedSave(settings.settingsFile);
    } catch (const std::bad_alloc&) {
        recovered = false;
    }
    if (!recovered) {
        ReportError("Не удаётся считать файл с настройками"_cp, "Ошибка"_cp);
        return false;
    }
    // The settings file is opened while the type description is read, for the size of the
    // arena that both fill, and that open file is what is read next.
    TTekstoviyFayl settingsReader(settings.settingsFile);
    settingsReader.SetDigest(settingsBytes);
    {
        const ScopedValue<bool> unchecked(limitChecks, false);
        TTekstoviyFayl typesReader(settings.typesFile);
        if (!ReadInputFile(state, typesReader, OnTypesLine,
                           "Не удаётся считать файл с типами параметров"_cp, &treeArena,
                           &settingsReader)) {
            return false;
        }
    }
    if (!ReadInputFile(state, settingsReader, OnSettingsLine,
                       "Не удаётся считать файл с настройками"_cp)) {
        return false;
    }
    DropHollowNamelessSections(state);
    return true;
}

}  // namespace

bool LoadDeclarationsAndSettings(ReadingState& state, const LaunchSettings& settings,
                                 ContentDigest* settingsBytes) {
    const HeapReserveEnd reserveEnd;
    return ReadDeclarationsAndSettings(state, settings, settingsBytes);
}

bool LoadFiles(ReadingState& state, const LaunchSettings& settings, ContentDigest* settingsBytes) {
    const HeapReserveEnd reserveEnd;
    if (!ReadDeclarationsAndSettings(state, settings, settingsBytes)) {
        return false;
    }
    // A reading state used for an earlier load may still be in a section of that start-up file;
    // lines before this file's first section must be ignored all the same.
    state.startUpSection = StartUpSectionKind::None;
    TTekstoviyFayl startUpReader(settings.startUpFile);
    if (!ReadInputFile(state, startUpReader, OnStartUpLine,
                       "Не удаётся считать файл с параметрами запуска"_cp)) {
        return false;
    }
    if (!settings.renamesFile.IsEmpty()) {
        TTekstoviyFayl renamesReader(settings.renamesFile);
        if (!ReadInputFile(state, renamesReader, OnRenamesLine,
                           "Не удаётся считать файл с переименованиями параметров"_cp)) {
            return false;
        }
    }
    return true;
}
