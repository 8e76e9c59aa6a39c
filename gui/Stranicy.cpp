#include "gui/Stranicy.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "gui/Kodirovka.h"
#include "gui/Podskazki.h"
#include "gui/RowBinder.h"
#include "model/GroupWalk.h"
#include "model/TGruppaParametrov.h"
#include "model/TpifAnsiString.h"
#include "model/TpifBool.h"
#include "model/TpifEnum.h"
#include "model/TpifLink.h"
#include "platform/Codepage.h"

Q_DECLARE_METATYPE(ControlTag)

namespace {

constexpr const char* kTagProperty = "Tag";
constexpr int kMargin = 8;      // gap between a column's edge and its controls
constexpr int kRowHeight = 21;  // height of every editor control
constexpr int kLabelHeight = 13;
constexpr int kButtonSize = 21;
constexpr int kSplitterWidth = 3;
// A page of more rows than this makes only the rows in and near its view, and more as the view
// moves; a page of up to this many is built whole when first shown.
constexpr std::size_t kWholePageRows = 250;
// Tabs kept on either side of the current page before the tab row of a large view moves on.
constexpr int kTabMargin = 8;

QString Numbered(const char* prefix, int number) {
    return QString::fromLatin1(prefix) + QString::number(number);
}

QString RowName(const char* prefix, int position, int pageIndex) {
    return QString::fromLatin1(prefix) + QLatin1Char('_') + QString::number(position) +
           QLatin1String("_onpage_") + QString::number(pageIndex);
}

bool HasBrowseButton(const QWidget* control) {
    const TParametrIniFayla* parameter = TagParameter(control);
    return parameter != nullptr && parameter->kind == kKindText &&
           static_cast<const TpifAnsiString*>(parameter)->browseKind != kBrowseNone;
}

std::vector<QWidget*> ChildControls(const QWidget* parent) {
    std::vector<QWidget*> controls;
    for (QObject* child : parent->children()) {
        if (child->isWidgetType()) {
            controls.push_back(static_cast<QWidget*>(child));
        }
    }
    return controls;
}

void LayoutLabelColumn(QWidget* column) {
    for (QWidget* control : ChildControls(column)) {
        control->resize(column->width() - 2 * kMargin, control->height());
    }
}

void LayoutEditorColumn(QWidget* column) {
    const std::vector<QWidget*> controls = ChildControls(column);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        QWidget* control = controls[i];
        if (HasBrowseButton(control) && i + 1 < controls.size()) {
            QWidget* button = controls[++i];
            button->move(column->width() - button->width() - kMargin, button->y());
            control->resize(column->width() - button->width() - 2 * kMargin, control->height());
        } else {
            control->resize(column->width() - 2 * kMargin, control->height());
        }
    }
}

// A column of a page. Qt lays widgets out lazily (at the first show, and after the vertical
// scroll bar comes or goes), so a column runs its part of the layout pass whenever its width
// changes; otherwise rows built before the first show would keep the widths of that moment.
class Column : public QWidget {
  public:
    Column(bool holdsEditors, QWidget* parent) : QWidget(parent), editors(holdsEditors) {}

    // On a page built in part, Tab and Backtab between its rows go through here, since the next
    // row may not have been made yet; false leaves the step to the window.
    std::function<bool(bool next)> stepRow;

  protected:
    bool focusNextPrevChild(bool next) override {
        return (stepRow && stepRow(next)) || QWidget::focusNextPrevChild(next);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (event->size().width() != event->oldSize().width()) {
            if (editors) {
                LayoutEditorColumn(this);
            } else {
                LayoutLabelColumn(this);
            }
        }
    }

  private:
    bool editors;
};

// The splitter between the columns. The left column starts at half the page's width. Qt gives
// the page its real width only while the window is being shown (the page control lays itself out
// after its pages have been shown), so the split is made again at every resize of that first
// show, until the message loop has run once after it or the user has moved the splitter.
// Afterwards the left column keeps its width when the window is resized and the right one takes
// the change. A page that is first shown later (pages are built when first shown) splits where
// the view's first page split, as it would have had it been built with that page: half of the
// page's width then, whatever the window's width is now and wherever that page's splitter has
// been dragged since.
class PageSplitter : public QSplitter {
  public:
    PageSplitter(QWidget* page, QWidget* parent) : QSplitter(Qt::Horizontal, parent), page(page) {
        connect(this, &QSplitter::splitterMoved, this, [this] { settled = true; });
    }

  protected:
    void showEvent(QShowEvent* event) override {
        QSplitter::showEvent(event);
        MakeInitialSplit();
        if (!settling) {
            settling = true;
            QTimer::singleShot(0, this, [this] { settled = true; });
        }
    }
    void resizeEvent(QResizeEvent* event) override {
        QSplitter::resizeEvent(event);
        MakeInitialSplit();
    }

