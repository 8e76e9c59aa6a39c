#include "model/TGruppaParametrov.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/Operaciisostrokami.h"
#include "foundation/ReportError.h"
#include "model/GroupWalk.h"
#include "model/Ogranicheniya.h"
#include "platform/Codepage.h"
#include "platform/Locale.h"

namespace {

TGruppaParametrov* AllocateGroup(const TAnsiString& name, TGruppaParametrov* parent) {
    return new (std::nothrow) TGruppaParametrov(name, parent);
}

GroupAllocator groupAllocator = AllocateGroup;

// Arrays shorter than this are walked: a table would cost more than it saves.
constexpr std::uint32_t kShortestIndexedArray = 16;
constexpr std::size_t kSmallestTable = 32;

// A text's bytes before its first NUL, as names are compared.
std::string_view NameBytes(const TAnsiString& name) {
    return name.Data() != nullptr ? std::string_view(name.Data(), name.Length())
                                  : std::string_view();
}

// Equal as texts are: the name's bytes before its first NUL are exactly b, which holds no NUL.
bool SameName(const TAnsiString& a, std::string_view b) {
    const char* bytes = a.Data();
    if (bytes == nullptr || b.empty()) {
        return bytes == nullptr ? b.empty() : bytes[0] == '\0';
    }
    // The first NUL of a text lies within the count of its buffer, so a name that matches has
    // more than b's bytes there, and those bytes may be compared whole: a NUL among them, which
    // b cannot hold, is a difference all the same. Neighbouring names of a file tend to differ in
    // their last bytes (numbered sections), which are looked at before the call.
    const std::size_t n = b.size();
    return a.Buffer()->count > n && bytes[n] == '\0' && bytes[n - 1] == b[n - 1] &&
           std::memcmp(bytes, b.data(), n - 1) == 0;
}

// The caption of a navigation entry: the group's display caption, or the root's fixed title when
// that is empty.
TAnsiString EntryCaption(const TGruppaParametrov* group) {
    TAnsiString text = DisplayCaption(group);
    if (text.IsEmpty()) {
        text = "Корневая группа параметров"_cp;
    }
    return text;
}

}  // namespace

TParametrIniFayla* CreateNoParameter() {
    return nullptr;
}

bool DestroyParameter(TParametrIniFayla* parameter) {
    delete parameter;
    return true;
}

TGruppaParametrov* CreateNoGroup() {
    return nullptr;
}

bool DestroyGroup(TGruppaParametrov* group) {
    delete group;
    return true;
}

TGruppaParametrov::TGruppaParametrov(TAnsiString groupName, TGruppaParametrov* parentGroup)
    : parent(parentGroup), name(std::move(groupName)) {
    name.MoveToArena();
}

namespace {

// Reverses the order of the slots of an array in place.
void ReverseSlots(TOdnomernoeMnogestvoObyektov<TGruppaParametrov*>& slots) {
    std::reverse(slots.data, slots.data + slots.count);
}

// Destroys every group below top, whose own parameters are gone already, in the order in which
// the destructors would if each destroyed its sub-groups itself: a group's parameters, then its
// sub-groups one by one, each with its whole subtree. It walks down and up the tree instead of
// calling itself, so that a path of any depth costs no stack and no memory: a group's slots are
// reversed on the way down and taken from the end (the first sub-group comes first), and a group
// being taken apart keeps in its parent field the group to go back to.
void DestroySubtree(TGruppaParametrov* top) {
    ReverseSlots(top->subgroups);
    TGruppaParametrov* group = top;
    for (;;) {
        auto& subgroups = group->subgroups;
        if (subgroups.count > 0) {
            TGruppaParametrov* sub = subgroups.data[subgroups.count - 1];
            subgroups.data[subgroups.count - 1] = nullptr;
            // Keeping the capacity means that no storage is made or copied.
            subgroups.Resize(subgroups.count - 1, false, false, true);
            if (sub != nullptr) {
                sub->name = TAnsiString();
                sub->parameters.SetCount(0);
                ReverseSlots(sub->subgroups);
                sub->parent = group;
                group = sub;
            }
            continue;
        }
        if (group == top) {
            return;
        }
        TGruppaParametrov* up = group->parent;
        // Nothing is left in it: its destructor has nothing more to destroy.
        up->subgroups.destroy(group);
        group = up;
    }
}

}  // namespace

