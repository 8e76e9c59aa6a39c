#pragma once
// The search of the main window: a field with a list of results that floats over the top right
// corner of the pages, below their tabs. Typing filters every row of the whole tree as the user
// types, case ignored under the user's collation; Enter or a click goes to the row, F3 and Shift+F3
// step through the results, Escape closes the search.

#include <QAbstractListModel>
#include <QFrame>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/Poiskparametrov.h"

class EditingSession;
class QLabel;
class QLineEdit;
class QListView;

// The rows found, as "caption — group path — value".
class SearchResults : public QAbstractListModel {
  public:
    SearchResults(const TPoiskParametrov& index, TPoiskParametrov::ValueSource source,
                  QObject* parent = nullptr)
        : QAbstractListModel(parent), searchIndex(index), source(std::move(source)) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& item, int role = Qt::DisplayRole) const override;

    void Reset();
    void Append(const std::vector<std::uint32_t>& more);
    std::uint32_t IndexRow(int result) const { return rows[static_cast<std::size_t>(result)]; }
    int Count() const { return static_cast<int>(rows.size()); }

  private:
    const TPoiskParametrov& searchIndex;
    const TPoiskParametrov::ValueSource source;
    std::vector<std::uint32_t> rows;
};

// The captions of the groups from below the root down to group, joined by " / ".
QString GroupPathCaption(const TGruppaParametrov* group);

// The text of a result: the parameter's caption, the captions of the groups down to its page
// joined by " / ", and its value as the user sees it, joined by " — ".
QString ResultText(const TPoiskParametrov::Row& row, const TAnsiString& value);
// The whole of a result for its tooltip, however narrow the list: the caption, the groups and
// the value, each on a line of its own.
QString ResultToolTip(const TPoiskParametrov::Row& row, const TAnsiString& value);

class TPoisk : public QFrame {
  public:
    // Goes to a row of the index: false when the user chose to stay (the edit guard).
    using Navigator = std::function<bool(const TPoiskParametrov::Row& row)>;

    // Searches the rows of session; source gives each value as the user sees it.
    TPoisk(EditingSession& session, TPoiskParametrov::ValueSource source, Navigator navigate,
           QWidget* parent);

    // Shows the field with its text selected and the keyboard focus in it. The index is waited
    // for, or made, only once there is a text to look for.
    void Open();
    // Hides the search and gives the focus back to the window.
    void Close();
    // Goes to the next or the previous result, round from the end to the start; opens the
    // search when there is nothing to step through.
    void Step(bool forward);
    // Places the search in the top right corner of area (in the parent's coordinates), which is
    // where the pages show their rows.
    void Place(const QRect& area);

    const TPoiskParametrov& Index() const { return index; }
    const SearchResults& Results() const { return *results; }
    // Whether rows are still being looked at for the current text, or the index that they are
    // looked at in is still being made.
    bool Searching() const { return !folded.empty() && (waiting || next < index.RowCount()); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    EditingSession& session;
    const TPoiskParametrov::ValueSource source;
    Navigator navigate;
    // The session's index, made at the first search.
    TPoiskParametrov& index;
    QLineEdit* field = nullptr;
    QLabel* count = nullptr;
    QListView* list = nullptr;
    SearchResults* results = nullptr;
    std::string folded;
    std::uint32_t next = 0;
    std::uint64_t generation = 0;
    // Whether a text waits for the index that the session makes on its worker: the keys go on
    // into the field meanwhile, and the search starts once the index is there.
    bool waiting = false;
    QRect area;

    void Start();
    // Starts the search of the current text, the index at hand.
    void Begin();
    void WaitForIndex(std::uint64_t forGeneration);
    void Continue(std::uint64_t forGeneration);
    void ShowCount();
    void ShowList(bool shown);
    void GoTo(int result);
};
