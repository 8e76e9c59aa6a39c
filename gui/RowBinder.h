#pragma once
// The row binder of the main window: the one place that knows which editor, label and "..."
// button belong to which parameter, and the only code that reads or writes the editors. The page
// builder registers each row as it makes it; the binder collects the rows' texts into the
// session, marks the rows whose editor differs from the saved value, puts rows back, finds a
// row's editor for the search, and answers each row's tooltip, description, context menu and wheel.

#include <QAccessible>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/Tansistring.h"

class EditingSession;
class QPushButton;
class QWidget;
class TGruppaParametrov;
class TParametrIniFayla;

// The label of a row. A row whose editor differs from the saved value shows its caption in bold,
// with a bar in the highlight colour at its left edge.
class RowLabel : public QLabel {
  public:
    using QLabel::QLabel;

    void SetChanged(bool changed);
    bool Changed() const { return changed; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool changed = false;
};

class RowBinder : public QObject, public QAccessible::ActivationObserver {
  public:
    // One row of a page: what it edits and the controls that show it.
    struct Row {
        TParametrIniFayla* parameter = nullptr;  // links followed
        TGruppaParametrov* page = nullptr;       // the sub-group whose page holds the row
        std::uint32_t position = 0;              // the entry's position in the page's parameters
        RowLabel* label = nullptr;
        QWidget* editor = nullptr;      // a line edit, a check box or a combo box
        QPushButton* browse = nullptr;  // the "..." button, or null
        // Whether the parameter would refuse the text that the editor holds (a check box never
        // is), and what the guard would then report, one message a line. Kept up to date as
        // the text changes; a row made from a value that its own limits refuse starts so.
        bool refused = false;
        QString refusal = QString();
    };

    // Makes the row at a position of a page that is built in part, and answers its editor (null
    // where that position makes no row).
    using RowMaker = std::function<QWidget*(std::uint32_t position)>;

    explicit RowBinder(EditingSession& session, QObject* parent = nullptr);
    ~RowBinder() override;

    // Takes in a new row: its mark, the signals that keep it and the search up to date, its
    // filter of events and the click of its "..." button.
    void AddRow(const Row& row);
    // Forgets the rows of a page whose controls are about to go, and its row maker.
    void DropPage(const TGruppaParametrov* page);
    // A page whose rows are made as they are needed: EditorAt makes a missing row through maker.
    void SetRowMaker(const TGruppaParametrov* page, RowMaker maker);

    // Hands the text of every made row of the view, page by page, to its parameter until one is
    // refused (the parameter reports it), and every check box's state to its flag. A row not made
    // keeps its stored value. False when a text was refused.
    bool Collect(const TGruppaParametrov* view);
    // Whether anything in the view differs from the saved values: the editor of a made row, or
    // the stored value of a row not made.
    bool ViewChanged(const TGruppaParametrov* view) const;
    // Puts every row of the view back: the editors of made rows and stored values everywhere.
    void RevertView(const TGruppaParametrov* view);
    // Puts every row of the tree back, in every group: the built rows and the stored values.
    void RevertAll();
    // The pages (shown sub-groups) that hold a changed row: a built row whose editor differs
    // from the saved value, or a stored value that differs on a page not built.
    std::unordered_set<const TGruppaParametrov*> ChangedPages() const;
    // Called whenever the mark of a row goes on or off, and whenever a menu of the rows has put
    // rows back: what the window marks as changed may then differ.
    void SetMarksChanged(std::function<void()> handler) { marksChanged = std::move(handler); }
    // After a save: every row shows its parameter's value as saved, and no row is marked.
    void ShowSaved();
    // The row of the parameter, where it is built, shows the stored value.
    void ShowStored(const TParametrIniFayla* parameter);

    // The editor of a parameter's made row, or null.
    QWidget* LiveEditor(const TParametrIniFayla* parameter) const;
    // The editor of the row at position of page, made now on a page built in part; null when that
    // page is not built or the position has no row.
    QWidget* EditorAt(const TGruppaParametrov* page, std::uint32_t position);
    RowLabel* LabelOf(const QWidget* editor) const;
    // The row of an editor (or of its label), or null.
    const Row* RowOfEditor(const QWidget* widget) const { return RowOfWidget(widget); }
    // The row whose text the last Collect found refused, while it is still built; else null.
    const Row* RefusedRow() const { return refusedEditor ? RowOfWidget(refusedEditor) : nullptr; }
    // The value of a parameter as the user sees it: its editor's where it has one, else stored.
    TAnsiString ShownText(TParametrIniFayla* parameter) const;

    // Describes every built row once a screen reader comes.
    void accessibilityActiveChanged(bool active) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    EditingSession& session;
    // The made rows of each built page, in their order on the page (by position), however late
    // each was made.
    std::unordered_map<const TGruppaParametrov*, std::vector<std::unique_ptr<Row>>> pages;
    std::unordered_map<const TGruppaParametrov*, RowMaker> makers;
    // The row of every control that belongs to one: label, editor, a combo box's line edit, the
    // "..." button.
    std::unordered_map<const QObject*, Row*> rowOf;
    std::unordered_map<const TParametrIniFayla*, Row*> live;
    QPointer<QWidget> refusedEditor;
    std::function<void()> marksChanged;
    // Whether Qt's accessibility is on, as it last said.
    bool readerPresent = false;

    const Row* RowOfWidget(const QObject* widget) const;
    const Row* MadeRow(const TGruppaParametrov* page, std::uint32_t position) const;
    bool RowChanged(const Row& row) const;
    void UpdateMark(const Row& row) const;
    // Checks the editor's text silently and marks the row as refused or clears its mark.
    void UpdateValidity(Row& row);
    // The row's tooltip: its description, led by the whole caption where the label cuts it.
    QString ToolTipOf(const Row& row, const QLabel* label) const;
    void RevertRow(const Row& row);
    void Browse(const Row& row);
    // The row's description: its tooltip's text, its controls' accessible description and what
    // Shift+F1 shows; what the guard would say of its text comes first while it is refused.
    QString Description(const Row& row) const;
    // Hands the description to the row's controls while a screen reader listens: made for each
    // row as its page is built, it would cost the building of every page without one.
    void UpdateDescription(const Row& row) const;
    // Shows the description at widget, as the pointer's tooltip would show it.
    void ShowDescription(const Row& row, QWidget* widget) const;
    void ContextMenu(const Row& row, QWidget* widget, const QPoint& globalPos);
    template <typename Fn>
    void ForEachBuiltRow(const TGruppaParametrov* view, Fn fn) const;
};