  private:
    QWidget* page;
    bool settling = false;
    bool settled = false;
    int initialLeft = -1;  // the left column's width as the first show split it

    // The splitter of a page of the same page control whose first split is done.
    const PageSplitter* SettledSibling() const {
        const QWidget* stack = page->parentWidget();
        if (stack == nullptr) {
            return nullptr;
        }
        for (const QObject* child : stack->children()) {
            if (child == page || !child->isWidgetType()) {
                continue;
            }
            const auto* other = dynamic_cast<const PageSplitter*>(child->findChild<QSplitter*>());
            if (other != nullptr && other->settled && other->initialLeft >= 0) {
                return other;
            }
        }
        return nullptr;
    }

    void MakeInitialSplit() {
        if (settled || width() <= 0) {
            return;
        }
        const PageSplitter* sibling = SettledSibling();
        const int left = sibling != nullptr ? sibling->initialLeft : page->width() / 2;
        initialLeft = left;
        setSizes({left, width() - left - handleWidth()});
    }
};

// A check box that reacts to a click anywhere in its row, as a Windows check box does over its
// whole area: with an empty caption only the small box itself would react otherwise.
class RowCheckBox : public QCheckBox {
  public:
    using QCheckBox::QCheckBox;

  protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

QWidget* MakeColumn(bool holdsEditors, const QString& name, QSplitter* splitter) {
    auto* column = new Column(holdsEditors, splitter);
    column->setObjectName(name);
    splitter->addWidget(column);
    return column;
}

QLineEdit* MakeEditBox(QWidget* right, const QString& name, TParametrIniFayla* parameter, int y) {
    auto* edit = new QLineEdit(right);
    edit->setObjectName(name);
    // A text parameter has no length limit of its own unless its type says so, and QLineEdit
    // would silently cut anything longer than its default of 32767 characters.
    edit->setMaxLength(std::numeric_limits<int>::max());
    edit->setGeometry(kMargin, y, right->width() - 2 * kMargin, kRowHeight);
    SetTag(edit, parameter);
    edit->setText(FromCp1251(parameter->ToText()));
    edit->setCursorPosition(0);
    return edit;
}

QPushButton* AddBrowseButton(QWidget* right, QLineEdit* edit, int y, int position, int pageIndex) {
    auto* button = new QPushButton(right);
    button->setObjectName(RowName("bn", position, pageIndex));
    button->setText(QStringLiteral("..."));
    button->setGeometry(right->width() - kButtonSize - kMargin, y, kButtonSize, kButtonSize);
    SetTag(button, static_cast<QWidget*>(edit));
    edit->resize(button->x() - kMargin, edit->height());
    return button;
}

QCheckBox* MakeCheckBox(QWidget* right, const QString& name, TpifBool* parameter, int y) {
    auto* check = new RowCheckBox(right);
    check->setObjectName(name);
    check->setText(QString());
    check->setGeometry(kMargin, y, right->width() - 2 * kMargin, kRowHeight);
    SetTag(check, static_cast<TParametrIniFayla*>(parameter));
    check->setChecked(parameter->value != 0);
    return check;
}

QComboBox* MakeComboBox(QWidget* right, const QString& name, TpifEnum* parameter, int y) {
    auto* combo = new QComboBox(right);
    combo->setObjectName(name);
    const bool masked = parameter->combinations != 0;
    // A plain list is picked from, never typed; a masked one may hold any combination. Handing
    // the combo box its line edit makes it editable without the drop-down container, which
    // setEditable builds at once and which costs more than the rest of the row.
    if (masked) {
        combo->setLineEdit(new QLineEdit(combo));
    }
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setGeometry(kMargin, y, right->width() - 2 * kMargin, kRowHeight);
    SetTag(combo, static_cast<TParametrIniFayla*>(parameter));

    std::vector<const TpifEnumValue*> named;
    for (std::uint32_t i = 0; i < parameter->values.Count(); ++i) {
        const TpifEnumValue* value = parameter->values.data[i];
        if (value != nullptr && !value->name.IsEmpty()) {
            named.push_back(value);
        }
    }
    int selected = -1;
    for (const TpifEnumValue* value : named) {
        if (!masked && selected < 0 && value->number == parameter->value) {
            selected = combo->count();
        }
        combo->addItem(FromCp1251(value->name), QVariant::fromValue(value->number));
    }
    if (masked) {
        for (std::size_t a = 0; a < named.size(); ++a) {
            for (std::size_t b = a + 1; b < named.size(); ++b) {
                combo->addItem(FromCp1251(named[a]->name + " | " + named[b]->name),
                               QVariant::fromValue(named[a]->number | named[b]->number));
            }
        }
    }
    // QComboBox selects its first item by itself; the list's own choice decides instead.
    if (masked) {
        combo->setCurrentIndex(-1);
        combo->setEditText(FromCp1251(parameter->ToText()));
        combo->lineEdit()->setCursorPosition(0);
    } else {
        combo->setCurrentIndex(selected);
    }
    return combo;
}

// The height of the row that AddParameterRow makes for a parameter, 0 where it makes none.
int RowHeightOf(const TParametrIniFayla* parameter) {
    if (parameter == nullptr || parameter->shown == 0) {
        return 0;
    }
    switch (parameter->kind) {
        case kKindText:
        case kKindFloat:
        case kKindInt:
        case kKindBool:
        case kKindEnum:
            return kRowHeight;
        default:
            return 0;
    }
}

// A tab page of a group. Its columns and rows are built the first time it is shown: a view of
// many pages costs only the pages that the user looks at. Its index is its position in the view,
// which is its position in the page control only while the view has a tab for every page. A page
// of many rows makes its rows as they come near its view (MakeRowsInView), as Tab or Backtab
// reaches them, or as they are asked for (MakeRowAt); each row stands where it would on a page
// built whole, and stays once made.
class GroupPage : public QWidget {
  public:
    GroupPage(SplitterHandler onMoved, RowBinder& rows, int index, const bool& holdBuilds,
              QWidget* parent)
        : QWidget(parent),
          onMoved(std::move(onMoved)),
          rows(rows),
          index(index),
          holdBuilds(holdBuilds) {}

