#include "model/Poiskparametrov.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "model/GroupWalk.h"
#include "model/TGruppaParametrov.h"
#include "model/TpifAnsiString.h"
#include "model/TpifEnum.h"
#include "model/TpifLink.h"
#include "platform/Locale.h"

namespace {

// Fields and rows are kept apart by a zero byte, which no folded text holds, so that no match
// runs from one field into the next.
constexpr char kSeparator = 0;

// What a row's caption, key and value take on average in a set of short values, for the room
// made before the texts are written.
constexpr std::size_t kTextBytesPerRow = 32;

// The two ways of «е»: «ё» and «Ё» fold as «е» does, so that either finds the other.
constexpr unsigned char kSmallIe = 0xE5;
constexpr unsigned char kSmallIo = 0xB8;
constexpr unsigned char kCapitalIo = 0xA8;

}  // namespace

TPoiskParametrov::TPoiskParametrov() {
    platform::SearchFoldTable1251(fold);
    fold[kSmallIo] = fold[kSmallIe];
    fold[kCapitalIo] = fold[kSmallIe];
}

TPoiskParametrov::Bytes::Bytes(Bytes&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)),
      used(std::exchange(other.used, 0)),
      room(std::exchange(other.room, 0)) {}

TPoiskParametrov::Bytes& TPoiskParametrov::Bytes::operator=(Bytes&& other) noexcept {
    if (this != &other) {
        std::free(bytes);
        bytes = std::exchange(other.bytes, nullptr);
        used = std::exchange(other.used, 0);
        room = std::exchange(other.room, 0);
    }
    return *this;
}

TPoiskParametrov::Bytes::~Bytes() {
    std::free(bytes);
}

void TPoiskParametrov::Bytes::clear() {
    std::free(bytes);
    bytes = nullptr;
    used = 0;
    room = 0;
}

void TPoiskParametrov::Bytes::Reallocate(std::size_t count) {
    if (count == 0) {
        clear();
        return;
    }
    void* moved = std::realloc(bytes, count);
    if (moved == nullptr) {
        throw std::bad_alloc();
    }
    bytes = static_cast<char*>(moved);
    room = count;
}

void TPoiskParametrov::Bytes::reserve(std::size_t count) {
    if (count > room) {
        Reallocate(count);
    }
}

void TPoiskParametrov::Bytes::resize(std::size_t count) {
    if (count > room) {
        Reallocate(std::max(count, room + room / 2));
    }
    used = count;
}

void TPoiskParametrov::Bytes::shrink_to_fit() {
    if (used < room) {
        Reallocate(used);
    }
}

void TPoiskParametrov::Clear() {
    built = false;
    rowCount = 0;
    positions.clear();
    pages.clear();
    texts.clear();
    starts.clear();
    wideStarts.clear();
    runs.clear();
    nodes.clear();
    nodeNames.clear();
    nodeCaptions.clear();
    groupNodes.clear();
    matchedFor.clear();
    groupMatches.clear();
    changedTexts.clear();
    flags.clear();
    rowsOf.clear();
    pending.clear();
}

