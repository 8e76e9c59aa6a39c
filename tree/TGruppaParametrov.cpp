#include "tree/TGruppaParametrov.h"

#include <new>
#include <utility>

#include "launch/ReportError.h"
#include "platform/Codepage.h"
#include "typefile/Ogranicheniya.h"

namespace {

TGruppaParametrov* AllocateGroup(const TAnsiString& name, TGruppaParametrov* parent) {
    return new (std::nothrow) TGruppaParametrov(name, parent);
}

GroupAllocator groupAllocator = AllocateGroup;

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
    for (std::uint32_t i = 0; i < group->parameters.count; ++i) {
        TParametrIniFayla* parameter = group->parameters.data[i];
        if (parameter != nullptr && parameter->name == name) {
            index = static_cast<std::int32_t>(i);
            return parameter;
        }
    }
    return nullptr;
}

TParametrIniFayla* FindParameter(TGruppaParametrov* group, const TAnsiString& name) {
    std::int32_t index = -1;
    return FindParameter(group, name, index);
}

TGruppaParametrov* FindGroupByPath(TGruppaParametrov* group, TAnsiString& path) {
    if (group == nullptr) {
        return nullptr;
    }
    TAnsiString first;
    TAnsiString rest;
    SplitListItem(path, '.', first, rest);
    TGruppaParametrov* match = nullptr;
    for (std::uint32_t i = 0; i < group->subgroups.count; ++i) {
        TGruppaParametrov* sub = group->subgroups.data[i];
        if (sub != nullptr && sub->name == first) {
            match = sub;
            break;
        }
    }
    if (match == nullptr) {
        return nullptr;
    }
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
