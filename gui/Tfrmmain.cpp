#include "gui/Tfrmmain.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariant>
#include <QWindow>
#include <unordered_set>
#include <vector>

#include "foundation/ReportError.h"
#include "gui/GroupListModel.h"
#include "gui/Kodirovka.h"
#include "gui/Podskazki.h"
#include "gui/Poisk.h"
#include "gui/Prilozhenie.h"
#include "gui/Stranicy.h"
#include "gui/WindowPlacement.h"
#include "launch/CommandLine.h"
#include "model/GroupWalk.h"
#include "model/TGruppaParametrov.h"
#include "platform/Codepage.h"
#include "platform/HostWindow.h"

TfrmMain* frmMain = nullptr;

namespace {

constexpr int kFormWidth = 453;
constexpr int kFormHeight = 393;
constexpr int kBorderWidth = 8;
constexpr int kIconSize = 16;

enum class Arrow { Up, Forward };

// The picture of a navigation button: a filled arrow of the given colour.
QPixmap ArrowPixmap(Arrow arrow, const QColor& colour) {
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    QPainterPath path;
    if (arrow == Arrow::Up) {
        path.moveTo(8, 2);
        path.lineTo(14, 9);
        path.lineTo(10, 9);
        path.lineTo(10, 14);
        path.lineTo(6, 14);
        path.lineTo(6, 9);
        path.lineTo(2, 9);
    } else {
        path.moveTo(14, 8);
        path.lineTo(7, 2);
        path.lineTo(7, 6);
        path.lineTo(2, 6);
        path.lineTo(2, 10);
        path.lineTo(7, 10);
        path.lineTo(7, 14);
    }
    path.closeSubpath();
    painter.drawPath(path);
    return pixmap;
}

// The arrow takes the palette's button text, which every palette makes readable on its buttons,
// dark or light; a disabled arrow lies halfway between that and the button, so it is always
// dimmer than a working one and still seen.
QIcon ArrowIcon(Arrow arrow, const QPalette& palette) {
    const QColor text = palette.color(QPalette::Active, QPalette::ButtonText);
    const QColor button = palette.color(QPalette::Active, QPalette::Button);
    const QColor dim((text.red() + button.red()) / 2, (text.green() + button.green()) / 2,
                     (text.blue() + button.blue()) / 2);
    QIcon icon;
    icon.addPixmap(ArrowPixmap(arrow, text), QIcon::Normal);
    icon.addPixmap(ArrowPixmap(arrow, dim), QIcon::Disabled);
    return icon;
}

// A navigation button whose arrow follows the palette. The tool bars' style sheet gives their
// buttons palettes of their own, which a later change of the desktop's colours does not reach;
// the window tells the button instead (see eventFilter).
class ArrowButton : public QToolButton {
  public:
    ArrowButton(Arrow arrow, QWidget* parent) : QToolButton(parent), arrow(arrow) {
        Follow(palette());
    }

    void Follow(const QPalette& palette) { setIcon(ArrowIcon(arrow, palette)); }

  private:
    Arrow arrow;
};

QToolBar* MakeToolBar(const char* name, int width, QWidget* parent) {
    auto* bar = new QToolBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(kIconSize, kIconSize));
    bar->setContentsMargins(0, 0, 0, 0);
    bar->layout()->setContentsMargins(0, 0, 0, 0);
    bar->layout()->setSpacing(0);
    bar->setStyleSheet(QStringLiteral("QToolBar { border: 0px; padding: 0px; spacing: 0px; }"));
    bar->setFixedWidth(width);
    return bar;
}

