#include "gui/RowBinder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionFrame>
#include <QStylePainter>
#include <QToolTip>
#include <algorithm>

#include "gui/Kodirovka.h"
#include "gui/Podskazki.h"
#include "gui/RowAccessible.h"
#include "model/GroupWalk.h"
#include "model/TGruppaParametrov.h"
#include "model/TParametrIniFayla.h"
#include "platform/Codepage.h"
#include "session/EditingSession.h"

namespace {

constexpr int kBarWidth = 3;
constexpr int kMarkedIndent = kBarWidth + 3;

// The state of an editor as text: what a box shows, "1" or "0" for a check box.
QString EditorState(const QWidget* editor) {
    if (const auto* check = qobject_cast<const QCheckBox*>(editor)) {
        return check->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(editor)) {
        return combo->currentText();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(editor)) {
        return edit->text();
    }
    return QString();
}

// The state that an editor shows for the value text of its parameter.
QString StateOfText(const QWidget* editor, const TAnsiString& text) {
    if (qobject_cast<const QCheckBox*>(editor) != nullptr) {
        return text == TAnsiString("0") ? QStringLiteral("0") : QStringLiteral("1");
    }
    const QString shown = FromCp1251(text);
    if (const auto* combo = qobject_cast<const QComboBox*>(editor); combo && !combo->isEditable()) {
        // A plain list shows nothing for a number that none of its items has.
        return combo->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0 ? shown
                                                                                      : QString();
    }
    return shown;
}

void SetState(QWidget* editor, const QString& state) {
    if (auto* check = qobject_cast<QCheckBox*>(editor)) {
        check->setChecked(state == QLatin1String("1"));
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        if (combo->isEditable()) {
            combo->setCurrentIndex(-1);
            combo->setEditText(state);
            combo->lineEdit()->setCursorPosition(0);
        } else {
            combo->setCurrentIndex(
                combo->findText(state, Qt::MatchExactly | Qt::MatchCaseSensitive));
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(state);
        edit->setCursorPosition(0);
    }
}

constexpr int kRefusedFrameWidth = 2;

// The colour of a refused row's frame: a red that stands out from the base that editors paint
// on, dark on a light base and light on a dark one.
QColor RefusedColour(const QPalette& palette) {
    return palette.color(QPalette::Base).lightness() < 128 ? QColor(0xff, 0x6b, 0x6b)
                                                           : QColor(0xc0, 0x00, 0x00);
}

// The mark of a refused row: its editor as it is, with a frame over its edge. An effect rather
// than a widget over the editor, so that no extra object shows up to a screen reader, and it
// covers a list's inner edit as well.
class RefusedFrame : public QGraphicsEffect {
  public:
    explicit RefusedFrame(QWidget* editor) : QGraphicsEffect(editor), editor(editor) {}

  protected:
    void draw(QPainter* painter) override {
        drawSource(painter);
        painter->save();
        QPen pen(RefusedColour(editor->palette()), kRefusedFrameWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        const qreal half = kRefusedFrameWidth / 2.0;
        painter->drawRect(QRectF(editor->rect()).adjusted(half, half, -half, -half));
        painter->restore();
    }

  private:
    QWidget* editor;
};

// A row's description at one of its controls, drawn as a tooltip. Unlike a tooltip it stays
// while the focus comes and goes (as it does when a menu that asked for it closes), until a key,
// a click or the wheel. Escape closes only the description: the window's own use of Escape waits
// for the next one.
class DescriptionPopup : public QLabel {
  public:
    DescriptionPopup(const QString& text, QWidget* at)
        : QLabel(text, at, Qt::ToolTip | Qt::BypassGraphicsProxyWidget) {
        setObjectName(QStringLiteral("lbOpisanie"));
        setAttribute(Qt::WA_DeleteOnClose);
        setTextFormat(Qt::PlainText);
        setPalette(QToolTip::palette());
        setFont(QToolTip::font());
        setForegroundRole(QPalette::ToolTipText);
        setBackgroundRole(QPalette::ToolTipBase);
        setMargin(1 + style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, this));
        adjustSize();
        move(at->mapToGlobal(QPoint(0, at->height())));
        qApp->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Closed, it waits for its deletion; a second Escape is the window's again.
        if (!isVisible()) {
            return QLabel::eventFilter(watched, event);
        }
        const bool escape =
            (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        if (escape) {
            if (event->type() == QEvent::KeyPress) {
                close();
            }
            event->accept();
            return true;
        }
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::MouseButtonPress:
            case QEvent::Wheel:
                close();
                break;
            default:
                break;
        }
        return QLabel::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent* event) override {
        {
            QStylePainter painter(this);
            QStyleOptionFrame frame;
            frame.initFrom(this);
            painter.drawPrimitive(QStyle::PE_PanelTipLabel, frame);
        }
        QLabel::paintEvent(event);
    }
};

bool HasFocusWithin(const QWidget* widget) {
    const QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && (focus == widget || widget->isAncestorOf(focus));
}

}  // namespace

void RowLabel::SetChanged(bool isChanged) {
    if (changed == isChanged) {
        return;
    }
    changed = isChanged;
    QFont labelFont = font();
    labelFont.setBold(changed);
    setFont(labelFont);
    setIndent(changed ? kMarkedIndent : -1);
    update();
}

void RowLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (changed) {
        QPainter painter(this);
        painter.fillRect(0, 0, kBarWidth, height(), palette().color(QPalette::Highlight));
    }
}

