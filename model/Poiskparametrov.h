#pragma once
// The search over every row that the editor can show: a row is a shown parameter on the page of a
// shown sub-group whose parent group can be reached through the group list. Each row's caption,
// key name and value are folded once (case ignored under the user's collation, «ё» as «е») into
// one buffer; the section path and the captions of the groups down to the row's page are folded
// once per group, and a match there finds every row of the group. A search is then one pass of a
// substring scan over both. Values that change after the index was made are read again from a
// source that the caller names.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/Tansistring.h"

class TGruppaParametrov;
class TParametrIniFayla;

class TPoiskParametrov {
  public:
    struct Row {
        TGruppaParametrov* page = nullptr;       // the shown sub-group whose page holds the row
        std::uint32_t position = 0;              // the entry's position in the page's parameters
        TParametrIniFayla* parameter = nullptr;  // what the row edits, links followed
    };

    // The value of a parameter as the user sees it now.
    using ValueSource = std::function<TAnsiString(TParametrIniFayla* parameter)>;

    TPoiskParametrov();
    TPoiskParametrov(TPoiskParametrov&&) = default;
    TPoiskParametrov& operator=(TPoiskParametrov&&) = default;

    // Indexes every row below root; the values are taken from source.
    void Build(TGruppaParametrov* root, const ValueSource& source);
    // Indexes every row below root with the stored values. It only reads the tree and copies no
    // text handle of it (their reference counts are plain integers), so it may run on another
    // thread while the tree is read elsewhere, as long as nothing changes a value or the tree.
    void Build(TGruppaParametrov* root);
    // The same, given up as soon as it sees stop set: the index is then left empty, not built.
    void BuildUnlessStopped(TGruppaParametrov* root, const std::atomic<bool>& stop);
    bool Built() const { return built; }
    void Clear();

    // Appends the stored value's text of parameter, as its ToText() gives it outside a save,
    // without copying a text handle of the tree.
    static void AppendStoredValue(const TParametrIniFayla* parameter, std::string& out);

    std::uint32_t RowCount() const { return rowCount; }
    Row RowAt(std::uint32_t row) const;

    // The text folded for the search: bytes that the collation takes as equal become one byte,
    // bytes that it ignores are left out.
    std::string Fold(std::string_view text) const;

    // Notes that the value of parameter may have changed; the next Refresh reads it again.
    void ValueChanged(TParametrIniFayla* parameter);
    // Reads again, from source, the values of the parameters noted since the last refresh.
    void Refresh(const ValueSource& source);

    // Appends to found, in row order, the rows from row from onwards whose texts, or whose
    // group's texts, hold folded (a text made by Fold, not empty), and stops after the row where
    // found has grown by limit, or once at least scanLimit rows have been looked at. Returns the
    // row to go on from, RowCount() when every row has been looked at.
    std::uint32_t Search(const std::string& folded, std::uint32_t from, std::size_t limit,
                         std::uint32_t scanLimit, std::vector<std::uint32_t>& found) const;

    // The bytes that the index holds for its texts, its rows and its groups.
    std::uint64_t MemoryBytes() const;

    // The section path of a group as the settings file writes it: the names from the root's
    // child down, joined by ".".
    static TAnsiString SectionPath(const TGruppaParametrov* group);

  private:
    // Rows next to each other that share their group texts, and so their page (by its number in
    // pages). A row is known by its position in the page's parameters: the parameter is the entry
    // there with its links followed, as the tree does not change under a built index. Where the
    // rows of a run stand one after the other, first is the position of its first row; else it
    // is where the positions of its rows begin in positions.
    static constexpr std::uint32_t kOwnPositions = 1;
    struct Run {
        std::uint32_t firstRow = 0;
        std::uint32_t group = 0;
        std::uint32_t page = 0;
        std::uint32_t first = 0;
        std::uint32_t flags = 0;  // kOwnPositions
    };
    // Bits of a row's flags.
    static constexpr std::uint8_t kChanged = 1;       // its texts are those of changedTexts
    static constexpr std::uint8_t kCaptionIsKey = 2;  // its caption is its key, held once