// A navigation button. It is a Tab stop, so that a keyboard user can go where the group list
// points; a click leaves the focus where it was, as tool buttons do.
QToolButton* MakeToolButton(const char* name, Arrow arrow, const char* caption,
                            const char* shortcut, QToolBar* bar) {
    auto* button = new ArrowButton(arrow, bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setFixedSize(24, 22);
    button->setFocusPolicy(Qt::TabFocus);
    button->setAccessibleName(FromCp1251(caption));
    button->setToolTip(FromCp1251(caption) + QLatin1String(" (") + QLatin1String(shortcut) +
                       QLatin1Char(')'));
    bar->addWidget(button);
    return button;
}

// The group list's style: its popup is a list of at most kGroupListRows rows with a scroll bar
// below the box, rather than the menu over the box that some styles give a list without typing,
// which grows to the height of the screen and scrolls only while the pointer rests on its arrows.
class GroupListStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_ComboBox_Popup) {
            return 0;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

constexpr int kGroupListRows = 20;

// Presses a navigation button from the keyboard, as a click would, while it can be clicked.
void PressWhenUsable(QToolButton* button) {
    if (button->isVisible() && button->isEnabled()) {
        button->click();
    }
}

// Ctrl+Tab or Ctrl+Shift+Tab, which go from page to page.
bool IsPageKey(const QKeyEvent* event) {
    return (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
           (event->modifiers() & Qt::ControlModifier) != 0;
}

bool HasFocusWithin(const QWidget* widget) {
    const QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && (focus == widget || widget->isAncestorOf(focus));
}

constexpr int kPlainTextRole = GroupListModel::kPlainTextRole;

// The group list's model, which CreateComponents gives it.
GroupListModel* GroupList(const QComboBox* list) {
    return static_cast<GroupListModel*>(list->model());
}

// The icon of a tab that holds changed rows: a dot in the highlight colour, as the label of a
// changed row has its bar.
QIcon ChangedTabIcon(const QPalette& palette) {
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.color(QPalette::Highlight));
    painter.drawEllipse(QRectF(4, 4, 8, 8));
    return QIcon(pixmap);
}

QPushButton* MakeButton(const char* name, const char* caption, int left, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(FromCp1251(caption));
    button->setGeometry(left, 8, 80, 25);
    // Neither button reacts to Enter or Escape by itself.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// The picture of the search button: the theme's, else a magnifying glass in the text colour.
QIcon SearchIcon(const QPalette& palette) {
    const QIcon themed = QIcon::fromTheme(QStringLiteral("edit-find"));
    if (!themed.isNull()) {
        return themed;
    }
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.color(QPalette::ButtonText), 2));
    painter.drawEllipse(QRectF(2, 2, 8, 8));
    painter.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
    return QIcon(pixmap);
}

// Where the search floats: the part of the page control below its tab row, so that the tabs
// stay free to click.
QRect SearchArea(QTabWidget* pages) {
    QRect area = pages->geometry();
    const QWidget* bar = pages->tabBar();
    if (bar != nullptr && bar->isVisibleTo(pages)) {
        area.setTop(pages->y() + bar->geometry().bottom() + 2);
    }
    return area;
}

}  // namespace

QPoint CentredPosition(const QRect& frame, const QSize& size) {
    // Integer division in C++ truncates toward zero, as the halves must.
    return {frame.left() + (frame.width() - size.width()) / 2,
            frame.top() + (frame.height() - size.height()) / 2};
}

TfrmMain::TfrmMain(LaunchSettings settings, Loader load, QWidget* parent)
    : QWidget(parent), session(std::move(settings)) {
    CreateComponents();
    FormCreate(load);
}

TfrmMain::TfrmMain(LaunchSettings settings, std::unique_ptr<LoadAhead> ahead, QWidget* parent)
    : QWidget(parent), session(std::move(settings)) {
    CreateComponents();
    FormCreate({}, std::move(ahead));
}

TfrmMain::~TfrmMain() {
    // The search refers to the session's index, which goes with the members.
    delete poisk;
    poisk = nullptr;
    FormDestroy();
}