RowBinder::RowBinder(EditingSession& session, QObject* parent)
    : QObject(parent), session(session), readerPresent(QAccessible::isActive()) {
    InstallAccessibleInterfaces();
    QAccessible::installActivationObserver(this);
}

// The controls of the rows may already be gone; nothing of them is touched here.
RowBinder::~RowBinder() {
    QAccessible::removeActivationObserver(this);
}

void RowBinder::AddRow(const Row& added) {
    if (added.parameter == nullptr || added.editor == nullptr) {
        return;
    }
    auto& rows = pages[added.page];
    // A page built whole adds its rows in order; one built in part adds them as they come.
    auto at = rows.end();
    if (!rows.empty() && rows.back()->position > added.position) {
        at = std::upper_bound(rows.begin(), rows.end(), added.position,
                              [](std::uint32_t position, const std::unique_ptr<Row>& r) {
                                  return position < r->position;
                              });
    }
    Row* row = rows.insert(at, std::make_unique<Row>(added))->get();
    live[row->parameter] = row;
    QWidget* editor = row->editor;
    rowOf[editor] = row;
    editor->installEventFilter(this);
    if (row->label != nullptr) {
        rowOf[row->label] = row;
        row->label->installEventFilter(this);
    }

    const auto changedNow = [this, row] {
        UpdateValidity(*row);
        UpdateMark(*row);
        session.ShownValueChanged(row->parameter);
    };
    if (auto* check = qobject_cast<QCheckBox*>(editor)) {
        connect(check, &QCheckBox::toggled, this, changedNow);
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // A list changes with the wheel only while it has the focus; Qt would otherwise give it
        // the focus as the wheel turns over it, before any filter sees the wheel.
        combo->setFocusPolicy(Qt::StrongFocus);
        if (QLineEdit* edit = combo->lineEdit()) {
            rowOf[edit] = row;
            edit->installEventFilter(this);
        }
        connect(combo, &QComboBox::currentTextChanged, this, changedNow);
        connect(combo, &QComboBox::editTextChanged, this, changedNow);
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        connect(edit, &QLineEdit::textChanged, this, changedNow);
    }
    if (row->browse != nullptr) {
        rowOf[row->browse] = row;
        row->browse->installEventFilter(this);
        connect(row->browse, &QPushButton::clicked, this, [this, row] { Browse(*row); });
    }
    UpdateDescription(*row);
    // A row made from its stored value shows the saved one unless that value has changed.
    if (session.Changed(row->parameter)) {
        UpdateMark(*row);
    }
    UpdateValidity(*row);
}

void RowBinder::DropPage(const TGruppaParametrov* page) {
    makers.erase(page);
    const auto it = pages.find(page);
    if (it == pages.end()) {
        return;
    }
    for (const std::unique_ptr<Row>& row : it->second) {
        rowOf.erase(row->editor);
        rowOf.erase(row->label);
        rowOf.erase(row->browse);
        if (auto* combo = qobject_cast<QComboBox*>(row->editor); combo && combo->lineEdit()) {
            rowOf.erase(combo->lineEdit());
        }
        const auto shown = live.find(row->parameter);
        if (shown != live.end() && shown->second == row.get()) {
            live.erase(shown);
        }
        // What the search shows of the parameter is its stored value again.
        session.ShownValueChanged(row->parameter);
    }
    pages.erase(it);
}