    bool built = false;
    const SplitterHandler onMoved;
    RowBinder& rows;
    const int index;

    void PlanRows(QScrollArea* area, QWidget* labels, QWidget* editors, int index,
                  TGruppaParametrov* group, std::vector<std::uint32_t> planned) {
        scroll = area;
        left = labels;
        right = editors;
        pageIndex = index;
        subgroup = group;
        plan = std::move(planned);
        made.clear();
        scroll->viewport()->installEventFilter(this);
        connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this] { MakeRowsInView(); });
        static_cast<Column*>(right)->stepRow = [this](bool next) { return StepRow(next); };
        rows.SetRowMaker(subgroup, [this](std::uint32_t position) { return MakeRowAt(position); });
    }

    // Forgets the plan before the controls go, so that nothing is made while they are deleted.
    void DropPlan() {
        plan.clear();
        made.clear();
        scroll = nullptr;
        left = right = nullptr;
    }

    // Makes every row within a view's height above or below the view.
    void MakeRowsInView() {
        if (plan.empty() || scroll == nullptr) {
            return;
        }
        const int top = scroll->verticalScrollBar()->value();
        const int height = std::max(scroll->viewport()->height(), this->height());
        const int from = std::max(0, (top - height - kMargin) / kRowHeight);
        const int to = (top + 2 * height - kMargin) / kRowHeight;
        for (int i = from; i <= to && i < static_cast<int>(plan.size()); ++i) {
            MakeRow(static_cast<std::size_t>(i));
        }
    }

    // The editor of the row at a position of the sub-group's parameters, made now if need be.
    QWidget* MakeRowAt(std::uint32_t position) {
        const auto at = std::lower_bound(plan.begin(), plan.end(), position);
        if (at == plan.end() || *at != position) {
            return nullptr;
        }
        return MakeRow(static_cast<std::size_t>(at - plan.begin())).editor;
    }

    // The last row is made with the first ones, so that Backtab from the buttons below the
    // pages reaches it as it reaches the last row of a page built whole.
    void MakeLastRow() {
        if (!plan.empty()) {
            MakeRow(plan.size() - 1);
        }
    }

  protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        // While the tab row moves along a large view, the page control shows whichever tab is
        // next to one that goes; only the page that ends up current is built.
        if (!holdBuilds) {
            EnsurePageBuilt(this);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (scroll != nullptr && watched == scroll->viewport() && event->type() == QEvent::Resize) {
            MakeRowsInView();
        }
        return QWidget::eventFilter(watched, event);
    }

  private:
    // The controls of a made row that the keyboard stops at, first and last.
    struct MadeRow {
        QWidget* editor = nullptr;
        QWidget* last = nullptr;  // the "..." button, or the editor
    };

    QScrollArea* scroll = nullptr;
    QWidget* left = nullptr;
    QWidget* right = nullptr;
    int pageIndex = 0;
    TGruppaParametrov* subgroup = nullptr;
    // The position in the sub-group's parameters of each row of the page, in page order; empty
    // for a page built whole.
    std::vector<std::uint32_t> plan;
    std::map<std::size_t, MadeRow> made;

    MadeRow MakeRow(std::size_t i) {
        if (const auto it = made.find(i); it != made.end()) {
            return it->second;
        }
        const std::uint32_t position = plan[i];
        TParametrIniFayla* parameter = FollowLinks(subgroup->parameters.data[position]);
        const qsizetype firstLabel = left->children().size();
        const qsizetype firstEditor = right->children().size();
        int y = kMargin + static_cast<int>(i) * kRowHeight;
        AddParameterRow(left, right, parameter, y, pageIndex, static_cast<int>(position), subgroup,
                        rows);
        MadeRow row;
        const bool onScreen = right->isVisible();
        for (QWidget* column : {left, right}) {
            const QObjectList& children = column->children();
            for (qsizetype c = column == left ? firstLabel : firstEditor; c < children.size();
                 ++c) {
                if (!children[c]->isWidgetType()) {
                    continue;
                }
                auto* control = static_cast<QWidget*>(children[c]);
                if (column == right && TagParameter(control) == parameter) {
                    row.editor = control;
                } else if (column == right && row.editor != nullptr &&
                           TagControl(control) == row.editor) {
                    row.last = control;
                }
                // Children added to a widget on screen stay hidden until they are shown.
                if (onScreen) {
                    control->show();
                }
            }
        }
        if (row.last == nullptr) {
            row.last = row.editor;
        }
        // The keyboard's order follows the order in which the controls were made; a row made
        // after rows below it is put back after the row above it.
        if (const auto above = made.lower_bound(i);
            row.editor != nullptr && above != made.begin()) {
            QWidget* before = std::prev(above)->second.last;
            QWidget::setTabOrder(before, row.editor);
            if (row.last != row.editor) {
                QWidget::setTabOrder(row.editor, row.last);
            }
        }
        made.emplace(i, row);
        return row;
    }

    // Tab or Backtab from a row of the page: to the next or previous row, made for it. The
    // window takes the steps within a row (to and from its "..." button) and off the page.
    bool StepRow(bool next) {
        QWidget* control = QApplication::focusWidget();
        if (plan.empty() || control == nullptr || !right->isAncestorOf(control)) {
            return false;
        }
        while (control->parentWidget() != right) {
            control = control->parentWidget();
        }
        const int i = (control->y() - kMargin) / kRowHeight;
        const auto it = made.find(static_cast<std::size_t>(i));
        if (control->y() < kMargin || it == made.end() ||
            (control != it->second.editor && control != it->second.last)) {
            return false;
        }
        QWidget* target = nullptr;
        if (next && control == it->second.last && i + 1 < static_cast<int>(plan.size())) {
            target = MakeRow(static_cast<std::size_t>(i) + 1).editor;
        } else if (!next && control == it->second.editor && i > 0) {
            target = MakeRow(static_cast<std::size_t>(i) - 1).last;
        }
        if (target == nullptr) {
            return false;
        }
        scroll->ensureWidgetVisible(target);
        target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    const bool& holdBuilds;
};