void TfrmMain::CreateComponents() {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(FromCp1251("Параметры"_cp));
    // The form's "MS Sans Serif" 8 pt: an 11-pixel font, whose 13-pixel lines fit the labels of
    // the rows.
    QFont formFont = font();
    formFont.setPixelSize(11);
    setFont(formFont);
    move(192, 114);
    resize(kFormWidth, kFormHeight);

    auto* formLayout = new QVBoxLayout(this);
    formLayout->setContentsMargins(kBorderWidth, kBorderWidth, kBorderWidth, kBorderWidth);
    formLayout->setSpacing(0);

    pnMenu = new QWidget(this);
    pnMenu->setObjectName(QStringLiteral("pnMenu"));
    pnMenu->setFixedHeight(28);
    auto* menuLayout = new QHBoxLayout(pnMenu);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    menuLayout->setSpacing(0);

    tbMenu = MakeToolBar("tbMenu", 32, pnMenu);
    bnVverh = MakeToolButton("bnVverh", Arrow::Up, "Вверх"_cp, "Alt+Up", tbMenu);
    menuLayout->addWidget(tbMenu, 0, Qt::AlignTop);

    pnGruppa = new QWidget(pnMenu);
    pnGruppa->setObjectName(QStringLiteral("pnGruppa"));
    SetTag(pnGruppa, std::int32_t{8});
    pnGruppa->installEventFilter(this);
    menuLayout->addWidget(pnGruppa, 1);

    cbGruppa = new QComboBox(pnGruppa);
    cbGruppa->setObjectName(QStringLiteral("cbGruppa"));
    cbGruppa->setEditable(false);
    cbGruppa->setGeometry(0, 0, 249, 21);
    auto* groupListStyle = new GroupListStyle(QStyleFactory::create(style()->name()));
    groupListStyle->setParent(cbGruppa);
    cbGruppa->setStyle(groupListStyle);
    cbGruppa->setMaxVisibleItems(kGroupListRows);
    // A view lists its entries by the ten thousand: the model converts the text of an entry only
    // when the list shows or searches it.
    cbGruppa->setModel(new GroupListModel(cbGruppa));
    // Every entry is one line of the same font: the popup need not measure each of the tens of
    // thousands that a large group may list.
    if (auto* entries = qobject_cast<QListView*>(cbGruppa->view())) {
        entries->setUniformItemSizes(true);
    }

    tbMenu2 = MakeToolBar("tbMenu2", 24, pnMenu);
    bnVpered = MakeToolButton("bnVpered", Arrow::Forward, "Вперёд"_cp, "Alt+Right", tbMenu2);
    menuLayout->addWidget(tbMenu2, 0, Qt::AlignTop);
    formLayout->addWidget(pnMenu);

    pcOsnovnaya = new QTabWidget(this);
    pcOsnovnaya->setObjectName(QStringLiteral("pcOsnovnaya"));
    // A row of more tabs than fit scrolls with the arrows at its end; each tab keeps its whole
    // caption, since shrinking a hundred tabs to their first letters would leave them all alike.
    pcOsnovnaya->setUsesScrollButtons(true);
    pcOsnovnaya->setElideMode(Qt::ElideNone);
    // The arrows scroll the tab row for the mouse; the keyboard goes from tab to tab with the
    // arrow keys and Ctrl+Tab, so they are no stops of Tab.
    for (QToolButton* scroll : pcOsnovnaya->tabBar()->findChildren<QToolButton*>()) {
        scroll->setFocusPolicy(Qt::NoFocus);
    }
    // The two pages of the designed form only show the look of a view; the first view replaces
    // them.
    for (const char* sample : {"TabSheet1", "TabSheet2"}) {
        auto* page = new QWidget(pcOsnovnaya);
        page->setObjectName(QString::fromLatin1(sample));
        pcOsnovnaya->addTab(page, QString::fromLatin1(sample));
    }
    formLayout->addWidget(pcOsnovnaya, 1);

    pnKnopki = new QWidget(this);
    pnKnopki->setObjectName(QStringLiteral("pnKnopki"));
    pnKnopki->setFixedHeight(33);
    auto* buttonsLayout = new QHBoxLayout(pnKnopki);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->setSpacing(0);
    buttonsLayout->addStretch(1);
    pnSprava = new QWidget(pnKnopki);
    pnSprava->setObjectName(QStringLiteral("pnSprava"));
    pnSprava->setFixedWidth(280);
    buttonsLayout->addWidget(pnSprava);
    formLayout->addWidget(pnKnopki);

    bnOK = MakeButton("bnOK", "ОК"_cp, 0, pnSprava);
    bnPrinyat = MakeButton("bnPrinyat", "Принять"_cp, 88, pnSprava);
    bnOtmena = MakeButton("bnOtmena", "Отмена"_cp, 176, pnSprava);
    setTabOrder(bnOK, bnPrinyat);
    setTabOrder(bnPrinyat, bnOtmena);
    // The search button sits at the free left end of the button row, which shows on every tree
    // and leaves every designed component in its place. It takes no focus, so the Tab cycle stays
    // as designed; the keyboard has Ctrl+F.
    auto* bnPoisk = new QToolButton(pnKnopki);
    bnPoisk->setObjectName(QStringLiteral("bnPoisk"));
    bnPoisk->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bnPoisk->setIcon(SearchIcon(palette()));
    bnPoisk->setText(FromCp1251("Поиск"_cp));
    bnPoisk->setAccessibleName(FromCp1251("Поиск"_cp));
    bnPoisk->setToolTip(FromCp1251("Поиск (Ctrl+F)"_cp));
    bnPoisk->setFocusPolicy(Qt::NoFocus);
    bnPoisk->setFixedHeight(25);
    buttonsLayout->insertWidget(0, bnPoisk, 0, Qt::AlignBottom);
    connect(bnPoisk, &QToolButton::clicked, this, [this] {
        if (poisk != nullptr) {
            poisk->Place(SearchArea(pcOsnovnaya));
            poisk->Open();
        }
    });

    // The shortcuts work wherever the focus is in the window, also in an edit box or a list.
    auto* upKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this);
    connect(upKey, &QShortcut::activated, this, [this] { PressWhenUsable(bnVverh); });
    auto* forwardKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Right), this);
    connect(forwardKey, &QShortcut::activated, this, [this] { PressWhenUsable(bnVpered); });
    // The group list, like the lists of the pages, changes with the wheel only while it has the
    // focus (see eventFilter).
    cbGruppa->setFocusPolicy(Qt::StrongFocus);
    cbGruppa->installEventFilter(this);
    // The search floats over the top right corner of the pages.
    pcOsnovnaya->installEventFilter(this);

    // The search: Ctrl+F opens it, F3 and Shift+F3 step through its results, Escape closes it.
    auto* findKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(findKey, &QShortcut::activated, this, [this] {
        if (poisk != nullptr) {
            poisk->Place(SearchArea(pcOsnovnaya));
            poisk->Open();
        }
    });
    for (const bool forward : {true, false}) {
        auto* stepKey = new QShortcut(
            QKeySequence(forward ? QKeyCombination(Qt::Key_F3) : (Qt::SHIFT | Qt::Key_F3)), this);
        connect(stepKey, &QShortcut::activated, this, [this, forward] {
            if (poisk != nullptr) {
                poisk->Step(forward);
            }
        });
    }
    auto* closeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(closeKey, &QShortcut::activated, this, [this] {
        if (poisk != nullptr && poisk->isVisible()) {
            poisk->Close();
        }
    });

    connect(bnVverh, &QToolButton::clicked, this, &TfrmMain::bnVverhClick);
    connect(bnVpered, &QToolButton::clicked, this, &TfrmMain::bnVperedClick);
    connect(cbGruppa, &QComboBox::activated, this, &TfrmMain::cbGruppaClick);
    connect(bnOK, &QPushButton::clicked, this, &TfrmMain::bnOKClick);
    connect(bnPrinyat, &QPushButton::clicked, this, &TfrmMain::bnPrinyatClick);
    connect(bnOtmena, &QPushButton::clicked, this, &TfrmMain::bnOtmenaClick);
}