void RowBinder::SetRowMaker(const TGruppaParametrov* page, RowMaker maker) {
    if (maker) {
        makers[page] = std::move(maker);
    } else {
        makers.erase(page);
    }
}

template <typename Fn>
void RowBinder::ForEachBuiltRow(const TGruppaParametrov* view, Fn fn) const {
    if (view == nullptr || pages.empty()) {
        return;
    }
    for (std::uint32_t s = 0; s < view->subgroups.Count(); ++s) {
        const auto it = pages.find(view->subgroups.data[s]);
        if (it != pages.end()) {
            for (const std::unique_ptr<Row>& row : it->second) {
                fn(*row);
            }
        }
    }
}

bool RowBinder::Collect(const TGruppaParametrov* view) {
    bool result = true;
    refusedEditor = nullptr;
    ForEachBuiltRow(view, [this, &result](const Row& row) {
        if (auto* check = qobject_cast<QCheckBox*>(row.editor)) {
            session.CollectFlag(row.parameter, check->isChecked());
        } else if (result) {
            result = session.Collect(row.parameter, ToCp1251(EditorState(row.editor)));
            if (!result) {
                refusedEditor = row.editor;
            }
        }
    });
    return result;
}

bool RowBinder::RowChanged(const Row& row) const {
    return StateOfText(row.editor, session.SavedText(row.parameter)) != EditorState(row.editor);
}

void RowBinder::UpdateMark(const Row& row) const {
    if (row.label != nullptr) {
        const bool before = row.label->Changed();
        row.label->SetChanged(RowChanged(row));
        if (row.label->Changed() != before && marksChanged) {
            marksChanged();
        }
    }
}

void RowBinder::UpdateValidity(Row& row) {
    if (qobject_cast<QCheckBox*>(row.editor) != nullptr) {
        return;
    }
    const std::optional<TAnsiString> refusal =
        session.Refusal(row.parameter, ToCp1251(EditorState(row.editor)));
    const QString message = refusal.has_value() ? FromCp1251(*refusal) : QString();
    if (refusal.has_value() == row.refused && message == row.refusal) {
        return;
    }
    row.refused = refusal.has_value();
    row.refusal = message;
    auto* frame = dynamic_cast<RefusedFrame*>(row.editor->graphicsEffect());
    if (row.refused && frame == nullptr) {
        row.editor->setGraphicsEffect(new RefusedFrame(row.editor));
    } else if (!row.refused && frame != nullptr) {
        // The editor owns its effect and deletes it here.
        row.editor->setGraphicsEffect(nullptr);
    }
    UpdateDescription(row);
}

QString RowBinder::ToolTipOf(const Row& row, const QLabel* label) const {
    return LedByCutCaption(Description(row), label);
}

bool RowBinder::ViewChanged(const TGruppaParametrov* view) const {
    bool changed = false;
    ForEachBuiltRow(view,
                    [this, &changed](const Row& row) { changed = changed || RowChanged(row); });
    if (!changed && session.HasChanges()) {
        EditingSession::ForEachPageRow(
            view, [this, &changed](TGruppaParametrov* page, std::uint32_t position,
                                   TParametrIniFayla* p) {
                changed = changed || (MadeRow(page, position) == nullptr && session.Changed(p));
            });
    }
    return changed;
}

void RowBinder::RevertRow(const Row& row) {
    session.Revert(row.parameter);
    if (RowChanged(row)) {
        SetState(row.editor, StateOfText(row.editor, session.SavedText(row.parameter)));
    }
    UpdateMark(row);
}

void RowBinder::RevertView(const TGruppaParametrov* view) {
    ForEachBuiltRow(view, [this](const Row& row) { RevertRow(row); });
    session.RevertGroup(view);
}

void RowBinder::RevertAll() {
    for (const auto& [page, rows] : pages) {
        for (const std::unique_ptr<Row>& row : rows) {
            RevertRow(*row);
        }
    }
    session.RevertAll();
}