// Hides the whole page control while pages are added or removed. The page control measures its
// whole tab row after every change while it is shown, also with only the row hidden, so that a
// view of a thousand pages would take seconds to build and as long to free. Showing it again lays
// it out once. Hiding moves the focus out of the page control exactly as freeing the focused page
// would. A page control that is a window of its own keeps its window and hides only the row.
class PagesHidden {
  public:
    explicit PagesHidden(QTabWidget* pages)
        : pages(pages),
          hidden(pages->isWindow() ? static_cast<QWidget*>(pages->tabBar()) : pages),
          wasShown(!hidden->isHidden()) {
        if (wasShown) {
            hidden->hide();
        }
    }
    ~PagesHidden() {
        if (wasShown) {
            hidden->show();
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(pages, &request);
        }
    }
    PagesHidden(const PagesHidden&) = delete;
    PagesHidden& operator=(const PagesHidden&) = delete;

  private:
    QTabWidget* pages;
    QWidget* hidden;
    bool wasShown;
};

// The pages of the view in a page control. A view of up to kTabRowLimit pages has a tab for each
// of them. A larger one has tabs only for the kTabWindow pages around the current one: the tab row
// moves along when the current page comes near either end of it (Ctrl+Tab and Ctrl+Shift+Tab go
// through the whole view). A page widget is made when its tab is; a page that has been built is
// kept, on a hidden shelf while it has no tab, since its rows may hold edits; one never built goes
// with its tab.
class PageView : public QObject {
  public:
    explicit PageView(QTabWidget* pages) : QObject(pages), pages(pages) {
        pages->installEventFilter(this);
        connect(pages, &QTabWidget::currentChanged, this, [this] { CurrentChanged(); });
    }