TGruppaParametrov::~TGruppaParametrov() {
    name = TAnsiString();
    // Every parameter dies through its virtual destructor, then every sub-group with its own
    // subtree.
    parameters.SetCount(0);
    DestroySubtree(this);
    subgroups.SetCount(0);
}

void TNameIndex::Reset() {
    std::fill(table.begin(), table.end(), Entry{});
    emptySlots.clear();
    indexed = 0;
    entries = 0;
}

void TNameIndex::Drop() {
    std::vector<Entry>().swap(table);
    std::vector<std::uint32_t>().swap(emptySlots);
    indexed = 0;
    entries = 0;
}

template <typename T>
void TNameIndex::Rehash(T* const* slots, std::size_t size) {
    std::vector<Entry> old(size);
    old.swap(table);
    const std::size_t mask = table.size() - 1;
    for (const Entry& entry : old) {
        if (entry.slot1 == 0) {
            continue;
        }
        if (slots[entry.slot1 - 1] == nullptr) {
            // Emptied since it was indexed; it is watched like any empty slot from now on.
            emptySlots.push_back(entry.slot1 - 1);
            --entries;
            continue;
        }
        std::size_t e = entry.hash & mask;
        while (table[e].slot1 != 0) {
            e = (e + 1) & mask;
        }
        table[e] = entry;
    }
}

template <typename T>
void TNameIndex::Insert(T* const* slots, std::uint32_t slot) {
    // At most three quarters of the entries are taken, so that a probe for a missing name ends
    // soon.
    if ((static_cast<std::size_t>(entries) + 1) * 4 > table.size() * 3) {
        Rehash(slots, table.empty() ? kSmallestTable : table.size() * 2);
    }
    const std::string_view name = NameBytes(slots[slot]->name);
    const std::uint32_t hash = HashBytes(name);
    const std::size_t mask = table.size() - 1;
    std::size_t e = hash & mask;
    while (table[e].slot1 != 0) {
        if (table[e].hash == hash) {
            const T* other = slots[table[e].slot1 - 1];
            if (other != nullptr && SameName(other->name, name)) {
                return;  // an element in a lower slot has this name and stays the one found
            }
        }
        e = (e + 1) & mask;
    }
    table[e] = Entry{slot + 1, hash};
    ++entries;
}

template <typename T>
void TNameIndex::Extend(T* const* slots, std::uint32_t count) {
    if (indexed >= count) {
        return;
    }
    // Many slots at once (a table built anew, an array filled before its first search) get the
    // table's final size at once instead of growing it step by step.
    const std::size_t needed = static_cast<std::size_t>(entries) + (count - indexed);
    std::size_t size = table.empty() ? kSmallestTable : table.size();
    while (needed * 4 > size * 3) {
        size *= 2;
    }
    if (size > table.size()) {
        Rehash(slots, size);
    }
    for (; indexed < count; ++indexed) {
        if (slots[indexed] == nullptr) {
            emptySlots.push_back(indexed);
        } else {
            Insert(slots, indexed);
        }
    }
}

template <typename T>
void TNameIndex::Refresh(T* const* slots, std::uint32_t count) {
    // A shorter array, or an empty slot that has been filled since, would make the table lie.
    bool stale = count < indexed;
    for (const std::uint32_t slot : emptySlots) {
        stale = stale || slot >= count || slots[slot] != nullptr;
    }
    if (stale) {
        Reset();
    }
    Extend(slots, count);
}

template <typename T>
std::int32_t TNameIndex::Search(T* const* slots, std::uint32_t count, std::string_view name) {
    const std::uint32_t hash = HashBytes(name);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::size_t mask = table.size() - 1;
        bool emptied = false;
        for (std::size_t e = hash & mask; table[e].slot1 != 0; e = (e + 1) & mask) {
            if (table[e].hash != hash) {
                continue;
            }
            const std::uint32_t slot = table[e].slot1 - 1;
            const T* element = slots[slot];
            if (element == nullptr) {
                emptied = true;  // a slot emptied since it was indexed: index anew
                break;
            }
            if (SameName(element->name, name)) {
                return static_cast<std::int32_t>(slot);
            }
        }
        if (!emptied) {
            return -1;
        }
        Reset();
        Extend(slots, count);
    }
    return -1;
}

template <typename T>
std::int32_t TNameIndex::Find(T* const* slots, std::uint32_t count, std::string_view name) {
    if (count < kShortestIndexedArray) {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (slots[i] != nullptr && SameName(slots[i]->name, name)) {
                return static_cast<std::int32_t>(i);
            }
        }
        return -1;
    }
    Refresh(slots, count);
    return Search(slots, count, name);
}