std::unordered_set<const TGruppaParametrov*> RowBinder::ChangedPages() const {
    std::unordered_set<const TGruppaParametrov*> changed;
    for (const auto& [page, rows] : pages) {
        for (const std::unique_ptr<Row>& row : rows) {
            if (RowChanged(*row)) {
                changed.insert(page);
                break;
            }
        }
    }
    if (!session.HasChanges() || session.Root() == nullptr) {
        return changed;
    }
    WalkGroups(session.Root(), [this, &changed](TGruppaParametrov* view) {
        EditingSession::ForEachPageRow(
            view, [this, &changed](TGruppaParametrov* page, std::uint32_t, TParametrIniFayla* p) {
                if (pages.count(page) == 0 && changed.count(page) == 0 && session.Changed(p)) {
                    changed.insert(page);
                }
            });
        return GroupVisit::Descend;
    });
    return changed;
}

void RowBinder::ShowSaved() {
    for (const auto& [page, rows] : pages) {
        for (const std::unique_ptr<Row>& row : rows) {
            RevertRow(*row);
        }
    }
}

void RowBinder::ShowStored(const TParametrIniFayla* parameter) {
    const auto it = live.find(parameter);
    if (it == live.end()) {
        return;
    }
    const Row& row = *it->second;
    SetState(row.editor, StateOfText(row.editor, row.parameter->ToText()));
    UpdateMark(row);
}

QWidget* RowBinder::LiveEditor(const TParametrIniFayla* parameter) const {
    const auto it = live.find(parameter);
    return it != live.end() ? it->second->editor : nullptr;
}

const RowBinder::Row* RowBinder::MadeRow(const TGruppaParametrov* page,
                                         std::uint32_t position) const {
    const auto it = pages.find(page);
    if (it == pages.end()) {
        return nullptr;
    }
    const auto& rows = it->second;
    const auto at = std::lower_bound(
        rows.begin(), rows.end(), position,
        [](const std::unique_ptr<Row>& r, std::uint32_t p) { return r->position < p; });
    return at != rows.end() && (*at)->position == position ? at->get() : nullptr;
}

QWidget* RowBinder::EditorAt(const TGruppaParametrov* page, std::uint32_t position) {
    if (const Row* row = MadeRow(page, position)) {
        return row->editor;
    }
    const auto maker = makers.find(page);
    if (maker == makers.end()) {
        return nullptr;
    }
    // The maker may register rows of its own, which would move the map's entries.
    const RowMaker make = maker->second;
    return make(position);
}

RowLabel* RowBinder::LabelOf(const QWidget* editor) const {
    const Row* row = RowOfWidget(editor);
    return row != nullptr && row->editor == editor ? row->label : nullptr;
}

TAnsiString RowBinder::ShownText(TParametrIniFayla* parameter) const {
    if (const QWidget* editor = LiveEditor(parameter)) {
        return ToCp1251(EditorState(editor));
    }
    return parameter->ToText();
}

const RowBinder::Row* RowBinder::RowOfWidget(const QObject* widget) const {
    const auto it = rowOf.find(widget);
    return it != rowOf.end() ? it->second : nullptr;
}

void RowBinder::Browse(const Row& row) {
    auto* edit = qobject_cast<QLineEdit*>(row.editor);
    if (edit == nullptr) {
        return;
    }
    // The dialog starts from the stored value, not from what was typed into the edit box, and
    // the box then shows the stored value, replacing what was typed.
    session.Browse(row.parameter);
    edit->setText(FromCp1251(row.parameter->ToText()));
    edit->setCursorPosition(0);
}

QString RowBinder::Description(const Row& row) const {
    const QString description = RowDescription(row.parameter, row.page);
    return row.refused ? row.refusal + QStringLiteral("\n\n") + description : description;
}

void RowBinder::UpdateDescription(const Row& row) const {
    // Without a screen reader only a refused row's message is handed over: the whole description
    // of every row would cost the building of every page.
    if (!readerPresent && !row.refused && row.editor->accessibleDescription().isEmpty()) {
        return;
    }
    const QString description = readerPresent ? Description(row)
                                : row.refused ? row.refusal
                                              : QString();
    row.editor->setAccessibleDescription(description);
    if (auto* combo = qobject_cast<QComboBox*>(row.editor); combo && combo->lineEdit()) {
        combo->lineEdit()->setAccessibleDescription(description);
    }
    if (row.browse != nullptr) {
        row.browse->setAccessibleDescription(description);
    }
}