    static PageView* Of(QTabWidget* pages, bool make) {
        // Without a meta-object of its own, the view is told from the page control's other
        // children by its type alone.
        for (QObject* child : pages->children()) {
            if (auto* view = dynamic_cast<PageView*>(child)) {
                return view;
            }
        }
        return make ? new PageView(pages) : nullptr;
    }

    void Reset(TGruppaParametrov* group, const SplitterHandler& handler, RowBinder& binder) {
        entries.clear();
        first = 0;
        onMoved = handler;
        rows = &binder;
        entries.reserve(group->subgroups.Count());
        ForEachSubgroup(group, [this](TGruppaParametrov* subgroup, std::uint32_t slot) {
            if (subgroup->shown != 0) {
                entries.push_back({subgroup, static_cast<int>(slot), nullptr});
            }
            return true;
        });
        const int count = TabCount();
        for (int position = 0; position < count; ++position) {
            AddTab(position, position);
        }
    }

    // Forgets the view; the pages on the shelf are cleared and freed, the page control's own
    // tabs have gone already.
    void Clear() {
        std::vector<QWidget*> kept = ShelvedPages();
        for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
            ClearPage(*it);
            delete *it;
        }
        entries.clear();
        first = 0;
    }

    std::vector<QWidget*> ShelvedPages() const {
        return shelf != nullptr ? ChildControls(shelf) : std::vector<QWidget*>();
    }

    int Count() const { return static_cast<int>(entries.size()); }
    int First() const { return first; }
    bool Windowed() const { return Count() > kTabRowLimit; }

    int PositionOf(const TGruppaParametrov* subgroup) const {
        for (int position = 0; position < Count(); ++position) {
            if (entries[static_cast<std::size_t>(position)].subgroup == subgroup) {
                return position;
            }
        }
        return -1;
    }

    QWidget* Show(int position) {
        if (position < 0 || position >= Count()) {
            return nullptr;
        }
        if (position >= first && position < first + pages->count()) {
            pages->setCurrentIndex(position - first);
        }
        if (NearAnEnd(position)) {
            MoveTo(position);
        }
        return entries[static_cast<std::size_t>(position)].page;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == pages && event->type() == QEvent::KeyPress && Windowed()) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                (key->modifiers() & Qt::ControlModifier) != 0) {
                const bool back =
                    key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier) != 0;
                const int current = first + pages->currentIndex();
                Show((current + (back ? Count() - 1 : 1)) % Count());
                if (QApplication::focusWidget() == nullptr) {
                    pages->tabBar()->setFocus();
                }
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    struct Entry {
        TGruppaParametrov* subgroup;
        int listPosition;
        GroupPage* page;
    };

    QTabWidget* pages;
    QWidget* shelf = nullptr;  // the parent of built pages without a tab
    std::vector<Entry> entries;
    int first = 0;  // the view position of the first tab
    SplitterHandler onMoved;
    RowBinder* rows = nullptr;
    bool moving = false;
    bool movePending = false;

    int TabCount() const { return Windowed() ? kTabWindow : Count(); }

    // Whether the tab row should move so that position has pages on both sides of it: a page
    // without a tab, or one of the last kTabMargin tabs before pages that have none.
    bool NearAnEnd(int position) const {
        if (!Windowed()) {
            return false;
        }
        const int last = first + pages->count() - 1;
        return position < first || position > last ||
               (position - first < kTabMargin && first > 0) ||
               (last - position < kTabMargin && last < Count() - 1);
    }

    void AddTab(int position, int tabIndex) {
        Entry& entry = entries[static_cast<std::size_t>(position)];
        if (entry.page == nullptr) {
            entry.page = new GroupPage(onMoved, *rows, position, moving, pages);
            entry.page->setObjectName(Numbered("ts_", entry.listPosition));
            SetTag(entry.page, entry.subgroup);
        }
        pages->insertTab(tabIndex, entry.page, FromCp1251(DisplayCaption(entry.subgroup)));
    }

    void RemoveTab(int tabIndex) {
        Entry& entry = entries[static_cast<std::size_t>(first + tabIndex)];
        pages->removeTab(tabIndex);
        if (PageIsBuilt(entry.page)) {
            // Made with the first page that leaves, so that the page control of a view that
            // fits holds what it always did.
            if (shelf == nullptr) {
                shelf = new QWidget(pages);
                shelf->setObjectName(QStringLiteral("pageShelf"));
                shelf->hide();
            }
            entry.page->setParent(shelf);
        } else {
            delete entry.page;
            entry.page = nullptr;
        }
    }

    // Moves the tab row so that it is centred on position, as far as the view allows, and makes
    // that page current.
    void MoveTo(int position) {
        const int count = pages->count();
        const int target = std::clamp(position - count / 2, 0, Count() - count);
        if (target != first) {
            moving = true;
            const int oldFirst = first;
            const int oldEnd = first + count;
            const int end = target + count;
            // Tabs that leave, from the back, then from the front; then the new ones.
            for (int p = oldEnd - 1; p >= std::max(end, oldFirst); --p) {
                RemoveTab(p - first);
            }
            const int leaving = std::min(target, oldEnd) - oldFirst;
            for (int i = 0; i < leaving; ++i) {
                RemoveTab(0);
                ++first;
            }
            if (pages->count() == 0) {
                first = target;
            }
            for (int p = first - 1; p >= target; --p) {
                AddTab(p, 0);
                first = p;
            }
            for (int p = first + pages->count(); p < end; ++p) {
                AddTab(p, pages->count());
            }
            first = target;
            moving = false;
        }
        pages->setCurrentIndex(position - first);
        if (QWidget* current = pages->currentWidget(); current != nullptr && current->isVisible()) {
            EnsurePageBuilt(current);
        }
    }

    // A tab chosen by the user (a click, the arrow keys, the wheel) moves the row after the event
    // that chose it, so that the tab row is not changed under its own handler.
    void CurrentChanged() {
        if (moving || movePending || !Windowed() || !NearAnEnd(first + pages->currentIndex())) {
            return;
        }
        movePending = true;
        QTimer::singleShot(0, this, [this] {
            movePending = false;
            if (Windowed() && pages->currentIndex() >= 0) {
                Show(first + pages->currentIndex());
            }
        });
    }
};

}  // namespace