    // Bytes on malloc, for the texts: growing a large block moves its pages and cutting it back
    // frees its end in place, where a string copies every byte and holds both copies meanwhile.
    // Only the calls of std::string that the index makes.
    class Bytes {
      public:
        Bytes() = default;
        Bytes(Bytes&& other) noexcept;
        Bytes& operator=(Bytes&& other) noexcept;
        Bytes(const Bytes&) = delete;
        Bytes& operator=(const Bytes&) = delete;
        ~Bytes();
        const char* data() const { return bytes; }
        char* data() { return bytes; }
        std::size_t size() const { return used; }
        std::size_t capacity() const { return room; }
        void clear();
        void reserve(std::size_t count);
        // New bytes are left as they are.
        void resize(std::size_t count);
        void shrink_to_fit();
        Bytes& operator+=(char c) {
            resize(used + 1);
            bytes[used - 1] = c;
            return *this;
        }

      private:
        char* bytes = nullptr;
        std::size_t used = 0;
        std::size_t room = 0;
        void Reallocate(std::size_t count);
    };

    unsigned char fold[256];
    bool built = false;
    std::uint32_t rowCount = 0;
    std::vector<std::uint32_t> positions;  // of the runs whose rows do not follow each other
    std::vector<TGruppaParametrov*> pages;
    // Caption (unless it is the key), key and value of every row, one after the other.
    Bytes texts;
    // Where each row's text begins, and the end as last: in 32 bits while the texts fit them,
    // else in wideStarts alone.
    std::vector<std::uint32_t> starts;
    std::vector<std::uint64_t> wideStarts;
    std::vector<Run> runs;  // in row order
    // A group on the way from below the root to a row's section or page, parents before their
    // sub-groups: its parent's number (kNoNode below the root) and where its folded name and
    // caption begin. Each keeps only its own name, so a chain of groups costs what its names do.
    struct Node {
        std::uint32_t parent = 0;
        std::uint64_t name = 0;
        std::uint64_t caption = 0;
    };
    static constexpr std::uint32_t kNoNode = UINT32_MAX;
    std::vector<Node> nodes;
    std::string nodeNames;     // each name followed by a zero byte
    std::string nodeCaptions;  // each caption followed by a zero byte
    // Per group: the node of its section (kNoNode for none) and that of its page.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> groupNodes;
    // The groups whose texts hold matchedFor; a search asks again with the same text slice after
    // slice, so the groups are looked at once per text.
    mutable std::string matchedFor;
    mutable std::vector<std::uint8_t> groupMatches;
    // Rows whose value changed since Build: their texts anew; texts of the buffer are not used.
    std::map<std::uint32_t, std::string> changedTexts;
    std::vector<std::uint8_t> flags;  // per row
    // The rows of every parameter, ordered by the parameter's address; made at the first refresh.
    std::vector<std::pair<TParametrIniFayla*, std::uint32_t>> rowsOf;
    std::unordered_set<TParametrIniFayla*> pending;

    template <typename AppendValue>
    void BuildWith(TGruppaParametrov* root, const AppendValue& appendValue,
                   const std::atomic<bool>* stop = nullptr);
    template <typename Out>
    void AppendFolded(Out& out, std::string_view text) const;
    std::string RowText(std::uint32_t row, const TAnsiString& value) const;
    void MatchGroups(const std::string& folded) const;
    std::vector<Run>::const_iterator RunOf(std::uint32_t row) const;
    std::uint32_t PositionOf(const Run& run, std::uint32_t row) const {
        return (run.flags & kOwnPositions) != 0 ? positions[run.first + (row - run.firstRow)]
                                                : run.first + (row - run.firstRow);
    }
    TParametrIniFayla* ParameterAt(const Run& run, std::uint32_t row) const;
    void AddStart(std::uint64_t start);
    std::uint64_t Start(std::uint32_t row) const {
        return wideStarts.empty() ? starts[row] : wideStarts[row];
    }
    // The row of [from, end) whose text holds the byte at offset.
    std::uint32_t RowOfOffset(std::uint32_t from, std::uint32_t end, std::uint64_t offset) const;
    std::string_view NodeName(std::uint32_t node) const;
    std::string_view NodeCaption(std::uint32_t node) const;
};
