#pragma once
// The search over every row that the editor can show: a row is a shown parameter on the page of a
// shown sub-group whose parent group can be reached through the group list. Each row's caption,
// key name, section path and value are folded once (case ignored under the user's collation) into
// one buffer, so that a search is one pass of a substring scan over it. Values that change after
// the index was made are read again from a source that the caller names.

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

    // Indexes every row below root; the values are taken from source.
    void Build(TGruppaParametrov* root, const ValueSource& source);
    bool Built() const { return built; }
    void Clear();

    std::uint32_t RowCount() const { return static_cast<std::uint32_t>(rows.size()); }
    const Row& RowAt(std::uint32_t row) const { return rows[row]; }

    // The text folded for the search: bytes that the collation takes as equal become one byte,
    // bytes that it ignores are left out.
    std::string Fold(std::string_view text) const;

    // Notes that the value of parameter may have changed; the next Refresh reads it again.
    void ValueChanged(TParametrIniFayla* parameter);
    // Reads again, from source, the values of the parameters noted since the last refresh.
    void Refresh(const ValueSource& source);

    // Appends to found, in row order, the rows from row from onwards whose texts hold folded (a
    // text made by Fold, not empty), and stops after the row where found has grown by limit, or
    // once at least scanLimit rows have been looked at. Returns the row to go on from, RowCount()
    // when every row has been looked at.
    std::uint32_t Search(const std::string& folded, std::uint32_t from, std::size_t limit,
                         std::uint32_t scanLimit, std::vector<std::uint32_t>& found) const;

    // The section path of a group as the settings file writes it: the names from the root's
    // child down, joined by ".".
    static TAnsiString SectionPath(const TGruppaParametrov* group);

  private:
    unsigned char fold[256];
    bool built = false;
    std::vector<Row> rows;
    std::string texts;                  // the folded texts of every row, one after the other
    std::vector<std::uint64_t> starts;  // where each row's text begins, and the end as last
    // Rows whose value changed since Build: their texts anew; texts of the buffer are not used.
    std::map<std::uint32_t, std::string> changedTexts;
    std::vector<std::uint8_t> changed;
    // The rows of every parameter, ordered by the parameter's address.
    std::vector<std::pair<TParametrIniFayla*, std::uint32_t>> rowsOf;
    std::unordered_set<TParametrIniFayla*> pending;

    void AppendFolded(std::string& out, std::string_view text) const;
    std::string RowText(const Row& row, const TAnsiString& value) const;
};
