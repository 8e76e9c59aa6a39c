#include "model/TGruppaParametrov.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "foundation/ReportError.h"
#include "model/Ogranicheniya.h"
#include "platform/Codepage.h"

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
    // strncmp stops at the NUL of a shorter name, which b cannot match.
    return std::strncmp(bytes, b.data(), b.size()) == 0 && bytes[b.size()] == '\0';
}

// FNV-1a.
std::uint32_t HashName(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return hash;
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
    : parent(parentGroup), name(std::move(groupName)) {}

TGruppaParametrov::~TGruppaParametrov() {
    name = TAnsiString();
    // Shrinking the arrays runs their destroy hooks: every parameter dies through its virtual
    // destructor and every sub-group takes its own subtree with it.
    parameters.SetCount(0);
    subgroups.SetCount(0);
}

void TNameIndex::Reset() {
    std::fill(table.begin(), table.end(), 0u);
    emptySlots.clear();
    indexed = 0;
    entries = 0;
}

template <typename T>
void TNameIndex::Rehash(T* const* slots, std::size_t size) {
    std::vector<std::uint32_t> old(size, 0u);
    old.swap(table);
    const std::size_t mask = table.size() - 1;
    for (const std::uint32_t entry : old) {
        if (entry == 0) {
            continue;
        }
        const T* element = slots[entry - 1];
        if (element == nullptr) {
            // Emptied since it was indexed; it is watched like any empty slot from now on.
            emptySlots.push_back(entry - 1);
            --entries;
            continue;
        }
        std::size_t e = HashName(NameBytes(element->name)) & mask;
        while (table[e] != 0) {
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
    const std::size_t mask = table.size() - 1;
    std::size_t e = HashName(name) & mask;
    while (table[e] != 0) {
        const T* other = slots[table[e] - 1];
        if (other != nullptr && SameName(other->name, name)) {
            return;  // an element in a lower slot has this name and stays the one found
        }
        e = (e + 1) & mask;
    }
    table[e] = slot + 1;
    ++entries;
}

template <typename T>
void TNameIndex::Extend(T* const* slots, std::uint32_t count) {
    for (; indexed < count; ++indexed) {
        if (slots[indexed] == nullptr) {
            emptySlots.push_back(indexed);
        } else {
            Insert(slots, indexed);
        }
    }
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
    // A shorter array, or an empty slot that has been filled since, would make the table lie.
    bool stale = count < indexed;
    for (const std::uint32_t slot : emptySlots) {
        stale = stale || slot >= count || slots[slot] != nullptr;
    }
    if (stale) {
        Reset();
    }
    Extend(slots, count);
    const std::uint32_t hash = HashName(name);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::size_t mask = table.size() - 1;
        bool emptied = false;
        for (std::size_t e = hash & mask; table[e] != 0; e = (e + 1) & mask) {
            const T* element = slots[table[e] - 1];
            if (element == nullptr) {
                emptied = true;  // a slot emptied since it was indexed: index anew
                break;
            }
            if (SameName(element->name, name)) {
                return static_cast<std::int32_t>(table[e] - 1);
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

template std::int32_t TNameIndex::Find(TParametrIniFayla* const*, std::uint32_t, std::string_view);
template std::int32_t TNameIndex::Find(TGruppaParametrov* const*, std::uint32_t, std::string_view);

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

TGruppaParametrov* FindGroupByPath(TGruppaParametrov* group, TAnsiString& path) {
    if (group == nullptr) {
        return nullptr;
    }
    TAnsiString first;
    TAnsiString rest;
    SplitListItem(path, '.', first, rest);
    const std::int32_t slot =
        group->subgroupIndex.Find(group->subgroups.data, group->subgroups.count, NameBytes(first));
    if (slot < 0) {
        return nullptr;
    }
    TGruppaParametrov* match = group->subgroups.data[slot];
    path = rest;
    if (!path.IsEmpty()) {
        // A failed search below leaves path as the rest, so the caller sees what is missing.
        TGruppaParametrov* deeper = FindGroupByPath(match, path);
        if (deeper != nullptr) {
            return deeper;
        }
    }
    return match;
}

TGruppaParametrov* FindOrCreateGroup(TGruppaParametrov* group, TAnsiString path,
                                     std::int32_t lineNumber, std::uint8_t madeByJoin) {
    if (group == nullptr) {
        return nullptr;
    }
    group->lineNumber = lineNumber;
    const auto length = static_cast<std::int32_t>(path.Length());
    if (length > 0 && path.Data()[0] == '[') {
        // The last byte goes whatever it is, so an unclosed header loses a character too.
        path = path.SubString(2, length - 2);
    }
    path = path.Trim();
    if (path.IsEmpty()) {
        return nullptr;
    }

    TGruppaParametrov* found = FindGroupByPath(group, path);
    if (found != nullptr && path.IsEmpty()) {
        return found;
    }
    TGruppaParametrov* parent = found != nullptr ? found : group;

    TAnsiString first;
    TAnsiString rest;
    SplitListItem(path, '.', first, rest);
    TGruppaParametrov* created = groupAllocator(first, parent);
    if (created == nullptr) {
        ReportError("Недостаточно памяти, чтобы создать группу параметров"_cp, "Ошибка"_cp);
        return nullptr;
    }
    created->madeByJoin = madeByJoin;
    std::int32_t index = -1;
    if (!parent->subgroups.add(created, index)) {
        // A group that could not be stored has been disposed of by the array (created is then
        // null); one refused for another reason is freed here unless the array already holds it.
        if (created != nullptr && parent->subgroups.IndexOf(created) < 0) {
            DestroyGroup(created);
        }
        ReportError("Недостаточно памяти, чтобы добавить группу параметров"_cp, "Ошибка"_cp);
        return nullptr;
    }
    if (!rest.IsEmpty()) {
        return FindOrCreateGroup(created, rest, lineNumber, madeByJoin);
    }
    group->lineNumber = 0;
    return created;
}

TAnsiString DisplayCaption(const TGruppaParametrov* group) {
    return group->caption.IsEmpty() ? group->name : group->caption;
}

bool HasShownSubgroups(const TGruppaParametrov* group) {
    const auto& subgroups = group->subgroups;
    for (std::uint32_t i = 0; i < subgroups.count; ++i) {
        if (subgroups.data[i] != nullptr && subgroups.data[i]->shown != 0) {
            return true;
        }
    }
    for (std::uint32_t i = 0; i < subgroups.count; ++i) {
        if (subgroups.data[i] != nullptr && HasShownSubgroups(subgroups.data[i])) {
            return true;
        }
    }
    return false;
}

void SortSubgroupsByName(TGruppaParametrov* group) {
    TGruppaParametrov** slots = group->subgroups.data;
    std::uint32_t n = group->subgroups.count;
    std::uint32_t j = 0;
    while (j < n) {
        if (slots[j] == nullptr) {
            // Empty slots are filled from the end, so the sorted groups stand together at the
            // front and the empty slots gather behind them.
            slots[j] = slots[n - 1];
            slots[n - 1] = nullptr;
            --n;
            continue;
        }
        std::uint32_t m = j;
        for (std::uint32_t k = j + 1; k < n; ++k) {
            // An empty slot further on is skipped here; it is filled when j reaches it.
            if (slots[k] != nullptr &&
                TAnsiString::CompareNoCase(slots[k]->name, slots[m]->name) == -1) {
                m = k;
            }
        }
        if (m != j) {
            std::swap(slots[j], slots[m]);
        }
        ++j;
    }
    // The groups have changed places; the lookup table has to follow them.
    group->subgroupIndex.Reset();
    for (std::uint32_t i = 0; i < n; ++i) {
        SortSubgroupsByName(slots[i]);
    }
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
    for (std::uint32_t i = 0; i < group->subgroups.count; ++i) {
        TGruppaParametrov* sub = group->subgroups.data[i];
        if (sub != nullptr && sub->subgroups.count > 0 && HasShownSubgroups(sub)) {
            if (!sink(DisplayCaption(sub), sub)) {
                return false;
            }
        }
    }
    return true;
}