template <typename T>
std::int32_t TNameIndex::FindNear(T* const* slots, std::uint32_t count, std::string_view name,
                                  std::uint32_t near) {
    if (count < kShortestIndexedArray) {
        return Find(slots, count, name);  // the walk is as cheap
    }
    Refresh(slots, count);
    // Each indexed slot is empty, in the table, or left out of it because a lower slot holds its
    // name: with none left out, a slot that holds the name is the only one. Emptied slots that
    // the table still counts take nothing from this.
    if (static_cast<std::size_t>(entries) + emptySlots.size() == indexed) {
        for (std::uint32_t slot = near; slot < count && slot - near < 2; ++slot) {
            if (slots[slot] != nullptr && SameName(slots[slot]->name, name)) {
                return static_cast<std::int32_t>(slot);
            }
        }
    }
    return Search(slots, count, name);
}

template std::int32_t TNameIndex::Find(TParametrIniFayla* const*, std::uint32_t, std::string_view);
template std::int32_t TNameIndex::Find(TGruppaParametrov* const*, std::uint32_t, std::string_view);
template std::int32_t TNameIndex::FindNear(TGruppaParametrov* const*, std::uint32_t,
                                           std::string_view, std::uint32_t);

GroupAllocator SetGroupAllocator(GroupAllocator allocator) {
    const GroupAllocator previous = groupAllocator;
    groupAllocator = allocator != nullptr ? allocator : AllocateGroup;
    return previous;
}

TParametrIniFayla* FindParameter(TGruppaParametrov* group, const TAnsiString& name,
                                 std::int32_t& index) {
    index = -1;
    if (group == nullptr) {
        return nullptr;
    }
    index = group->parameterIndex.Find(group->parameters.data, group->parameters.count,
                                       NameBytes(name));
    return index >= 0 ? group->parameters.data[index] : nullptr;
}

TParametrIniFayla* FindParameter(TGruppaParametrov* group, const TAnsiString& name) {
    std::int32_t index = -1;
    return FindParameter(group, name, index);
}

TParametrIniFayla* FindParameterNamed(TGruppaParametrov* group, std::string_view name) {
    if (group == nullptr) {
        return nullptr;
    }
    const std::int32_t index =
        group->parameterIndex.Find(group->parameters.data, group->parameters.count, name);
    return index >= 0 ? group->parameters.data[index] : nullptr;
}

namespace {

// Notes in the cursor that the path took the sub-group in slot at the level depth below the
// cursor's first group, in place of whatever the cursor held from that level on.
void NoteLevel(GroupPathCursor& cursor, std::size_t depth, const TGruppaParametrov* group,
               std::int32_t slot) {
    cursor.levels.resize(depth);
    cursor.levels.push_back({group, static_cast<std::uint32_t>(slot)});
}

// The deepest group reached along path below group, or null when not even the first element
// matched. path becomes the part that was not matched (unchanged when nothing matched). element
// and rest are the first element of that part and what follows it, as SplitListItemView cuts
// them (element may lie in scratch), so that a caller who makes the missing group need not cut
// it again. With a cursor, depth is the level of group below the cursor's first group; each
// level taken moves it down one and is noted in the cursor.
TGruppaParametrov* Descend(TGruppaParametrov* group, std::string_view& path, std::string& scratch,
                           std::string_view& element, std::string_view& rest,
                           GroupPathCursor* cursor, std::size_t& depth) {
    TGruppaParametrov* deepest = nullptr;
    for (;;) {
        SplitListItemView(path, '.', scratch, element, rest);
        std::int32_t slot = -1;
        if (cursor == nullptr) {
            slot =
                group->subgroupIndex.Find(group->subgroups.data, group->subgroups.count, element);
        } else {
            // The sub-group that the path before took from this group, else the first one: a
            // path that goes deeper than the one before mostly starts with its first sub-group.
            const auto& levels = cursor->levels;
            const std::uint32_t near =
                depth < levels.size() && levels[depth].group == group ? levels[depth].slot : 0;
            slot = group->subgroupIndex.FindNear(group->subgroups.data, group->subgroups.count,
                                                 element, near);
            if (slot >= 0) {
                NoteLevel(*cursor, depth++, group, slot);
            }
        }
        if (slot < 0) {
            return deepest;
        }
        deepest = group->subgroups.data[slot];
        path = rest;
        if (path.empty()) {
            return deepest;
        }
        group = deepest;
    }
}

}  // namespace

