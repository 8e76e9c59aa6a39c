/*
 * Runs an incremental search over the session's index and shows the matches in a floating list.
 * Each change of the text goes through Start, which resets the results and either polls until the
 * index is made or goes straight to Begin. Begin does a short first pass, and Continue then works
 * through the remaining rows in slices driven by zero timers. The member next holds the row to go
 * on from, and generation ties each timer to the search that set it, so raising the number cancels
 * whatever is pending. SearchResults stores index row numbers and composes its texts when the view
 * asks for them.
 */
#include "gui/Poisk.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <limits>

#include "gui/Kodirovka.h"
#include "model/TGruppaParametrov.h"
#include "platform/Codepage.h"
#include "session/EditingSession.h"

namespace {

constexpr int kWidth = 320;
constexpr int kListHeight = 160;
// The first pass stops at this many results, so that they show at once on any tree; the rest
// are looked for in slices of rows between the events of the window.
constexpr std::size_t kFirstResults = 100;
// Limits how long one slice keeps the event loop busy; Continue sets no limit on results, so this
// is its only bound.
constexpr std::uint32_t kRowsPerSlice = 32768;
// How often a text typed before the index is made looks whether it is there.
constexpr std::chrono::milliseconds kIndexPoll{5};

}  // namespace

QString GroupPathCaption(const TGruppaParametrov* group) {
    QStringList groups;
    // The group without a parent is the root, and the loop stops before adding its caption. The
    // walk goes upwards, hence the prepend; a null group gives an empty text.
    for (const TGruppaParametrov* g = group; g != nullptr && g->parent != nullptr; g = g->parent) {
        groups.prepend(FromCp1251(DisplayCaption(g)));
    }
    return groups.join(QStringLiteral(" / "));
}

QString ResultText(const TPoiskParametrov::Row& row, const TAnsiString& value) {
    const QString dash = QStringLiteral(" \u2014 ");
    return FromCp1251(row.parameter->DisplayCaption()) + dash + GroupPathCaption(row.page) + dash +
           FromCp1251(value);
}

QString ResultToolTip(const TPoiskParametrov::Row& row, const TAnsiString& value) {
    return FromCp1251(row.parameter->DisplayCaption()) + QLatin1Char('\n') +
           GroupPathCaption(row.page) + QLatin1Char('\n') + FromCp1251(value);
}

// A flat list: an item has no children, so a valid parent must answer 0.
int SearchResults::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

// The value is asked of source at each request, so a result shows the value of that moment, which
// may differ from the one the search matched.
QVariant SearchResults::data(const QModelIndex& item, int role) const {
    if (!item.isValid() || item.row() >= Count() ||
        (role != Qt::DisplayRole && role != Qt::ToolTipRole)) {
        return QVariant();
    }
    const TPoiskParametrov::Row& row = searchIndex.RowAt(IndexRow(item.row()));
    return role == Qt::DisplayRole ? ResultText(row, source(row.parameter))
                                   : ResultToolTip(row, source(row.parameter));
}

// The reset also clears the view's current item, which is why Begin and Continue choose one again.
void SearchResults::Reset() {
    beginResetModel();
    rows.clear();
    endResetModel();
}

void SearchResults::Append(const std::vector<std::uint32_t>& more) {
    // An empty insertion would give Qt a last row before the first. With 100 results and 20 more,
    // the range announced is 100 to 119.
    if (more.empty()) {
        return;
    }
    beginInsertRows(QModelIndex(), Count(), Count() + static_cast<int>(more.size()) - 1);
    rows.insert(rows.end(), more.begin(), more.end());
    endInsertRows();
}