int PageIndex(QWidget* page) {
    if (auto* groupPage = dynamic_cast<GroupPage*>(page)) {
        return groupPage->index;
    }
    for (QWidget* w = page->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* pages = qobject_cast<QTabWidget*>(w)) {
            return pages->indexOf(page);
        }
    }
    return -1;
}

void SetTag(QWidget* control, const ControlTag& tag) {
    control->setProperty(kTagProperty, QVariant::fromValue(tag));
}

ControlTag TagOf(const QWidget* control) {
    if (control == nullptr) {
        return {};
    }
    const QVariant value = control->property(kTagProperty);
    if (!value.canConvert<ControlTag>()) {
        return {};
    }
    return value.value<ControlTag>();
}

std::int32_t TagNumber(const QWidget* control) {
    const ControlTag tag = TagOf(control);
    const auto* number = std::get_if<std::int32_t>(&tag);
    return number ? *number : 0;
}

TGruppaParametrov* TagGroup(const QWidget* control) {
    const ControlTag tag = TagOf(control);
    const auto* group = std::get_if<TGruppaParametrov*>(&tag);
    return group ? *group : nullptr;
}

TParametrIniFayla* TagParameter(const QWidget* control) {
    const ControlTag tag = TagOf(control);
    const auto* parameter = std::get_if<TParametrIniFayla*>(&tag);
    return parameter ? *parameter : nullptr;
}

QWidget* TagControl(const QWidget* control) {
    const ControlTag tag = TagOf(control);
    const auto* widget = std::get_if<QWidget*>(&tag);
    return widget ? *widget : nullptr;
}

void ClearPage(QWidget* page) {
    if (auto* groupPage = dynamic_cast<GroupPage*>(page)) {
        groupPage->rows.DropPage(TagGroup(groupPage));
        groupPage->DropPlan();
    }
    // Each control goes with its scroll area: taking the area off the page first would hand every
    // control below it the font and palette of a window of its own, one by one.
    const std::vector<QWidget*> controls = ChildControls(page);
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        delete *it;
    }
}

void ClearPages(QTabWidget* pages) {
    PagesHidden hidden(pages);
    // The view goes first, so that the tabs going below move nothing.
    if (PageView* view = PageView::Of(pages, false)) {
        view->Clear();
    }
    // Removing the page on screen shows a neighbour, which is not to be filled on its way out.
    for (int i = 0; i < pages->count(); ++i) {
        if (auto* page = dynamic_cast<GroupPage*>(pages->widget(i))) {
            page->built = true;
        }
    }
    for (int i = pages->count() - 1; i >= 0; --i) {
        QWidget* page = pages->widget(i);
        ClearPage(page);
        pages->removeTab(i);
        delete page;
    }
}

