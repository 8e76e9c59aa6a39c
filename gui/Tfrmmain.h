#pragma once
// The editor's main window: it loads the input files into the parameter tree, shows one group at
// a time as tab pages below a navigation bar, and accepts, applies or cancels the edits.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>

#include "files/ReadingState.h"
#include "foundation/Tansistring.h"
#include "gui/RowBinder.h"
#include "launch/CommandLine.h"
#include "model/Poiskparametrov.h"
#include "session/EditingSession.h"

class QComboBox;
class QPushButton;
class QTabWidget;
class QToolBar;
class QToolButton;
class TPoisk;

// The top-left corner that centres a window of the given size in frame; the halves are truncated
// toward zero, so a frame smaller than the window gives negative offsets.
QPoint CentredPosition(const QRect& frame, const QSize& size);

class TfrmMain : public QWidget {
    Q_OBJECT

  public:
    // Fills the reading state with a new tree; true when every input file was read.
    using Loader = EditingSession::Loader;

    // Runs FormCreate: centres the window over the host window that settings name, loads the
    // tree with load (by default the files that settings name) and builds the view of the root.
    explicit TfrmMain(LaunchSettings settings, Loader load = {}, QWidget* parent = nullptr);
    // The same, taking the tree that ahead reads when it was begun for settings.
    TfrmMain(LaunchSettings settings, std::unique_ptr<LoadAhead> ahead, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The loading context; after loading its currentGroup is the group in view.
    const ReadingState& State() const { return session.State(); }
    // The rows of the pages in view.
    const RowBinder& Rows() const { return rows; }
    // Set when loading failed: the window closes itself as soon as it is shown.
    bool CloseOnShow() const { return closeOnShow; }

    // Fills the group list and builds the pages of the current group.
    bool ShowGroup();
    // Makes the group list as wide as its panel less the panel's Tag, then lays out the pages.
    void FitGroupBox();
    // Appends an entry to the form's group list; false, which stops the listing, without a form.
    static bool AddGroupItem(const TAnsiString& text, TGruppaParametrov* group, TfrmMain* form);

    // The search over the whole tree (null when loading failed).
    TPoisk* Search() const { return poisk; }
    // Goes to a row found by the search: through the edit guard to the row's group when another
    // group is in view, then to its page; scrolls the row into view and focuses its editor. False
    // when the user chose to keep the current edits.
    bool GoToRow(const TPoiskParametrov::Row& row);

    // Shows the window transient for the host window once it is mapped (see FormCreate).
    void setVisible(bool visible) override;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

  private slots:
    void cbGruppaClick();
    void bnVverhClick();
    void bnVperedClick();
    void bnOKClick();
    void bnPrinyatClick();
    void bnOtmenaClick();
    void SplitterMoved();

  private:
    QWidget* pnMenu = nullptr;
    QToolBar* tbMenu = nullptr;
    QToolButton* bnVverh = nullptr;
    QWidget* pnGruppa = nullptr;
    QComboBox* cbGruppa = nullptr;
    QToolBar* tbMenu2 = nullptr;
    QToolButton* bnVpered = nullptr;
    QTabWidget* pcOsnovnaya = nullptr;
    QWidget* pnKnopki = nullptr;
    QWidget* pnSprava = nullptr;
    QPushButton* bnOK = nullptr;
    QPushButton* bnPrinyat = nullptr;
    QPushButton* bnOtmena = nullptr;

    // The session first: the rows and the search refer to it.
    EditingSession session;
    RowBinder rows{session};
    TPoisk* poisk = nullptr;

    bool closeOnShow = false;
    bool marksPending = false;
    // Whether an entry of the group list may show a mark since ShowGroup filled it.
    bool groupListMarked = false;
    // The X11 host window that the editor stays above, or 0.
    std::uint32_t transientHost = 0;

    void CreateComponents();
    void FormCreate(const Loader& load, std::unique_ptr<LoadAhead> ahead = nullptr);
    void FormShow();
    void FormDestroy();
    void pnGruppaResize();
    // Collects the values; when one was rejected, asks whether to drop the current edits, and
    // when they stay, puts the focus on the row that was refused.
    bool EditGuard();
    // Shows the tab of the row that the last collection refused and puts the focus on it.
    void FocusRefusedRow();
    // Goes to the first row of the tree that shows parameter, in its group view, without the
    // guard.
    void GoToParameter(TParametrIniFayla* parameter);
    // Marks the tabs and the entries of the group list that hold changed rows, once the events
    // in hand have been handled.
    void ScheduleChangeMarks();
    void ShowChangeMarks();
    // Saves through the session; asks about the conflicts with another program's changes, and
    // before a file that no longer loads is overwritten. False when nothing was saved.
    bool SaveSettings();
    // The conflicts of the last save in a question: Ask stands for its cancel.
    EditingSession::ConflictAnswer AskAboutConflicts();
    TGruppaParametrov* ItemGroup(int index) const;
    // Whether Tab and Backtab stop at the widget: a focusable widget that shows its focus.
    bool IsTabStop(QWidget* widget) const;
};

// The one main form of the run, set by the entry point.
extern TfrmMain* frmMain;