TGruppaParametrov* FindGroupByPath(TGruppaParametrov* group, TAnsiString& path) {
    if (group == nullptr) {
        return nullptr;
    }
    std::string_view rest = NameBytes(path);
    std::string scratch;
    std::string_view element;
    std::string_view after;
    std::size_t depth = 0;
    TGruppaParametrov* found = Descend(group, rest, scratch, element, after, nullptr, depth);
    if (found != nullptr) {
        path = TAnsiString(rest.data(), static_cast<std::uint32_t>(rest.size()));
    }
    return found;
}

TGruppaParametrov* FindOrCreateGroup(TGruppaParametrov* group, const TAnsiString& path,
                                     std::int32_t lineNumber, std::uint8_t madeByJoin,
                                     GroupPathCursor* cursor) {
    if (group == nullptr) {
        return nullptr;
    }
    // Each turn of the loop is one level of the path: the rest of the path after the group made
    // last is looked at as a path of its own, below that group. The rest is a view into path,
    // never a copy, so a path of any depth costs time in proportion to its length.
    std::string_view view = NameBytes(path);
    std::string scratch;
    std::string_view element;
    std::size_t depth = 0;  // of group below the first one, as the cursor counts levels
    for (;;) {
        group->lineNumber = lineNumber;
        if (!view.empty() && view.front() == '[') {
            // The last byte goes whatever it is, so an unclosed header loses a character too.
            view = view.size() > 2 ? view.substr(1, view.size() - 2) : std::string_view();
        }
        view = TrimBytes(view.data(), view.size());
        if (view.empty()) {
            return nullptr;
        }

        std::string_view rest;
        TGruppaParametrov* found = Descend(group, view, scratch, element, rest, cursor, depth);
        if (found != nullptr && view.empty()) {
            return found;
        }
        TGruppaParametrov* parent = found != nullptr ? found : group;
        TGruppaParametrov* created = groupAllocator(
            TAnsiString::InArena(element.data(), static_cast<std::uint32_t>(element.size())),
            parent);
        if (created == nullptr) {
            ReportError("Недостаточно памяти, чтобы создать группу параметров"_cp, "Ошибка"_cp);
            return nullptr;
        }
        created->madeByJoin = madeByJoin;
        std::int32_t index = -1;
        bool added = false;
        try {
            // A group from the program's own allocator is new, so no slot can hold it.
            added = groupAllocator == AllocateGroup ? parent->subgroups.AddNew(created, index)
                                                    : parent->subgroups.add(created, index);
        } catch (...) {
            // The array could not grow: the group is nobody's yet.
            DestroyGroup(created);
            throw;
        }
        if (!added) {
            // A group that could not be stored has been disposed of by the array (created is
            // then null); one refused for another reason is freed here unless the array already
            // holds it.
            if (created != nullptr && parent->subgroups.IndexOf(created) < 0) {
                DestroyGroup(created);
            }
            ReportError("Недостаточно памяти, чтобы добавить группу параметров"_cp, "Ошибка"_cp);
            return nullptr;
        }
        if (cursor != nullptr) {
            NoteLevel(*cursor, depth++, parent, index);
        }
        if (rest.empty()) {
            group->lineNumber = 0;
            return created;
        }
        group = created;
        view = rest;
    }
}

TAnsiString DisplayCaption(const TGruppaParametrov* group) {
    return group->caption.IsEmpty() ? group->name : group->caption;
}

bool HasShownSubgroups(const TGruppaParametrov* group) {
    // The answer is whether any group below this one is shown. The direct sub-groups are the
    // likeliest and cheapest to ask, so they are asked before the walk goes deeper.
    const auto& subgroups = group->subgroups;
    for (std::uint32_t i = 0; i < subgroups.count; ++i) {
        if (subgroups.data[i] != nullptr && subgroups.data[i]->shown != 0) {
            return true;
        }
    }
    return !WalkGroups(group, [group](const TGruppaParametrov* below) {
        return below != group && below->shown != 0 ? GroupVisit::Stop : GroupVisit::Descend;
    });
}

