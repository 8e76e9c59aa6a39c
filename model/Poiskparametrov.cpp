#include "model/Poiskparametrov.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "model/GroupWalk.h"
#include "model/TGruppaParametrov.h"
#include "model/TpifLink.h"
#include "platform/Locale.h"

namespace {

// Fields and rows are kept apart by a zero byte, which no folded text holds, so that no match
// runs from one field into the next.
constexpr char kSeparator = 0;

// Every group of the tree below root, root first, parents before their sub-groups.
std::vector<TGruppaParametrov*> AllGroups(TGruppaParametrov* root) {
    std::vector<TGruppaParametrov*> groups;
    WalkGroups(root, [&groups](TGruppaParametrov* group) {
        groups.push_back(group);
        return GroupVisit::Descend;
    });
    return groups;
}

}  // namespace

TPoiskParametrov::TPoiskParametrov() {
    platform::SearchFoldTable1251(fold);
}

void TPoiskParametrov::Clear() {
    built = false;
    rows.clear();
    texts.clear();
    starts.clear();
    changedTexts.clear();
    changed.clear();
    rowsOf.clear();
    pending.clear();
}

TAnsiString TPoiskParametrov::SectionPath(const TGruppaParametrov* group) {
    std::vector<const TGruppaParametrov*> chain;
    for (const TGruppaParametrov* g = group; g != nullptr && g->parent != nullptr; g = g->parent) {
        chain.push_back(g);
    }
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty()) {
            path += '.';
        }
        if (const char* name = (*it)->name.Data()) {
            path += name;
        }
    }
    return TAnsiString(path.c_str());
}

void TPoiskParametrov::AppendFolded(std::string& out, std::string_view text) const {
    for (const char c : text) {
        if (const unsigned char folded = fold[static_cast<unsigned char>(c)]) {
            out += static_cast<char>(folded);
        }
    }
}

std::string TPoiskParametrov::Fold(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    AppendFolded(out, text);
    return out;
}

namespace {

std::string_view View(const TAnsiString& text) {
    return text.Data() != nullptr ? std::string_view(text.Data()) : std::string_view();
}

}  // namespace

void TPoiskParametrov::Build(TGruppaParametrov* root, const ValueSource& source) {
    Clear();
    if (root == nullptr) {
        built = true;
        return;
    }
    const std::vector<TGruppaParametrov*> groups = AllGroups(root);
    // Whether a group has a shown group anywhere below it, children before their parents.
    std::unordered_map<const TGruppaParametrov*, bool> shownBelow;
    shownBelow.reserve(groups.size());
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        bool any = false;
        for (std::uint32_t i = 0; i < (*it)->subgroups.Count() && !any; ++i) {
            const TGruppaParametrov* sub = (*it)->subgroups.data[i];
            any = sub != nullptr && (sub->shown != 0 || shownBelow[sub]);
        }
        shownBelow[*it] = any;
    }
    // The views that the group list reaches: the root, and from a view every sub-group that has
    // sub-groups with a shown one below them. Each view's shown sub-groups are its pages.
    std::vector<TGruppaParametrov*> views;
    std::unordered_map<const TGruppaParametrov*, bool> reached;
    for (TGruppaParametrov* group : groups) {
        const bool isView = group == root || (group->subgroups.Count() > 0 && shownBelow[group] &&
                                              group->parent != nullptr && reached[group->parent]);
        reached[group] = isView;
        if (isView) {
            views.push_back(group);
        }
    }
    // The groups of parameters that links stand for, which are not the pages of the links.
    std::unordered_map<const TParametrIniFayla*, const TGruppaParametrov*> homeOf;
    for (TGruppaParametrov* view : views) {
        for (std::uint32_t s = 0; s < view->subgroups.Count(); ++s) {
            TGruppaParametrov* page = view->subgroups.data[s];
            if (page == nullptr || page->shown == 0) {
                continue;
            }
            for (std::uint32_t i = 0; i < page->parameters.Count(); ++i) {
                TParametrIniFayla* entry = page->parameters.data[i];
                TParametrIniFayla* parameter = FollowLinks(entry);
                if (parameter == nullptr || parameter->shown == 0 || parameter->kind < kKindText ||
                    parameter->kind > kKindEnum) {
                    continue;
                }
                if (entry != parameter) {
                    homeOf.emplace(parameter, nullptr);
                }
                rows.push_back({page, i, parameter});
            }
        }
    }
    if (!homeOf.empty()) {
        for (TGruppaParametrov* group : groups) {
            for (std::uint32_t i = 0; i < group->parameters.Count(); ++i) {
                auto it = homeOf.find(group->parameters.data[i]);
                if (it != homeOf.end() && it->second == nullptr) {
                    it->second = group;
                }
            }
        }
    }
    starts.reserve(rows.size() + 1);
    const TGruppaParametrov* pathOf = nullptr;
    std::string foldedPath;
    for (const Row& row : rows) {
        starts.push_back(texts.size());
        const TGruppaParametrov* home = row.page;
        if (row.page->parameters.data[row.position] != row.parameter) {
            auto it = homeOf.find(row.parameter);
            home = it != homeOf.end() ? it->second : nullptr;
        }
        if (home != pathOf || starts.size() == 1) {
            pathOf = home;
            foldedPath = home != nullptr ? Fold(View(SectionPath(home))) : std::string();
        }
        AppendFolded(texts, View(row.parameter->DisplayCaption()));
        texts += kSeparator;
        AppendFolded(texts, View(row.parameter->name));
        texts += kSeparator;
        texts += foldedPath;
        texts += kSeparator;
        AppendFolded(texts, View(source(row.parameter)));
        texts += kSeparator;
    }
    starts.push_back(texts.size());
    changed.assign(rows.size(), 0);
    rowsOf.reserve(rows.size());
    for (std::uint32_t r = 0; r < rows.size(); ++r) {
        rowsOf.emplace_back(rows[r].parameter, r);
    }
    std::sort(rowsOf.begin(), rowsOf.end());
    built = true;
}