TPoisk::TPoisk(EditingSession& session, TPoiskParametrov::ValueSource source, Navigator navigate,
               QWidget* parent)
    : QFrame(parent),
      session(session),
      source(std::move(source)),
      navigate(std::move(navigate)),
      index(session.Search()) {
    setObjectName(QStringLiteral("pnPoisk"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(2);
    auto* top = new QHBoxLayout();
    top->setSpacing(4);
    field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("edPoisk"));
    field->setPlaceholderText(FromCp1251("Поиск параметра"_cp));
    field->setAccessibleName(FromCp1251("Поиск параметра"_cp));
    field->setClearButtonEnabled(true);
    field->installEventFilter(this);
    top->addWidget(field, 1);
    count = new QLabel(this);
    count->setObjectName(QStringLiteral("lbPoisk"));
    top->addWidget(count);
    layout->addLayout(top);
    // Qualified with this-> because the constructor's parameter of the same name has already been
    // moved from.
    results = new SearchResults(index, this->source, this);
    list = new QListView(this);
    list->setObjectName(QStringLiteral("lvPoisk"));
    list->setModel(results);
    list->setUniformItemSizes(true);
    // Clicking a result leaves the keyboard in the field, where eventFilter handles the arrows and
    // Enter.
    list->setFocusPolicy(Qt::NoFocus);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setFixedHeight(kListHeight);
    layout->addWidget(list);
    setFixedWidth(kWidth);
    connect(field, &QLineEdit::textChanged, this, [this] { Start(); });
    connect(list, &QListView::clicked, this, [this](const QModelIndex& item) { GoTo(item.row()); });
    hide();
}

void TPoisk::Place(const QRect& where) {
    area = where;
    // The width follows the area between two limits: an area 800 wide gives 320, one 200 wide
    // gives 192, and one 100 wide still gives 120.
    setFixedWidth(qMin(kWidth, qMax(120, where.width() - 8)));
    adjustSize();
    // QRect::right() is the last pixel inside, hence the + 1. For an area from 0 to 799 and a
    // width of 320, x is 478, leaving a gap of 2.
    move(where.right() + 1 - width() - 2, where.top());
}

// Hiding or showing the list changes the frame's size, so it is fitted again and put back into the
// corner of the area kept by the last Place.
void TPoisk::ShowList(bool shown) {
    list->setVisible(shown);
    adjustSize();
    Place(area);
}

void TPoisk::Open() {
    // A search that a close cut short starts again.
    if (Searching()) {
        Start();
    }
    ShowList(!field->text().isEmpty());
    show();
    raise();
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll();
}

void TPoisk::Close() {
    // Pending timer calls carry the old number and will do nothing. The fields folded, next and
    // waiting stay as they are, so Searching() remains true for an unfinished search and Open can
    // tell that it must restart.
    ++generation;
    QWidget* window = parentWidget();
    hide();
    // The focus is handed to the window only if hiding left it nowhere or on a hidden widget; a
    // visible widget that has received it keeps it.
    if (window != nullptr &&
        (window->focusWidget() == nullptr || !window->focusWidget()->isVisible())) {
        window->setFocus();
    }
}

void TPoisk::Start() {
    // Comes first, so that no timer of the previous text can add its rows to the emptied results.
    ++generation;
    results->Reset();
    next = 0;
    const TAnsiString text = ToCp1251(field->text());
    // The converted text may have a null Data(), for which an empty string is passed instead.
    folded = index.Fold(text.Data() != nullptr ? text.Data() : "");
    // An empty text never waits: it goes on to Begin, which hides the list and blanks the counter.
    waiting = !folded.empty() && session.SearchUnderWay();
    if (waiting) {
        const std::uint64_t current = generation;
        QTimer::singleShot(kIndexPoll, this, [this, current] { WaitForIndex(current); });
        ShowList(true);
        ShowCount();
        return;
    }
    Begin();
}

// Polls under the number it was given, so typing or closing ends this chain and a newer text runs
// its own.
void TPoisk::WaitForIndex(std::uint64_t forGeneration) {
    if (forGeneration != generation) {
        return;
    }
    if (session.SearchUnderWay()) {
        QTimer::singleShot(kIndexPoll, this,
                           [this, forGeneration] { WaitForIndex(forGeneration); });
        return;
    }
    waiting = false;
    Begin();
}

void TPoisk::Begin() {
    // Both calls come before RowCount() is read, since that count bounds the pass below and
    // decides in Searching() whether rows remain.
    session.BuildSearch(source);
    index.Refresh(source);
    if (!folded.empty()) {
        std::vector<std::uint32_t> found;
        // Stops by the number of results, not of rows. The returned row is where Continue resumes;
        // when it reaches RowCount(), the search is complete.
        next = index.Search(folded, 0, kFirstResults, index.RowCount(), found);
        results->Append(found);
        if (results->Count() > 0) {
            list->setCurrentIndex(results->index(0));
        }
        if (next < index.RowCount()) {
            const std::uint64_t current = generation;
            QTimer::singleShot(0, this, [this, current] { Continue(current); });
        }
    }
    ShowList(!folded.empty());
    ShowCount();
}

void TPoisk::Continue(std::uint64_t forGeneration) {
    if (forGeneration != generation || !Searching()) {
        return;
    }
    std::vector<std::uint32_t> found;
    // Looks at a limited number of rows and takes all matches in them. If the first pass stopped
    // at row 2000 of 100000, three slices cover the rest.
    next =
        index.Search(folded, next, std::numeric_limits<std::size_t>::max(), kRowsPerSlice, found);
    results->Append(found);
    // The first match may turn up only in a later slice. A current item that already exists is
    // kept, so late results do not move the user's choice.
    if (results->Count() > 0 && !list->currentIndex().isValid()) {
        list->setCurrentIndex(results->index(0));
    }
    ShowCount();
    if (Searching()) {
        QTimer::singleShot(0, this, [this, forGeneration] { Continue(forGeneration); });
    }
}

void TPoisk::ShowCount() {
    QString text;
    if (folded.empty()) {
        text.clear();
    } else if (results->Count() == 0) {
        // While rows remain, an empty list shows only the ellipsis; "Не найдено" appears once the
        // whole index has been looked through.
        text = Searching() ? QStringLiteral("\u2026") : FromCp1251("Не найдено"_cp);
    } else {
        const int current = list->currentIndex().isValid() ? list->currentIndex().row() + 1 : 0;
        text = QString::number(current) + FromCp1251(" из "_cp) + QString::number(results->Count());
        if (Searching()) {
            text += QStringLiteral("\u2026");
        }
    }
    count->setText(text);
}

void TPoisk::GoTo(int result) {
    // Also catches Enter with no results, for which eventFilter passes 0.
    if (result < 0 || result >= results->Count()) {
        return;
    }
    list->setCurrentIndex(results->index(result));
    ShowCount();
    // Taken as a copy, so it stays valid whatever navigate does to the index. If navigate returns
    // false, the list stays open.
    const TPoiskParametrov::Row row = index.RowAt(results->IndexRow(result));
    if (navigate(row)) {
        ShowList(false);
    }
}

void TPoisk::Step(bool forward) {
    const int n = results->Count();
    if (n == 0) {
        Open();
        return;
    }
    const int current = list->currentIndex().isValid() ? list->currentIndex().row() : -1;
    int target = 0;
    if (current < 0) {
        target = forward ? 0 : n - 1;
    } else {
        // Going back adds n - 1 rather than subtracting 1, which keeps the remainder from being
        // negative: with 5 results, back from 0 gives 4, and forward from 4 gives 0.
        target = (current + (forward ? 1 : n - 1)) % n;
    }
    GoTo(target);
}

bool TPoisk::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int n = results->Count();
        const int current = list->currentIndex().isValid() ? list->currentIndex().row() : -1;
        switch (key->key()) {
            case Qt::Key_Down:
            case Qt::Key_Up:
                if (n > 0) {
                    ShowList(true);
                    const int step = key->key() == Qt::Key_Down ? 1 : -1;
                    // Unlike Step, the arrows stop at the ends. With no current item (-1), Down
                    // gives 0, and Up gives -2, which is also bounded to 0. This only moves the
                    // selection; Enter does the navigation.
                    list->setCurrentIndex(results->index(qBound(0, current + step, n - 1)));
                    ShowCount();
                }
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                GoTo(current >= 0 ? current : 0);
                return true;
            default:
                break;
        }
    }
    // Keys not consumed above go on to the field as usual.
    return QFrame::eventFilter(watched, event);
}