void TfrmMain::FormCreate(const Loader& load, std::unique_ptr<LoadAhead> ahead) {
    QRect frame;
    platform::WindowRect host;
    const std::uint32_t hostWindow = session.Settings().hostWindow;
    // Centred over a host window, part of the form may lie off the screen (a small host near a
    // corner); it is then moved into the work area, so that its title bar and tabs can be reached.
    std::function<QRect()> bounds;
    if (hostWindow != 0 && platform::HostWindowRect(hostWindow, host)) {
        frame = QRect(host.left, host.top, host.width, host.height);
        transientHost = hostWindow;
        bounds = WorkArea;
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        frame = screen->availableGeometry();
    }
    // Without either rectangle the form keeps its designed place.
    if (frame.isValid()) {
        QPoint corner = CentredPosition(frame, frameGeometry().size());
        if (bounds && WorkArea().isValid()) {
            corner = KeptInside(WorkArea(), corner, frameGeometry().size());
        }
        move(corner);
    }

    const bool loaded = ahead ? session.Load(*ahead) : session.Load(load);
    ahead.reset();
    if (!loaded) {
        closeOnShow = true;
        move(x(), -frameGeometry().height() - 8);
        return;
    }
    // The designed size and the centring are those of the outer rectangle; where a window manager
    // adds a frame, the window is placed again once the frame is known.
    CentreByOuterRect(
        this, [frame] { return frame; }, QSize(kFormWidth, kFormHeight), bounds);
    ShowGroup();
    // Decided once, for the root's view: a list of one entry or none has nowhere to go.
    if (cbGruppa->count() <= 1) {
        pnMenu->hide();
    }
    FitGroupBox();
    poisk = new TPoisk(
        session, [this](TParametrIniFayla* parameter) { return rows.ShownText(parameter); },
        [this](const TPoiskParametrov::Row& row) { return GoToRow(row); }, this);
    poisk->Place(SearchArea(pcOsnovnaya));
    // A value taken from the file at a save shows in its row as the saved one.
    session.SetValueListener([this](TParametrIniFayla* parameter, EditingSession::ValueChange why) {
        if (why == EditingSession::ValueChange::FromDisk) {
            rows.ShowStored(parameter);
        }
        ScheduleChangeMarks();
    });
    rows.SetMarksChanged([this] { ScheduleChangeMarks(); });
    CloseErrorLog();
}

