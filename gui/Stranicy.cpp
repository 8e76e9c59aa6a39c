#include "gui/Stranicy.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>
#include <limits>
#include <utility>
#include <vector>

#include "gui/Kodirovka.h"
#include "gui/RowBinder.h"
#include "model/TGruppaParametrov.h"
#include "model/TpifAnsiString.h"
#include "model/TpifBool.h"
#include "model/TpifEnum.h"
#include "model/TpifLink.h"

Q_DECLARE_METATYPE(ControlTag)

namespace {

constexpr const char* kTagProperty = "Tag";
constexpr int kMargin = 8;      // gap between a column's edge and its controls
constexpr int kRowHeight = 21;  // height of every editor control
constexpr int kLabelHeight = 13;
constexpr int kButtonSize = 21;
constexpr int kSplitterWidth = 3;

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

  protected:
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

// A tab page of a group. Its columns and rows are built the first time it is shown: a view of
// many pages costs only the pages that the user looks at.
class GroupPage : public QWidget {
  public:
    GroupPage(SplitterHandler onMoved, RowBinder& rows, QWidget* parent)
        : QWidget(parent), onMoved(std::move(onMoved)), rows(rows) {}

    bool built = false;
    const SplitterHandler onMoved;
    RowBinder& rows;

  protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        EnsurePageBuilt(this);
    }
};

// Keeps the tab row hidden while pages are added or removed. The page control measures its
// whole tab row after every change while the row is shown, so that a view of a thousand pages
// would take seconds to build and as long to free. Showing the row again lays the page control
// out once.
class TabRowHidden {
  public:
    explicit TabRowHidden(QTabWidget* pages)
        : pages(pages), bar(pages->tabBar()), wasShown(!bar->isHidden()) {
        if (wasShown) {
            bar->hide();
        }
    }
    ~TabRowHidden() {
        if (wasShown) {
            bar->show();
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(pages, &request);
        }
    }
    TabRowHidden(const TabRowHidden&) = delete;
    TabRowHidden& operator=(const TabRowHidden&) = delete;

  private:
    QTabWidget* pages;
    QTabBar* bar;
    bool wasShown;
};

int PageIndex(QWidget* page) {
    for (QWidget* w = page->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* pages = qobject_cast<QTabWidget*>(w)) {
            return pages->indexOf(page);
        }
    }
    return -1;
}

}  // namespace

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
    }
    const std::vector<QWidget*> controls = ChildControls(page);
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        (*it)->setParent(nullptr);
        delete *it;
    }
}

void ClearPages(QTabWidget* pages) {
    TabRowHidden hidden(pages);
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
    TabRowHidden hidden(pages);
    ClearPages(pages);
    if (group == nullptr) {
        return true;
    }
    for (std::uint32_t i = 0; i < group->subgroups.Count(); ++i) {
        TGruppaParametrov* subgroup = group->subgroups.data[i];
        if (subgroup == nullptr || subgroup->shown == 0) {
            continue;
        }
        auto* page = new GroupPage(onMoved, rows, pages);
        page->setObjectName(Numbered("ts_", static_cast<int>(i)));
        SetTag(page, subgroup);
        pages->addTab(page, FromCp1251(DisplayCaption(subgroup)));
    }
    // The pages are filled when they are first shown (EnsurePageBuilt); a page control that is
    // already on screen has just shown its first page, which is built by now.
    return true;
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
    if (!caption.contains(QLatin1Char('&'))) {
        label->setBuddy(editor);
    }
    rows.AddRow({parameter, subgroup, static_cast<std::uint32_t>(position), label, editor, browse});
    y += rowHeight;
    return true;
}

void LayoutPages(QTabWidget* pages) {
    for (int i = 0; i < pages->count(); ++i) {
        QWidget* page = pages->widget(i);
        if (QWidget* left = PageColumn(page, Numbered("pnLeft_", i))) {
            LayoutLabelColumn(left);
        }
        if (QWidget* right = PageColumn(page, Numbered("pnClient_", i))) {
            LayoutEditorColumn(right);
        }
    }
}