namespace {

// Replays the selection sort of one group's slots: for each position j from the front, an empty
// slot takes the pointer of the last slot (and the count of slots shrinks), otherwise the first
// slot at or after j whose name compares least is swapped into j. The comparison is the user's
// collation with case ignored, made once per name as a sort key; the empty name sorts first.
// A tournament tree over the slots holds, in each node, the first slot of the least name below
// it, so each step costs log n comparisons of keys instead of a walk of all later slots, and the
// swaps, ties included, are exactly those of the walk. Returns the count of slots in use.
std::uint32_t SortSlots(TGruppaParametrov** slots, std::uint32_t n) {
    if (n <= 1) {
        return n == 1 && slots[0] != nullptr ? 1 : 0;
    }
    constexpr std::uint32_t kNone = UINT32_MAX;
    std::vector<std::string> keys(n);
    std::vector<std::uint32_t> keyOf(n);  // the key of the group in each slot
    for (std::uint32_t i = 0; i < n; ++i) {
        keyOf[i] = i;
        if (slots[i] != nullptr && !slots[i]->name.IsEmpty()) {
            platform::CollationKeyNoCase1251(slots[i]->name.Data(), keys[i]);
            // Any name that is not empty sorts after the empty one, whose key is empty; without
            // a collator every other name compares equal, as the comparison then finds none less.
            keys[i].insert(keys[i].begin(), '\x01');
        }
    }
    std::uint32_t leaves = 1;
    while (leaves < n) {
        leaves *= 2;
    }
    // Node k has children 2k and 2k+1; leaf i is node leaves + i. kNone: no slot below.
    std::vector<std::uint32_t> tree(2 * static_cast<std::size_t>(leaves), kNone);
    const auto better = [&](std::uint32_t a, std::uint32_t b) {
        // a lies before b; b wins only with a name that compares less.
        if (a == kNone) {
            return b;
        }
        if (b == kNone) {
            return a;
        }
        return keys[keyOf[b]] < keys[keyOf[a]] ? b : a;
    };
    const auto update = [&](std::uint32_t slot, bool inPlay) {
        std::size_t node = leaves + static_cast<std::size_t>(slot);
        tree[node] = inPlay ? slot : kNone;
        for (node /= 2; node >= 1; node /= 2) {
            tree[node] = better(tree[2 * node], tree[2 * node + 1]);
        }
    };
    for (std::uint32_t i = 0; i < n; ++i) {
        tree[leaves + static_cast<std::size_t>(i)] = slots[i] != nullptr ? i : kNone;
    }
    for (std::size_t node = leaves - 1; node >= 1; --node) {
        tree[node] = better(tree[2 * node], tree[2 * node + 1]);
    }

    std::uint32_t j = 0;
    while (j < n) {
        if (slots[j] == nullptr) {
            // Empty slots are filled from the end, so the sorted groups stand together at the
            // front and the empty slots gather behind them.
            slots[j] = slots[n - 1];
            keyOf[j] = keyOf[n - 1];
            slots[n - 1] = nullptr;
            update(n - 1, false);
            --n;
            if (j < n) {
                update(j, slots[j] != nullptr);
            }
            continue;
        }
        // Slots before j are out of play and so are those from n on: the root names the first
        // slot of the least name among j .. n-1.
        const std::uint32_t m = tree[1];
        if (m != j) {
            std::swap(slots[j], slots[m]);
            std::swap(keyOf[j], keyOf[m]);
            update(m, true);
        }
        update(j, false);
        ++j;
    }
    return n;
}

}  // namespace

void SortSubgroupsByName(TGruppaParametrov* group) {
    // Every group's sub-groups are sorted on their own, before the walk takes them; the slots
    // that the sort empties are passed over.
    WalkGroups(group, [](TGruppaParametrov* next) {
        SortSlots(next->subgroups.data, next->subgroups.count);
        // The groups have changed places; the lookup table has to follow them.
        next->subgroupIndex.Reset();
        return GroupVisit::Descend;
    });
}

bool ListNavigationEntries(TGruppaParametrov* group, const NavigationSink& sink) {
    if (group->parent != nullptr) {
        if (!sink(TAnsiString("<- ") + EntryCaption(group->parent), group->parent)) {
            return false;
        }
    }
    if (HasShownSubgroups(group)) {
        if (!sink(TAnsiString("[") + EntryCaption(group) + "]", group)) {
            return false;
        }
    }
    return ForEachSubgroup(group, [&sink](TGruppaParametrov* sub, std::uint32_t) {
        return sub->subgroups.count == 0 || !HasShownSubgroups(sub) ||
               sink(DisplayCaption(sub), sub);
    });
}