void TfrmMain::FormShow() {
    if (closeOnShow) {
        // Closing from inside the show event would cut the show short; the close is queued so
        // that it runs as the first thing of the message loop.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

void TfrmMain::FormDestroy() {
    // The controls carry pointers into the tree, so they go first.
    ClearPages(pcOsnovnaya);
    session.Close();
}

void TfrmMain::setVisible(bool visible) {
    QWidget::setVisible(visible);
    // Qt clears WM_TRANSIENT_FOR of a plain window whenever it maps it, so the owner is named
    // after the window has been mapped. The window stays a top-level window of its own.
    if (visible && transientHost != 0 && !closeOnShow) {
        MakeTransientFor(this, transientHost);
    }
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
    // The index of the search is made beside the window once its first frame is on the screen:
    // made meanwhile, on 100,000 groups it cost the first layout and paint 9 ms of the memory
    // and caches that they share with it. The expose paints the frame before the queued start
    // runs.
    if (!closeOnShow && windowHandle() != nullptr) {
        windowHandle()->installEventFilter(this);
    } else if (!closeOnShow) {
        session.StartSearchBuild();
    }
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == static_cast<QObject*>(windowHandle())) {
        windowHandle()->removeEventFilter(this);
        QMetaObject::invokeMethod(
            this, [this] { session.StartSearchBuild(); }, Qt::QueuedConnection);
    }
    if (watched == pnGruppa && event->type() == QEvent::Resize) {
        pnGruppaResize();
    }
    if (watched == pnGruppa && event->type() == QEvent::PaletteChange) {
        for (QToolButton* button : {bnVverh, bnVpered}) {
            if (auto* arrow = dynamic_cast<ArrowButton*>(button)) {
                arrow->Follow(pnGruppa->palette());
            }
        }
    }
    if (watched == pcOsnovnaya && poisk != nullptr &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        poisk->Place(SearchArea(pcOsnovnaya));
    }
    // The group list, where the focus starts, would take Ctrl+Tab as typed text to search for.
    if (watched == cbGruppa && event->type() == QEvent::KeyPress &&
        IsPageKey(static_cast<QKeyEvent*>(event))) {
        QCoreApplication::sendEvent(pcOsnovnaya, event);
        return true;
    }
    // The group list without the focus lets the wheel pass to the window, as the lists of the
    // rows do; Qt hands an ignored wheel event on to the parent also when a filter has taken it.
    if (watched == cbGruppa && event->type() == QEvent::Wheel && !HasFocusWithin(cbGruppa)) {
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::keyPressEvent(QKeyEvent* event) {
    // Enter presses the focused push or tool button (ОК, Принять, Отмена, "...", up, forward);
    // everywhere else, and Escape anywhere, it does nothing, since the window has no default
    // button. A check box is no push button: Enter leaves it as it is.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        if (button != nullptr && isAncestorOf(button) && button->isEnabled() &&
            (qobject_cast<QPushButton*>(button) != nullptr ||
             qobject_cast<QToolButton*>(button) != nullptr)) {
            button->click();
            return;
        }
    }
    // Ctrl+Tab and Ctrl+Shift+Tab go to the next and the previous page wherever the focus is;
    // the page control does it itself only while the focus is inside it.
    if (IsPageKey(event) && !HasFocusWithin(pcOsnovnaya)) {
        QCoreApplication::sendEvent(pcOsnovnaya, event);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TfrmMain::IsTabStop(QWidget* widget) const {
    return widget != this && widget->window() == this && widget->isVisibleTo(this) &&
           widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
           widget->focusProxy() == nullptr;
}

// Qt's focus chain follows the order in which widgets were made, and the rows of a page are made
// after the buttons below the pages. Tab goes instead from the navigation bar over the tabs and
// the rows of the page in view to ОК, Принять and Отмена, and from there back to the top.
bool TfrmMain::focusNextPrevChild(bool next) {
    std::vector<QWidget*> stops;
    std::vector<QWidget*> buttons;
    for (QWidget* w = nextInFocusChain(); w != nullptr && w != this; w = w->nextInFocusChain()) {
        if (IsTabStop(w)) {
            (pnKnopki->isAncestorOf(w) ? buttons : stops).push_back(w);
        }
    }
    stops.insert(stops.end(), buttons.begin(), buttons.end());
    if (stops.empty()) {
        return false;
    }
    const QWidget* focus = QApplication::focusWidget();
    int current = -1;
    for (int i = 0; i < static_cast<int>(stops.size()); ++i) {
        if (stops[i] == focus) {
            current = i;
            break;
        }
        if (focus != nullptr && stops[i]->isAncestorOf(focus)) {
            current = i;
        }
    }
    const int count = static_cast<int>(stops.size());
    int target = 0;
    if (current < 0) {
        target = next ? 0 : count - 1;
    } else {
        target = (current + (next ? 1 : count - 1)) % count;
    }
    stops[static_cast<std::size_t>(target)]->setFocus(next ? Qt::TabFocusReason
                                                           : Qt::BacktabFocusReason);
    return true;
}

bool TfrmMain::GoToRow(const TPoiskParametrov::Row& row) {
    TGruppaParametrov* view = row.page != nullptr ? row.page->parent : nullptr;
    if (view == nullptr) {
        return false;
    }
    if (view != session.View()) {
        const bool guarded = EditGuard();
        if (guarded) {
            session.SetView(view);
            ShowGroup();
        }
        session.StartSearchBuild();
        if (!guarded) {
            return false;
        }
    }
    // The page may have no tab yet in a view of many pages: it is given one.
    QWidget* page = ShowPageOf(pcOsnovnaya, row.page);
    if (page == nullptr) {
        return false;
    }
    EnsurePageBuilt(page);
    QWidget* editor = rows.EditorAt(row.page, row.position);
    if (editor == nullptr) {
        return false;
    }
    if (auto* scroll = page->findChild<QScrollArea*>()) {
        scroll->ensureWidgetVisible(editor);
    }
    editor->setFocus(Qt::OtherFocusReason);
    return true;
}

void TfrmMain::pnGruppaResize() {
    FitGroupBox();
}

void TfrmMain::SplitterMoved() {
    LayoutPages(pcOsnovnaya);
}

bool TfrmMain::AddGroupItem(const TAnsiString& text, TGruppaParametrov* group, TfrmMain* form) {
    if (form == nullptr) {
        return false;
    }
    form->cbGruppa->addItem(FromCp1251(text), QVariant::fromValue(static_cast<void*>(group)));
    form->cbGruppa->setItemData(form->cbGruppa->count() - 1, FromCp1251(text), kPlainTextRole);
    return true;
}

TGruppaParametrov* TfrmMain::ItemGroup(int index) const {
    return static_cast<TGruppaParametrov*>(cbGruppa->itemData(index).value<void*>());
}

bool TfrmMain::ShowGroup() {
    if (session.View() == nullptr) {
        return false;
    }
    cbGruppa->setCurrentIndex(-1);
    cbGruppa->clear();
    // The entries are those that AddGroupItem makes, put into the list in one insertion: one at a
    // time, each would be announced to the list and its view on its own.
    std::vector<GroupListModel::Entry> entries;
    // The parent's entry, the group's own and one per sub-group at most.
    entries.reserve(std::size_t{session.View()->subgroups.count} + 2);
    std::vector<int> ownEntries;
    ListNavigationEntries(session.View(), [this, &entries, &ownEntries](const TAnsiString& text,
                                                                        TGruppaParametrov* group) {
        if (group == session.View()) {
            ownEntries.push_back(static_cast<int>(entries.size()));
        }
        entries.emplace_back(text, group);
        return true;
    });
    GroupList(cbGruppa)->Fill(std::move(entries));
    groupListMarked = false;
    // QComboBox selects its first item by itself; only the current group's own entry may be
    // selected, and with none the list stays without a selection.
    cbGruppa->setCurrentIndex(-1);
    for (const int i : ownEntries) {
        cbGruppa->setCurrentIndex(i);
        cbGruppaClick();
    }
    const bool shown = ShowGroupPages(
        pcOsnovnaya, session.View(), [this] { SplitterMoved(); }, rows);
    ScheduleChangeMarks();
    return shown;
}

void TfrmMain::ScheduleChangeMarks() {
    if (marksPending) {
        return;
    }
    marksPending = true;
    // Reverting or collecting a whole view changes many rows at once; the marks follow once.
    QMetaObject::invokeMethod(
        this, [this] { ShowChangeMarks(); }, Qt::QueuedConnection);
}

void TfrmMain::ShowChangeMarks() {
    marksPending = false;
    const std::unordered_set<const TGruppaParametrov*> changedPages = rows.ChangedPages();
    // An entry of the group list leads to the pages of its group and to every group below it.
    std::unordered_set<const TGruppaParametrov*> holding;
    for (const TGruppaParametrov* page : changedPages) {
        for (const TGruppaParametrov* g = page->parent; g != nullptr && holding.insert(g).second;
             g = g->parent) {
        }
    }
    const QIcon changedIcon = changedPages.empty() ? QIcon() : ChangedTabIcon(palette());
    for (int i = 0; i < pcOsnovnaya->count(); ++i) {
        const bool changed = changedPages.count(TagGroup(pcOsnovnaya->widget(i))) != 0;
        // Each icon set lays the whole tab row out again: a tab without a mark that is to stay
        // without one is passed by (its accessible name is empty as well).
        if (!changed && pcOsnovnaya->tabIcon(i).isNull()) {
            continue;
        }
        pcOsnovnaya->setTabIcon(i, changed ? changedIcon : QIcon());
        // An empty name lets the tab be heard by its text.
        pcOsnovnaya->tabBar()->setAccessibleTabName(
            i, changed ? pcOsnovnaya->tabText(i) + FromCp1251(" (есть изменения)"_cp) : QString());
    }
    // Entries as ShowGroup made them carry no mark: with nothing to mark they stay as they are.
    if (holding.empty() && !groupListMarked) {
        return;
    }
    groupListMarked = !holding.empty();
    for (int i = 0; i < cbGruppa->count(); ++i) {
        const bool changed = holding.count(ItemGroup(i)) != 0;
        // Only marking sets the font of an entry, so one without it shows its plain text already;
        // passing it by leaves the text of a large view's entries unconverted until shown.
        if (!changed && !cbGruppa->itemData(i, Qt::FontRole).isValid()) {
            continue;
        }
        // An entry added without its plain text has never been marked.
        if (!cbGruppa->itemData(i, kPlainTextRole).isValid()) {
            cbGruppa->setItemData(i, cbGruppa->itemText(i), kPlainTextRole);
        }
        const QString plain = cbGruppa->itemData(i, kPlainTextRole).toString();
        const QString text = changed ? QStringLiteral("\u2022 ") + plain : plain;
        if (cbGruppa->itemText(i) != text) {
            cbGruppa->setItemText(i, text);
        }
        QFont entryFont = cbGruppa->font();
        entryFont.setBold(changed);
        cbGruppa->setItemData(i, changed ? QVariant(entryFont) : QVariant(), Qt::FontRole);
    }
}

void TfrmMain::FitGroupBox() {
    cbGruppa->resize(pnGruppa->width() - TagNumber(pnGruppa), cbGruppa->height());
    LayoutPages(pcOsnovnaya);
}

void TfrmMain::cbGruppaClick() {
    bnVverh->setEnabled(session.View() != session.Root());
    const int index = cbGruppa->currentIndex();
    if (index >= 0 && index < cbGruppa->count()) {
        bnVpered->setEnabled(ItemGroup(index) != session.View());
    }
}

bool TfrmMain::EditGuard() {
    // Collecting changes values, which the worker that makes the search must not read meanwhile:
    // a build under way is stopped rather than waited for. The caller begins it again once the
    // rows of the view stand, as the show does.
    session.StopSearchBuild();
    if (rows.Collect(session.View())) {
        return true;
    }
    QMessageBox question(QMessageBox::NoIcon, FromCp1251("Вопрос"_cp),
                         FromCp1251("Отменить текущие изменения?"_cp),
                         QMessageBox::Yes | QMessageBox::No, this);
    SetYesNoTexts(question);
    if (question.exec() == QMessageBox::Yes) {
        return true;
    }
    FocusRefusedRow();
    return false;
}

void TfrmMain::FocusRefusedRow() {
    const RowBinder::Row* row = rows.RefusedRow();
    if (row == nullptr) {
        return;
    }
    // In a view of many pages the row's page may have no tab at the moment: it is given one.
    QWidget* page = ShowPageOf(pcOsnovnaya, row->page);
    if (page == nullptr) {
        return;
    }
    if (auto* scroll = page->findChild<QScrollArea*>()) {
        scroll->ensureWidgetVisible(row->editor);
    }
    row->editor->setFocus(Qt::OtherFocusReason);
}

void TfrmMain::GoToParameter(TParametrIniFayla* parameter) {
    TPoiskParametrov::Row found;
    WalkGroups(session.Root(), [&](TGruppaParametrov* view) {
        EditingSession::ForEachPageRow(
            view, [&](TGruppaParametrov* page, std::uint32_t position, TParametrIniFayla* shown) {
                if (found.page == nullptr && shown == parameter) {
                    found = {page, position, shown};
                }
            });
        return found.page == nullptr ? GroupVisit::Descend : GroupVisit::Stop;
    });
    if (found.page == nullptr) {
        return;
    }
    // Everything in view was collected before the save, or dropped by the user's answer to the
    // guard: asking again would repeat its messages.
    if (found.page->parent != session.View()) {
        session.SetView(found.page->parent);
        ShowGroup();
    }
    GoToRow(found);
}

bool TfrmMain::SaveSettings() {
    EditingSession::SaveChoices choices;
    // A second round only follows an answer, which then holds for whatever the file holds by
    // then: the loop asks each question at most once.
    for (;;) {
        switch (session.Save(choices)) {
            case EditingSession::SaveOutcome::Saved:
                return true;
            case EditingSession::SaveOutcome::Failed:
                // A value that its own limits refuse has been reported; the user finds it there.
                if (session.RefusedBySave() != nullptr) {
                    GoToParameter(session.RefusedBySave());
                }
                return false;
            case EditingSession::SaveOutcome::Conflicts:
                choices.conflicts = AskAboutConflicts();
                if (choices.conflicts == EditingSession::ConflictAnswer::Ask) {
                    return false;
                }
                break;
            case EditingSession::SaveOutcome::Unreadable: {
                QMessageBox question(
                    QMessageBox::NoIcon, FromCp1251("Вопрос"_cp),
                    FromCp1251(
                        "Файл изменён другой программой и не читается. Перезаписать его?"_cp),
                    QMessageBox::Yes | QMessageBox::No, this);
                SetYesNoTexts(question);
                if (question.exec() != QMessageBox::Yes) {
                    return false;
                }
                choices.overwriteUnreadable = true;
                break;
            }
        }
    }
}

EditingSession::ConflictAnswer TfrmMain::AskAboutConflicts() {
    constexpr int kListed = 20;
    const auto& conflicts = session.Conflicts();
    QStringList lines;
    for (int i = 0; i < static_cast<int>(conflicts.size()) && i < kListed; ++i) {
        const EditingSession::Conflict& conflict = conflicts[static_cast<std::size_t>(i)];
        lines << FromCp1251(conflict.parameter->DisplayCaption()) + QStringLiteral(" (") +
                     GroupPathCaption(conflict.group) + QStringLiteral("): ") +
                     FromCp1251("ваше значение «"_cp) + FromCp1251(conflict.mine) +
                     FromCp1251("», в файле «"_cp) + FromCp1251(conflict.theirs) +
                     QStringLiteral("»");
    }
    if (static_cast<int>(conflicts.size()) > kListed) {
        lines << FromCp1251("и ещё "_cp) + QString::number(conflicts.size() - kListed);
    }
    QMessageBox question(
        QMessageBox::NoIcon, FromCp1251("Вопрос"_cp),
        FromCp1251(
            "Файл изменён другой программой, и эти параметры изменены в нём иначе, чем здесь:"_cp),
        QMessageBox::NoButton, this);
    question.setInformativeText(lines.join(QLatin1Char('\n')));
    QPushButton* mine =
        question.addButton(FromCp1251("Оставить мои значения"_cp), QMessageBox::AcceptRole);
    mine->setObjectName(QStringLiteral("bnOstavitMoi"));
    QPushButton* theirs =
        question.addButton(FromCp1251("Взять значения из файла"_cp), QMessageBox::AcceptRole);
    theirs->setObjectName(QStringLiteral("bnVzyatIzFayla"));
    QPushButton* cancel = question.addButton(FromCp1251("Отмена"_cp), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("bnOtmenaSohraneniya"));
    question.setDefaultButton(cancel);
    question.setEscapeButton(cancel);
    question.exec();
    if (question.clickedButton() == mine) {
        return EditingSession::ConflictAnswer::KeepMine;
    }
    if (question.clickedButton() == theirs) {
        return EditingSession::ConflictAnswer::TakeTheirs;
    }
    return EditingSession::ConflictAnswer::Ask;
}

void TfrmMain::bnVverhClick() {
    if (EditGuard() && session.View() != nullptr && session.View()->parent != nullptr) {
        session.SetView(session.View()->parent);
        ShowGroup();
    }
    session.StartSearchBuild();
}

void TfrmMain::bnVperedClick() {
    if (!EditGuard()) {
        session.StartSearchBuild();
        return;
    }
    const int index = cbGruppa->currentIndex();
    TGruppaParametrov* target =
        index >= 0 && index < cbGruppa->count() ? ItemGroup(index) : session.View();
    if (target != session.View()) {
        session.SetView(target);
        ShowGroup();
    }
    session.StartSearchBuild();
}

void TfrmMain::bnOKClick() {
    // A window about to close has no use for the search: neither the collect nor the save waits
    // for it.
    if (!EditGuard()) {
        session.StartSearchBuild();
        return;
    }
    // A failed save has been reported; the window stays open so that the edits are not lost.
    if (SaveSettings()) {
        close();
    } else {
        session.StartSearchBuild();
    }
}

void TfrmMain::bnPrinyatClick() {
    // As in EditGuard: the collect and the save go ahead of a search build under way.
    session.StopSearchBuild();
    if (!rows.Collect(session.View())) {
        session.StartSearchBuild();
        FocusRefusedRow();
        return;
    }
    if (SaveSettings()) {
        // What is on disk now is what the rows show: no row is changed any more.
        rows.ShowSaved();
        ScheduleChangeMarks();
    }
    session.StartSearchBuild();
}

// The close box closes the window the same way: nothing is collected or saved.
void TfrmMain::bnOtmenaClick() {
    close();
}
