#pragma once
// The parameter tree: a group holds its parameters and its sub-groups and owns both; every group
// but the root stands for one section «[A.B.C]» of the settings file. Lookup by name and path,
// creation along a path, the sort by names and the entries of the group selector.

#include <cstdint>
#include <functional>

#include "foundation/Tansistring.h"
#include "model/TParametrIniFayla.h"

class TGruppaParametrov;

TParametrIniFayla* CreateNoParameter();
bool DestroyParameter(TParametrIniFayla* parameter);
TGruppaParametrov* CreateNoGroup();
bool DestroyGroup(TGruppaParametrov* group);

class TGruppaParametrov {
  public:
    TGruppaParametrov* parent = nullptr;  // not owned; null for the root
    TAnsiString name;                     // this group's own path element
    TAnsiString caption;
    std::uint8_t shown = 0;
    std::uint8_t madeByJoin = 0;  // made by a join line; never written to the settings file
    TOdnomernoeMnogestvoObyektov<TParametrIniFayla*> parameters{CreateNoParameter, DestroyParameter,
                                                                false, 16};
    TOdnomernoeMnogestvoObyektov<TGruppaParametrov*> subgroups{CreateNoGroup, DestroyGroup, false,
                                                               16};
    std::int32_t lineNumber = 0;  // the file line a reader works on, for messages only

    TGruppaParametrov(TAnsiString groupName, TGruppaParametrov* parentGroup);
    ~TGruppaParametrov();
    TGruppaParametrov(const TGruppaParametrov&) = delete;
    TGruppaParametrov& operator=(const TGruppaParametrov&) = delete;
};

// The group's own parameter of that exact name, or null (index -1).
TParametrIniFayla* FindParameter(TGruppaParametrov* group, const TAnsiString& name,
                                 std::int32_t& index);
TParametrIniFayla* FindParameter(TGruppaParametrov* group, const TAnsiString& name);

// The deepest group reached along path below group, or null when not even the first element
// matched; path then holds the part that was not matched.
TGruppaParametrov* FindGroupByPath(TGruppaParametrov* group, TAnsiString& path);

// How FindOrCreateGroup makes a group; null when it cannot. The default allocates without
// throwing. Tests install one that fails to reach the memory messages. Returns the previous
// allocator; null restores the default.
using GroupAllocator = TGruppaParametrov* (*)(const TAnsiString& name, TGruppaParametrov* parent);
GroupAllocator SetGroupAllocator(GroupAllocator allocator);

// Finds or creates the group of path («[A.B]» or «A.B») below group; null for an empty path.
TGruppaParametrov* FindOrCreateGroup(TGruppaParametrov* group, TAnsiString path,
                                     std::int32_t lineNumber, std::uint8_t madeByJoin);

TAnsiString DisplayCaption(const TGruppaParametrov* group);
bool HasShownSubgroups(const TGruppaParametrov* group);

// Sorts the sub-groups of every level by name, case ignored, in the user's collation.
void SortSubgroupsByName(TGruppaParametrov* group);

// Takes one entry of the group selector; false stops the walk.
using NavigationSink = std::function<bool(const TAnsiString& text, TGruppaParametrov* group)>;
bool ListNavigationEntries(TGruppaParametrov* group, const NavigationSink& sink);
