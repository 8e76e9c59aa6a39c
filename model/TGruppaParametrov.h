#pragma once
// The parameter tree: a group holds its parameters and its sub-groups and owns both; every group
// but the root stands for one section «[A.B.C]» of the settings file. Lookup by name and path,
// creation along a path, the sort by names and the entries of the group selector.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Arena.h"
#include "foundation/Tansistring.h"
#include "model/TParametrIniFayla.h"

class TGruppaParametrov;

TParametrIniFayla* CreateNoParameter();
bool DestroyParameter(TParametrIniFayla* parameter);
TGruppaParametrov* CreateNoGroup();
bool DestroyGroup(TGruppaParametrov* group);

// Finds an element of one of a group's arrays by name without walking the array: a hash table of
// slot numbers kept beside it. The table follows the array lazily: slots appended since the last
// search are taken in at the next one, and a table that no longer fits the array (the array
// shrank, an indexed slot was emptied or an empty one filled) is built anew. Whoever moves
// elements to other slots resets it (the sort by names does). Among elements of the same name the
// one in the lowest slot is found, empty slots are skipped. Names of the elements must not change
// while the array holds them; every reader of the program keeps to that.
class TNameIndex {
  public:
    // The lowest slot below count whose element is not null and is named name, or -1. name
    // holds no NUL; an element's name is its bytes before the first NUL.
    template <typename T>
    std::int32_t Find(T* const* slots, std::uint32_t count, std::string_view name);
    // Find, for a caller who expects the element in slot near or the one after it: those two are
    // compared first, and their answer is taken without a search when no two elements of the
    // array share a name, so that it is the one Find would give.
    template <typename T>
    std::int32_t FindNear(T* const* slots, std::uint32_t count, std::string_view name,
                          std::uint32_t near);

    // Forgets every slot; the next search indexes the array from the start.
    void Reset();
    // Reset, and gives the table's memory back. For a reader that leaves a group: a load keeps
    // the table of the group being read only, and a later search builds one again.
    void Drop();

  private:
    // slot + 1 (0: a free entry) and the hash of the element's name, so that a probe compares
    // names only when the hashes agree and a growing table never looks at a name again.
    struct Entry {
        std::uint32_t slot1 = 0;
        std::uint32_t hash = 0;
    };

    std::vector<Entry> table;
    std::vector<std::uint32_t> emptySlots;  // slots that were null when indexed
    std::uint32_t indexed = 0;              // slots [0, indexed) are in the table
    std::uint32_t entries = 0;

    template <typename T>
    void Refresh(T* const* slots, std::uint32_t count);
    template <typename T>
    std::int32_t Search(T* const* slots, std::uint32_t count, std::string_view name);
    template <typename T>
    void Extend(T* const* slots, std::uint32_t count);
    template <typename T>
    void Insert(T* const* slots, std::uint32_t slot);
    template <typename T>
    void Rehash(T* const* slots, std::size_t size);
};

class TGruppaParametrov : public TArenaObject {
  public:
    TGruppaParametrov* parent = nullptr;  // not owned; null for the root
    TAnsiString name;                     // this group's own path element
    TAnsiString caption;
    std::uint8_t shown = 0;
    std::uint8_t madeByJoin = 0;  // made by a join line; never written to the settings file
    std::uint8_t declared = 0;    // on the path of a header of the type description file
    // Steps of four: most groups hold a few parameters, and a load makes the arrays of every
    // group on the heap, where their size decides how many fresh pages the load touches. Larger
    // arrays grow by doubling anyway (see TOdnomernoeMnogestvoElementov::Held).
    TOdnomernoeMnogestvoObyektov<TParametrIniFayla*> parameters{CreateNoParameter, DestroyParameter,
                                                                false, 4};
    TOdnomernoeMnogestvoObyektov<TGruppaParametrov*> subgroups{CreateNoGroup, DestroyGroup, false,
                                                               16};
    std::int32_t lineNumber = 0;  // the file line a reader works on, for messages only
    // Of the root only: the settings file's lines before its first section, each followed by
    // CR LF, which the writer puts back first; null when there were none. Behind a pointer, so
    // that the many groups that never hold any pay for one pointer only.
    std::unique_ptr<std::string> leadingLines;

    // Lookup tables of FindParameter and FindGroupByPath; they hold no element of their own.
    TNameIndex parameterIndex;
    TNameIndex subgroupIndex;

    TGruppaParametrov(TAnsiString groupName, TGruppaParametrov* parentGroup);
    ~TGruppaParametrov();
    TGruppaParametrov(const TGruppaParametrov&) = delete;
    TGruppaParametrov& operator=(const TGruppaParametrov&) = delete;
};

// The group's own parameter of that exact name, or null (index -1).
TParametrIniFayla* FindParameter(TGruppaParametrov* group, const TAnsiString& name,
                                 std::int32_t& index);
TParametrIniFayla* FindParameter(TGruppaParametrov* group, const TAnsiString& name);
// The same for a name given as bytes without a NUL, so that a reader can look a key up where it
// stands in its line.
TParametrIniFayla* FindParameterNamed(TGruppaParametrov* group, std::string_view name);

// The deepest group reached along path below group, or null when not even the first element
// matched; path then holds the part that was not matched.
TGruppaParametrov* FindGroupByPath(TGruppaParametrov* group, TAnsiString& path);

// How FindOrCreateGroup makes a group; null when it cannot. The default allocates without
// throwing. Tests install one that fails to reach the memory messages. Returns the previous
// allocator; null restores the default.
using GroupAllocator = TGruppaParametrov* (*)(const TAnsiString& name, TGruppaParametrov* parent);
GroupAllocator SetGroupAllocator(GroupAllocator allocator);

// The way that the last path given to FindOrCreateGroup with it went: for each level, the group
// and the slot of the sub-group taken there. Files list their sections in the order of the tree,
// so a path mostly takes the sub-groups that the one before took, or the ones after them; those
// are asked first. It only ever chooses which slots are compared first, so it may outlive the
// groups it names.
struct GroupPathCursor {
    struct Level {
        const TGruppaParametrov* group;
        std::uint32_t slot;
    };
    std::vector<Level> levels;
};

// Finds or creates the group of path («[A.B]» or «A.B») below group; null for an empty path.
// cursor, when given, is where the path before went below the same group, and becomes where
// this one went.
TGruppaParametrov* FindOrCreateGroup(TGruppaParametrov* group, const TAnsiString& path,
                                     std::int32_t lineNumber, std::uint8_t madeByJoin,
                                     GroupPathCursor* cursor = nullptr);

TAnsiString DisplayCaption(const TGruppaParametrov* group);
bool HasShownSubgroups(const TGruppaParametrov* group);

// Sorts the sub-groups of every level by name, case ignored, in the user's collation.
void SortSubgroupsByName(TGruppaParametrov* group);

// Takes one entry of the group selector; false stops the walk.
using NavigationSink = std::function<bool(const TAnsiString& text, TGruppaParametrov* group)>;
bool ListNavigationEntries(TGruppaParametrov* group, const NavigationSink& sink);