QWidget* FindControlByName(QWidget* parent, const QString& name) {
    if (parent == nullptr) {
        return nullptr;
    }
    const QObjectList& children = parent->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if ((*it)->isWidgetType() && (*it)->objectName() == name) {
            return static_cast<QWidget*>(*it);
        }
    }
    return nullptr;
}

QWidget* PageColumn(QWidget* page, const QString& name) {
    // The columns are the children of the page's splitter, which sits in the page's scroll area.
    auto* splitter = page ? page->findChild<QSplitter*>() : nullptr;
    return FindControlByName(splitter, name);
}

bool ShowGroupPages(QTabWidget* pages, TGruppaParametrov* group, const SplitterHandler& onMoved,
                    RowBinder& rows) {
    PagesHidden hidden(pages);
    ClearPages(pages);
    if (group == nullptr) {
        return true;
    }
    PageView::Of(pages, true)->Reset(group, onMoved, rows);
    // The pages are filled when they are first shown (EnsurePageBuilt): the page control shows
    // its first page when it is shown again.
    return true;
}

int ViewPageCount(QTabWidget* pages) {
    const PageView* view = PageView::Of(pages, false);
    return view != nullptr ? view->Count() : 0;
}

int CurrentViewPage(QTabWidget* pages) {
    const PageView* view = PageView::Of(pages, false);
    if (view == nullptr || pages->currentIndex() < 0) {
        return -1;
    }
    return view->First() + pages->currentIndex();
}

QWidget* ShowViewPage(QTabWidget* pages, int position) {
    PageView* view = PageView::Of(pages, false);
    return view != nullptr ? view->Show(position) : nullptr;
}

QWidget* ShowPageOf(QTabWidget* pages, const TGruppaParametrov* subgroup) {
    PageView* view = PageView::Of(pages, false);
    return view != nullptr ? view->Show(view->PositionOf(subgroup)) : nullptr;
}

bool PageIsBuilt(const QWidget* page) {
    const auto* groupPage = dynamic_cast<const GroupPage*>(page);
    return groupPage == nullptr || groupPage->built;
}

bool EnsurePageBuilt(QWidget* page) {
    auto* groupPage = dynamic_cast<GroupPage*>(page);
    if (groupPage == nullptr || groupPage->built) {
        return true;
    }
    TGruppaParametrov* subgroup = TagGroup(groupPage);
    if (subgroup == nullptr) {
        groupPage->built = true;
        return true;
    }
    // A page that has just been added to a page control on screen is shown before the page
    // control has given it its size; the columns split at half of the page's real width.
    if (QWidget* stack = groupPage->parentWidget();
        stack != nullptr && stack->layout() != nullptr) {
        stack->layout()->activate();
    }
    const bool result = BuildGroupPage(groupPage, subgroup, groupPage->onMoved, groupPage->rows);
    if (groupPage->isVisible()) {
        // Children added to a widget on screen stay hidden until they are shown.
        if (QLayout* layout = groupPage->layout()) {
            layout->activate();
        }
        for (QWidget* control : ChildControls(groupPage)) {
            control->show();
        }
    }
    return result;
}