TAnsiString TPoiskParametrov::SectionPath(const TGruppaParametrov* group) {
    std::vector<const TGruppaParametrov*> chain;
    // The root has no parent and ends the walk before it is added, so the root itself, like null,
    // gives an empty path.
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

template <typename Out>
void TPoiskParametrov::AppendFolded(Out& out, std::string_view text) const {
    // Written through a pointer: appending byte by byte checks the room at every byte.
    const std::size_t at = out.size();
    out.resize(at + text.size());
    char* next = out.data() + at;
    for (const char c : text) {
        const unsigned char folded = fold[static_cast<unsigned char>(c)];
        *next = static_cast<char>(folded);
        next += folded != 0 ? 1 : 0;
    }
    out.resize(static_cast<std::size_t>(next - out.data()));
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

namespace {

// The caption of a parameter or a group: its own when it has one, else its name; a reference,
// since a copy would count a reference of the tree's text.
template <typename T>
const TAnsiString& ShownName(const T* item) {
    return item->caption.IsEmpty() ? item->name : item->caption;
}

}  // namespace

void TPoiskParametrov::AppendStoredValue(const TParametrIniFayla* parameter, std::string& out) {
    switch (parameter->kind) {
        case kKindText:
            out += View(static_cast<const TpifAnsiString*>(parameter)->value);
            return;
        case kKindEnum: {
            // The names that the value holds, joined as ToText joins them outside a save.
            const auto* list = static_cast<const TpifEnum*>(parameter);
            bool any = false;
            for (std::uint32_t i = 0; i < list->values.Count(); ++i) {
                const TpifEnumValue* element = list->values.data[i];
                if (element == nullptr) {
                    continue;
                }
                const bool takes = list->combinations != 0
                                       ? (element->number & list->value) == element->number
                                       : element->number == list->value;
                if (!takes || element->name.IsEmpty()) {
                    continue;
                }
                if (any) {
                    out += " | ";
                }
                out += View(element->name);
                any = true;
            }
            return;
        }
        default: {
            // The other kinds write a number; only forms beyond the quick ones make a text.
            char quick[64];
            const std::uint32_t length = parameter->TextInto(quick, sizeof quick);
            if (length != kTextNotWritten) {
                out.append(quick, length);
            } else {
                out += View(parameter->ToText());
            }
            return;
        }
    }
}

void TPoiskParametrov::Build(TGruppaParametrov* root, const ValueSource& source) {
    BuildWith(root, [this, &source](TParametrIniFayla* parameter) {
        AppendFolded(texts, View(source(parameter)));
    });
}

void TPoiskParametrov::Build(TGruppaParametrov* root) {
    static const std::atomic<bool> never{false};
    BuildUnlessStopped(root, never);
}

void TPoiskParametrov::BuildUnlessStopped(TGruppaParametrov* root, const std::atomic<bool>& stop) {
    std::string value;
    BuildWith(
        root,
        [this, &value](TParametrIniFayla* parameter) {
            value.clear();
            AppendStoredValue(parameter, value);
            AppendFolded(texts, value);
        },
        &stop);
}

template <typename AppendValue>
void TPoiskParametrov::BuildWith(TGruppaParametrov* root, const AppendValue& appendValue,
                                 const std::atomic<bool>* stop) {
    Clear();
    if (root == nullptr) {
        built = true;
        return;
    }
    // Looked at once per page and every few thousand rows: a stop costs at most that much work.
    const auto stopped = [this, stop] {
        if (stop == nullptr || !stop->load(std::memory_order_relaxed)) {
            return false;
        }
        Clear();
        return true;
    };
    // Every group in pre-order, with the number of its parent there, and whether it has a shown
    // group anywhere below it (known once its subtree has been walked).
    std::vector<TGruppaParametrov*> groups;
    std::vector<std::uint32_t> parentOf;
    std::vector<std::uint8_t> shownBelow;
    std::vector<std::uint32_t> open;
    WalkGroups(
        root,
        [&](TGruppaParametrov* group) {
            parentOf.push_back(open.empty() ? UINT32_MAX : open.back());
            open.push_back(static_cast<std::uint32_t>(groups.size()));
            groups.push_back(group);
            shownBelow.push_back(0);
            return GroupVisit::Descend;
        },
        [&](TGruppaParametrov* group) {
            const std::uint32_t at = open.back();
            open.pop_back();
            if (!open.empty() && (group->shown != 0 || shownBelow[at] != 0)) {
                shownBelow[open.back()] = 1;
            }
        });
    // The views that the group list reaches: the root, and from a view every sub-group that has
    // sub-groups with a shown one below them. Each view's shown sub-groups are its pages.
    std::vector<TGruppaParametrov*> views;
    std::vector<std::uint8_t> reached(groups.size(), 0);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const TGruppaParametrov* group = groups[g];
        const bool isView = g == 0 || (group->subgroups.Count() > 0 && shownBelow[g] != 0 &&
                                       group->parent != nullptr && reached[parentOf[g]] != 0);
        reached[g] = isView ? 1 : 0;
        if (isView) {
            views.push_back(groups[g]);
        }
    }
    // The groups of parameters that links stand for, which are not the pages of the links.
    std::unordered_map<const TParametrIniFayla*, const TGruppaParametrov*> homeOf;
    // A pass to learn the rows and the parameters that links stand for; the next one writes them.
    const auto indexed = [](TParametrIniFayla* parameter) {
        return parameter != nullptr && parameter->shown != 0 && parameter->kind >= kKindText &&
               parameter->kind <= kKindEnum;
    };
    std::size_t rows = 0;
    for (TGruppaParametrov* view : views) {
        for (std::uint32_t s = 0; s < view->subgroups.Count(); ++s) {
            TGruppaParametrov* page = view->subgroups.data[s];
            if (page == nullptr || page->shown == 0) {
                continue;
            }
            if (stopped()) {
                return;
            }
            pages.push_back(page);
            for (std::uint32_t i = 0; i < page->parameters.Count(); ++i) {
                TParametrIniFayla* entry = page->parameters.data[i];
                TParametrIniFayla* parameter = FollowLinks(entry);
                if (!indexed(parameter)) {
                    continue;
                }
                if (entry != parameter) {
                    homeOf.emplace(parameter, nullptr);
                }
                ++rows;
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
    // Each pair of a section and a page has its texts once: the section path, then the caption of
    // every group from below the root down to the page, each a field of its own.
    struct PairHash {
        std::size_t operator()(
            const std::pair<const TGruppaParametrov*, const TGruppaParametrov*>& p) const {
            const std::hash<const void*> hash;
            return hash(p.first) * 31 + hash(p.second);
        }
    };
    std::unordered_map<std::pair<const TGruppaParametrov*, const TGruppaParametrov*>, std::uint32_t,
                       PairHash>
        groupOf;
    groupOf.reserve(pages.size() + homeOf.size());
    std::unordered_map<const TGruppaParametrov*, std::uint32_t> nodeOf;
    std::vector<const TGruppaParametrov*> chain;
    const auto nodeFor = [&](const TGruppaParametrov* group) {
        chain.clear();
        std::uint32_t parent = kNoNode;
        for (const TGruppaParametrov* g = group; g != nullptr && g->parent != nullptr;
             g = g->parent) {
            const auto known = nodeOf.find(g);
            if (known != nodeOf.end()) {
                parent = known->second;
                break;
            }
            chain.push_back(g);
        }
        for (auto level = chain.rbegin(); level != chain.rend(); ++level) {
            nodes.push_back({parent, nodeNames.size(), nodeCaptions.size()});
            AppendFolded(nodeNames, View((*level)->name));
            nodeNames += kSeparator;
            AppendFolded(nodeCaptions, View(ShownName(*level)));
            nodeCaptions += kSeparator;
            parent = static_cast<std::uint32_t>(nodes.size() - 1);
            nodeOf.emplace(*level, parent);
        }
        return parent;
    };
    const auto groupTextsOf = [&](const TGruppaParametrov* home, const TGruppaParametrov* page) {
        const auto [it, added] =
            groupOf.emplace(std::make_pair(home, page), static_cast<std::uint32_t>(groupOf.size()));
        if (added) {
            const std::uint32_t homeNode = nodeFor(home);
            groupNodes.emplace_back(homeNode, nodeFor(page));
        }
        return it->second;
    };
    // The positions of the run being written follow those of the runs before it that keep
    // theirs; once the run is complete they go where they follow each other.
    const auto closeRun = [this] {
        if (runs.empty()) {
            return;
        }
        Run& run = runs.back();
        const std::uint32_t base = positions[run.first];
        bool following = true;
        for (std::size_t k = run.first; k < positions.size() && following; ++k) {
            following = positions[k] == base + (k - run.first);
        }
        if (following) {
            positions.resize(run.first);
            run.first = base;
        } else {
            run.flags = kOwnPositions;
        }
    };
    starts.reserve(rows + 1);
    texts.reserve(rows * kTextBytesPerRow);
    flags.reserve(rows);
    for (std::uint32_t pageNumber = 0; pageNumber < pages.size(); ++pageNumber) {
        TGruppaParametrov* page = pages[pageNumber];
        const TGruppaParametrov* lastHome = nullptr;
        for (std::uint32_t i = 0; i < page->parameters.Count(); ++i) {
            TParametrIniFayla* entry = page->parameters.data[i];
            TParametrIniFayla* parameter = FollowLinks(entry);
            if (!indexed(parameter)) {
                continue;
            }
            if (rowCount % 4096 == 0 && stopped()) {
                return;
            }
            const std::uint32_t r = rowCount++;
            AddStart(texts.size());
            const TGruppaParametrov* home = page;
            if (entry != parameter) {
                auto it = homeOf.find(parameter);
                home = it != homeOf.end() ? it->second : nullptr;
            }
            // Rows of one page follow each other: the group is looked up once for them.
            if (runs.empty() || runs.back().page != pageNumber || home != lastHome) {
                const std::uint32_t group = groupTextsOf(home, page);
                lastHome = home;
                if (runs.empty() || runs.back().group != group) {
                    closeRun();
                    runs.push_back(
                        {r, group, pageNumber, static_cast<std::uint32_t>(positions.size()), 0});
                }
            }
            positions.push_back(i);
            // A caption that is the key finds what the key does: it is held once.
            const TAnsiString& caption = ShownName(parameter);
            const bool captionIsKey = &caption == &parameter->name || caption == parameter->name;
            flags.push_back(captionIsKey ? kCaptionIsKey : 0);
            if (!captionIsKey) {
                AppendFolded(texts, View(caption));
                texts += kSeparator;
            }
            AppendFolded(texts, View(parameter->name));
            texts += kSeparator;
            appendValue(parameter);
            texts += kSeparator;
        }
    }
    AddStart(texts.size());
    closeRun();
    positions.shrink_to_fit();
    texts.shrink_to_fit();
    nodes.shrink_to_fit();
    nodeNames.shrink_to_fit();
    nodeCaptions.shrink_to_fit();
    groupNodes.shrink_to_fit();
    runs.shrink_to_fit();
    pages.shrink_to_fit();
    built = true;
}

std::uint64_t TPoiskParametrov::MemoryBytes() const {
    return texts.capacity() + nodeNames.capacity() + nodeCaptions.capacity() +
           nodes.capacity() * sizeof(Node) + groupNodes.capacity() * sizeof(groupNodes[0]) +
           positions.capacity() * sizeof(std::uint32_t) +
           pages.capacity() * sizeof(TGruppaParametrov*) +
           starts.capacity() * sizeof(std::uint32_t) +
           wideStarts.capacity() * sizeof(std::uint64_t) + runs.capacity() * sizeof(Run) +
           flags.capacity() + rowsOf.capacity() * sizeof(rowsOf[0]);
}

void TPoiskParametrov::AddStart(std::uint64_t start) {
    if (wideStarts.empty() && start <= UINT32_MAX) {
        starts.push_back(static_cast<std::uint32_t>(start));
        return;
    }
    if (wideStarts.empty()) {
        wideStarts.assign(starts.begin(), starts.end());
        starts = {};
    }
    wideStarts.push_back(start);
}

std::uint32_t TPoiskParametrov::RowOfOffset(std::uint32_t from, std::uint32_t end,
                                            std::uint64_t offset) const {
    const auto last = [&](const auto& all) {
        const auto next = std::upper_bound(all.begin() + from, all.begin() + end, offset);
        return static_cast<std::uint32_t>(next - all.begin()) - 1;
    };
    return wideStarts.empty() ? last(starts) : last(wideStarts);
}

std::vector<TPoiskParametrov::Run>::const_iterator TPoiskParametrov::RunOf(
    std::uint32_t row) const {
    auto run = std::upper_bound(runs.begin(), runs.end(), row,
                                [](std::uint32_t r, const Run& each) { return r < each.firstRow; });
    return --run;
}

TParametrIniFayla* TPoiskParametrov::ParameterAt(const Run& run, std::uint32_t row) const {
    return FollowLinks(pages[run.page]->parameters.data[PositionOf(run, row)]);
}

TPoiskParametrov::Row TPoiskParametrov::RowAt(std::uint32_t row) const {
    const Run& run = *RunOf(row);
    return {pages[run.page], PositionOf(run, row), ParameterAt(run, row)};
}

// Only the pointer is noted, so many changes to one parameter cost one read at the next Refresh.
// Before Build has finished the call does nothing.
void TPoiskParametrov::ValueChanged(TParametrIniFayla* parameter) {
    if (built && parameter != nullptr) {
        pending.insert(parameter);
    }
}

std::string TPoiskParametrov::RowText(std::uint32_t row, const TAnsiString& value) const {
    // The fields that do not change are those of the buffer, up to the value.
    const char* begin = texts.data() + Start(row);
    const char* end = texts.data() + Start(row + 1);
    // The caption, unless it is the key, and the key.
    const int fields = (flags[row] & kCaptionIsKey) != 0 ? 1 : 2;
    int separators = 0;
    const char* valueStart = begin;
    while (valueStart < end && separators < fields) {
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
    if (!pending.empty() && rowsOf.empty()) {
        rowsOf.reserve(rowCount);
        for (std::size_t k = 0; k < runs.size(); ++k) {
            const std::uint32_t end = k + 1 < runs.size() ? runs[k + 1].firstRow : RowCount();
            for (std::uint32_t r = runs[k].firstRow; r < end; ++r) {
                rowsOf.emplace_back(ParameterAt(runs[k], r), r);
            }
        }
        std::sort(rowsOf.begin(), rowsOf.end());
    }
    for (TParametrIniFayla* parameter : pending) {
        const TAnsiString value = source(parameter);
        auto it = std::lower_bound(rowsOf.begin(), rowsOf.end(),
                                   std::make_pair(parameter, std::uint32_t{0}));
        for (; it != rowsOf.end() && it->first == parameter; ++it) {
            changedTexts[it->second] = RowText(it->second, value);
            flags[it->second] |= kChanged;
        }
    }
    pending.clear();
}

std::string_view TPoiskParametrov::NodeName(std::uint32_t node) const {
    const std::uint64_t end = node + 1 < nodes.size()
                                  ? nodes[node + 1].name
                                  : static_cast<std::uint64_t>(nodeNames.size());
    return std::string_view(nodeNames).substr(nodes[node].name, end - 1 - nodes[node].name);
}

std::string_view TPoiskParametrov::NodeCaption(std::uint32_t node) const {
    const std::uint64_t end = node + 1 < nodes.size()
                                  ? nodes[node + 1].caption
                                  : static_cast<std::uint64_t>(nodeCaptions.size());
    return std::string_view(nodeCaptions)
        .substr(nodes[node].caption, end - 1 - nodes[node].caption);
}

void TPoiskParametrov::MatchGroups(const std::string& folded) const {
    if (folded == matchedFor && groupMatches.size() == groupNodes.size()) {
        return;
    }
    matchedFor = folded;
    // A node's section path holds the text when its parent's does, or when the text ends in the
    // node's own part: then it lies within the parent's last size - 1 bytes, the dot and the name.
    // Its captions hold it when its parent's do or its own caption does.
    std::vector<std::uint8_t> inPath(nodes.size(), 0);
    std::vector<std::uint8_t> inCaptions(nodes.size(), 0);
    const char dot = static_cast<char>(fold[static_cast<unsigned char>('.')]);
    const std::size_t before = folded.size() - 1;
    std::vector<std::string_view> pieces;
    std::string window;
    for (std::uint32_t n = 0; n < nodes.size(); ++n) {
        const std::uint32_t parent = nodes[n].parent;
        inCaptions[n] = (parent != kNoNode && inCaptions[parent] != 0) ||
                                NodeCaption(n).find(folded) != std::string_view::npos
                            ? 1
                            : 0;
        if (parent != kNoNode && inPath[parent] != 0) {
            inPath[n] = 1;
            continue;
        }
        window.clear();
        if (parent != kNoNode) {
            pieces.clear();
            std::size_t gathered = 0;
            for (std::uint32_t p = parent; p != kNoNode && gathered < before;) {
                pieces.push_back(NodeName(p));
                gathered += pieces.back().size();
                p = nodes[p].parent;
                if (p != kNoNode && dot != 0) {
                    pieces.emplace_back(&dot, 1);
                    ++gathered;
                }
            }
            for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
                window += *piece;
            }
            if (window.size() > before) {
                window.erase(0, window.size() - before);
            }
            if (dot != 0) {
                window += dot;
            }
        }
        window += NodeName(n);
        inPath[n] = window.find(folded) != std::string::npos ? 1 : 0;
    }
    groupMatches.assign(groupNodes.size(), 0);
    for (std::size_t g = 0; g < groupNodes.size(); ++g) {
        const auto [home, page] = groupNodes[g];
        groupMatches[g] =
            (home != kNoNode && inPath[home] != 0) || (page != kNoNode && inCaptions[page] != 0)
                ? 1
                : 0;
    }
}

std::uint32_t TPoiskParametrov::Search(const std::string& folded, std::uint32_t from,
                                       std::size_t limit, std::uint32_t scanLimit,
                                       std::vector<std::uint32_t>& found) const {
    const std::uint32_t count = RowCount();
    if (folded.empty() || from >= count) {
        return count;
    }
    MatchGroups(folded);
    const std::size_t before = found.size();
    const std::uint32_t end = scanLimit >= count - from ? count : from + scanLimit;
    const char* base = texts.data();
    // Whether the row just added is the last one that this call may add.
    const auto full = [&found, before, limit] { return found.size() - before >= limit; };
    auto run = RunOf(from);
    std::uint32_t row = from;
    while (row < end) {
        const std::uint32_t runEnd =
            std::min(end, run + 1 != runs.end() ? (run + 1)->firstRow : count);
        if (groupMatches[run->group] != 0) {
            for (; row < runEnd; ++row) {
                found.push_back(row);
                if (full()) {
                    return row + 1;
                }
            }
            ++run;
            continue;
        }
        // Rows whose texts were made anew are looked at in their own texts, in row order among
        // the hits of the buffer.
        auto fresh = changedTexts.lower_bound(row);
        while (row < runEnd) {
            std::uint32_t hitRow = runEnd;
            const std::uint64_t at = Start(row);
            const void* hit = memmem(base + at, Start(runEnd) - at, folded.data(), folded.size());
            if (hit != nullptr) {
                const auto offset =
                    static_cast<std::uint64_t>(static_cast<const char*>(hit) - base);
                hitRow = RowOfOffset(row, runEnd, offset);
            }
            for (; fresh != changedTexts.end() && fresh->first < runEnd && fresh->first <= hitRow;
                 ++fresh) {
                if (fresh->second.find(folded) != std::string::npos) {
                    found.push_back(fresh->first);
                    if (full()) {
                        return fresh->first + 1;
                    }
                }
            }
            if (hitRow == runEnd) {
                break;
            }
            if ((flags[hitRow] & kChanged) == 0) {
                found.push_back(hitRow);
                if (full()) {
                    return hitRow + 1;
                }
            }
            row = hitRow + 1;
        }
        row = runEnd;
        ++run;
    }
    return end;
}