void TPoiskParametrov::ValueChanged(TParametrIniFayla* parameter) {
    if (built && parameter != nullptr) {
        pending.insert(parameter);
    }
}

std::string TPoiskParametrov::RowText(const Row& row, const TAnsiString& value) const {
    // The fields that do not change are those of the buffer, up to the value.
    const std::uint32_t r = static_cast<std::uint32_t>(&row - rows.data());
    const char* begin = texts.data() + starts[r];
    const char* end = texts.data() + starts[r + 1];
    int separators = 0;
    const char* valueStart = begin;
    while (valueStart < end && separators < 3) {
        if (*valueStart++ == kSeparator) {
            ++separators;
        }
    }
    std::string text(begin, valueStart);
    AppendFolded(text, View(value));
    text += kSeparator;
    return text;
}

void TPoiskParametrov::Refresh(const ValueSource& source) {
    for (TParametrIniFayla* parameter : pending) {
        const TAnsiString value = source(parameter);
        auto it = std::lower_bound(rowsOf.begin(), rowsOf.end(),
                                   std::make_pair(parameter, std::uint32_t{0}));
        for (; it != rowsOf.end() && it->first == parameter; ++it) {
            changedTexts[it->second] = RowText(rows[it->second], value);
            changed[it->second] = 1;
        }
    }
    pending.clear();
}

std::uint32_t TPoiskParametrov::Search(const std::string& folded, std::uint32_t from,
                                       std::size_t limit, std::uint32_t scanLimit,
                                       std::vector<std::uint32_t>& found) const {
    const std::uint32_t count = RowCount();
    if (folded.empty() || from >= count) {
        return count;
    }
    const std::size_t before = found.size();
    std::uint32_t end = scanLimit >= count - from ? count : from + scanLimit;
    const char* base = texts.data();
    std::uint64_t position = starts[from];
    std::uint64_t stop = starts[end];
    while (position < stop) {
        const void* hit = memmem(base + position, stop - position, folded.data(), folded.size());
        if (hit == nullptr) {
            break;
        }
        const std::uint64_t offset =
            static_cast<std::uint64_t>(static_cast<const char*>(hit) - base);
        const auto next = std::upper_bound(starts.begin() + from, starts.begin() + end, offset);
        const std::uint32_t row = static_cast<std::uint32_t>(next - starts.begin()) - 1;
        if (changed[row] == 0) {
            found.push_back(row);
        }
        position = starts[row + 1];
        if (found.size() - before >= limit) {
            end = row + 1;
            break;
        }
    }
    // Rows whose texts were made anew are looked at in their own texts.
    const std::size_t plain = found.size();
    for (auto it = changedTexts.lower_bound(from); it != changedTexts.end() && it->first < end;
         ++it) {
        if (it->second.find(folded) != std::string::npos) {
            found.push_back(it->first);
        }
    }
    if (found.size() > plain) {
        std::inplace_merge(found.begin() + static_cast<std::ptrdiff_t>(before),
                           found.begin() + static_cast<std::ptrdiff_t>(plain), found.end());
    }
    return end;
}