bool BuildGroupPage(QWidget* page, TGruppaParametrov* subgroup, const SplitterHandler& onMoved,
                    RowBinder& rows) {
    if (auto* groupPage = dynamic_cast<GroupPage*>(page)) {
        groupPage->built = true;
    }
    ClearPage(page);
    const int index = PageIndex(page);
    if (index < 0 || subgroup == nullptr) {
        return false;
    }

    // Rows that do not fit the page are reached by scrolling it; the columns stay as wide as the
    // page, so there is no sideways scrolling.
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    if (layout == nullptr) {
        delete page->layout();
        layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(Numbered("sa_", index));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // The rows are the stops of the keyboard; the area draws no focus of its own, so Ctrl+Tab
    // to the page takes the focus to its first row rather than to the area.
    scroll->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(scroll);

    auto* splitter = new PageSplitter(page, scroll);
    splitter->setObjectName(Numbered("Splitter_", index));
    splitter->setHandleWidth(kSplitterWidth);
    splitter->setChildrenCollapsible(false);
    splitter->setOpaqueResize(true);
    SetTag(splitter, page);

    QWidget* left = MakeColumn(false, Numbered("pnLeft_", index), splitter);
    QWidget* right = MakeColumn(true, Numbered("pnClient_", index), splitter);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    const int leftWidth = page->width() / 2;
    left->resize(leftWidth, page->height());
    right->resize(page->width() - leftWidth - kSplitterWidth, page->height());
    if (onMoved) {
        QObject::connect(splitter, &QSplitter::splitterMoved, splitter,
                         [onMoved](int, int) { onMoved(); });
    }

    std::vector<std::uint32_t> plan;
    for (std::uint32_t i = 0; i < subgroup->parameters.Count(); ++i) {
        if (RowHeightOf(FollowLinks(subgroup->parameters.data[i])) > 0) {
            plan.push_back(i);
        }
    }
    plan.shrink_to_fit();
    auto* groupPage = dynamic_cast<GroupPage*>(page);
    if (groupPage == nullptr || plan.size() <= kWholePageRows) {
        int y = kMargin;
        for (std::uint32_t i = 0; i < subgroup->parameters.Count(); ++i) {
            TParametrIniFayla* parameter = FollowLinks(subgroup->parameters.data[i]);
            if (parameter != nullptr && !AddParameterRow(left, right, parameter, y, index,
                                                         static_cast<int>(i), subgroup, rows)) {
                return false;
            }
        }
        splitter->setMinimumHeight(y + kMargin);
        scroll->setWidget(splitter);
        return true;
    }
    // The columns are as tall as the whole page, so that the scroll bar shows all of it.
    const int height = kMargin + static_cast<int>(plan.size()) * kRowHeight + kMargin;
    splitter->setMinimumHeight(height);
    scroll->setWidget(splitter);
    groupPage->PlanRows(scroll, left, right, index, subgroup, std::move(plan));
    groupPage->MakeRowsInView();
    groupPage->MakeLastRow();
    return true;
}

bool AddParameterRow(QWidget* left, QWidget* right, TParametrIniFayla* parameter, int& y,
                     int pageIndex, int position, TGruppaParametrov* subgroup, RowBinder& rows) {
    if (parameter == nullptr || parameter->shown == 0) {
        return true;
    }
    QWidget* editor = nullptr;
    QPushButton* browse = nullptr;
    switch (parameter->kind) {
        case kKindText:
        case kKindFloat:
        case kKindInt: {
            QLineEdit* edit = MakeEditBox(right, RowName("eb", position, pageIndex), parameter, y);
            if (parameter->kind == kKindText &&
                static_cast<TpifAnsiString*>(parameter)->browseKind != kBrowseNone) {
                browse = AddBrowseButton(right, edit, y, position, pageIndex);
            }
            editor = edit;
            break;
        }
        case kKindBool:
            editor = MakeCheckBox(right, RowName("ck", position, pageIndex),
                                  static_cast<TpifBool*>(parameter), y);
            break;
        case kKindEnum:
            editor = MakeComboBox(right, RowName("cb", position, pageIndex),
                                  static_cast<TpifEnum*>(parameter), y);
            break;
        default:
            break;
    }
    const int rowHeight = editor ? editor->height() : 0;
    if (rowHeight == 0) {
        return true;
    }
    auto* label = new RowLabel(left);
    label->setObjectName(RowName("lb", position, pageIndex));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setGeometry(kMargin, y + (rowHeight - kLabelHeight) / 2, left->width() - 2 * kMargin,
                       kLabelHeight);
    const QString caption = FromCp1251(parameter->DisplayCaption());
    label->setText(caption);
    // The label is its editor's buddy, and the caption the editor's name for screen readers:
    // Qt looks for a buddy's label only among the editor's siblings, and the label lives in the
    // other column. A caption with "&" gets no buddy, which would show the "&" as a mnemonic and
    // make Alt and the next letter a shortcut.
    editor->setAccessibleName(caption);
    if (auto* combo = qobject_cast<QComboBox*>(editor); combo && combo->lineEdit()) {
        combo->lineEdit()->setAccessibleName(caption);
    }
    if (browse != nullptr) {
        browse->setAccessibleName(FromCp1251("Обзор: "_cp) + caption);
        browse->setToolTip(BrowseToolTip(parameter));
    }
    if (!caption.contains(QLatin1Char('&'))) {
        label->setBuddy(editor);
    }
    rows.AddRow({parameter, subgroup, static_cast<std::uint32_t>(position), label, editor, browse});
    y += rowHeight;
    return true;
}

void LayoutPages(QTabWidget* pages) {
    std::vector<QWidget*> all;
    for (int i = 0; i < pages->count(); ++i) {
        all.push_back(pages->widget(i));
    }
    if (const PageView* view = PageView::Of(pages, false)) {
        const std::vector<QWidget*> kept = view->ShelvedPages();
        all.insert(all.end(), kept.begin(), kept.end());
    }
    for (QWidget* page : all) {
        const int index = PageIndex(page);
        if (QWidget* left = PageColumn(page, Numbered("pnLeft_", index))) {
            LayoutLabelColumn(left);
        }
        if (QWidget* right = PageColumn(page, Numbered("pnClient_", index))) {
            LayoutEditorColumn(right);
        }
    }
}