void RowBinder::accessibilityActiveChanged(bool active) {
    readerPresent = active;
    if (!active) {
        return;
    }
    for (const auto& [page, rows] : pages) {
        for (const std::unique_ptr<Row>& row : rows) {
            UpdateDescription(*row);
        }
    }
}

void RowBinder::ShowDescription(const Row& row, QWidget* widget) const {
    // Below the control, as the pointer's tooltip would stand, and with the whole caption first
    // when the label cuts it, so that the keyboard learns what the mouse would.
    static QPointer<DescriptionPopup> shown;
    delete shown;
    shown = new DescriptionPopup(ToolTipOf(row, row.label), widget);
    shown->show();
}

void RowBinder::ContextMenu(const Row& row, QWidget* widget, const QPoint& globalPos) {
    auto* edit = qobject_cast<QLineEdit*>(widget);
    if (edit == nullptr) {
        if (auto* combo = qobject_cast<QComboBox*>(row.editor)) {
            edit = combo->lineEdit();
        }
    }
    QMenu* menu = edit != nullptr ? edit->createStandardContextMenu() : new QMenu(widget->window());
    menu->setObjectName(QStringLiteral("pmStroka"));
    if (!menu->isEmpty()) {
        menu->addSeparator();
    }
    QAction* revertRow = menu->addAction(FromCp1251("Вернуть сохранённое значение"_cp));
    revertRow->setObjectName(QStringLiteral("miVernutZnachenie"));
    revertRow->setEnabled(RowChanged(row));
    QAction* revertGroup = menu->addAction(FromCp1251("Вернуть изменения группы"_cp));
    revertGroup->setObjectName(QStringLiteral("miVernutGruppu"));
    revertGroup->setEnabled(ViewChanged(session.View()));
    QAction* revertAll = menu->addAction(FromCp1251("Вернуть все изменения"_cp));
    revertAll->setObjectName(QStringLiteral("miVernutVse"));
    revertAll->setEnabled(revertGroup->isEnabled() || !ChangedPages().empty());
    menu->addSeparator();
    QAction* whatsThis = menu->addAction(FromCp1251("Что это?"_cp));
    whatsThis->setObjectName(QStringLiteral("miChtoEto"));
    whatsThis->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
    // The menu runs its own loop, in which the row may go (a page cleared); the row is looked up
    // again afterwards through its editor.
    QPointer<QWidget> editor = row.editor;
    QAction* chosen = menu->exec(globalPos);
    delete menu;
    if (chosen == revertRow && editor != nullptr) {
        if (const Row* still = RowOfWidget(editor)) {
            RevertRow(*still);
        }
    } else if (chosen == revertGroup) {
        RevertView(session.View());
    } else if (chosen == revertAll) {
        RevertAll();
    } else if (chosen == whatsThis && editor != nullptr) {
        if (const Row* still = RowOfWidget(editor)) {
            ShowDescription(*still, editor);
        }
    }
    if (chosen != nullptr && marksChanged) {
        marksChanged();
    }
}

bool RowBinder::eventFilter(QObject* watched, QEvent* event) {
    const Row* row = RowOfWidget(watched);
    if (row == nullptr) {
        return QObject::eventFilter(watched, event);
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::ShiftModifier) {
            ShowDescription(*row, widget);
            return true;
        }
    }
    // The "..." button keeps its own tooltip and menu; only the key above is the row's.
    if (widget == row->browse) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::ToolTip:
            // Made when it is asked for: it follows the label's width.
            widget->setToolTip(ToolTipOf(*row, widget == row->label ? row->label : nullptr));
            break;
        case QEvent::ContextMenu:
            ContextMenu(*row, widget, static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        case QEvent::Wheel:
            // A list box without the focus lets the wheel pass to the widgets below it, so the
            // page scrolls instead of the value changing. Qt hands an ignored wheel event on to
            // the parent also when a filter has taken it.
            if (widget == row->editor && qobject_cast<QComboBox*>(widget) != nullptr &&
                !HasFocusWithin(widget)) {
                event->ignore();
                return true;
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}
