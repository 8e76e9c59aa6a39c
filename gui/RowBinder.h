#pragma once
// The row binder of the main window: the one place that knows which editor, label and "..."
// button belong to which parameter, and the only code that reads or writes the editors. The page
// builder registers each row as it makes it; the binder collects the rows' texts into the
// session, marks the rows whose editor differs from the saved value, puts rows back, finds a
// row's editor for the search, and answers each row's tooltip, description, context menu and wheel.

#include <QAccessible>
#include <QLabel>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <unordered_map>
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
    };

    explicit RowBinder(EditingSession& session, QObject* parent = nullptr);
    ~RowBinder() override;

    // Takes in a new row: its mark, the signals that keep it and the search up to date, its
    // filter of events and the click of its "..." button.
    void AddRow(const Row& row);
    // Forgets the rows of a page whose controls are about to go.
    void DropPage(const TGruppaParametrov* page);

    // Hands the text of every row of the view's built pages, page by page, to its parameter until
    // one is refused (the parameter reports it), and every check box's state to its flag. False
    // when a text was refused.
    bool Collect(const TGruppaParametrov* view);
    // Whether anything in the view differs from the saved values: an editor on a built page, or a
    // stored value on a page not built.
    bool ViewChanged(const TGruppaParametrov* view) const;
    // Puts every row of the view back: editors on built pages and stored values everywhere.
    void RevertView(const TGruppaParametrov* view);
    // After a save: every row shows its parameter's value as saved, and no row is marked.
    void ShowSaved();
    // The row of the parameter, where it is built, shows the stored value.
    void ShowStored(const TParametrIniFayla* parameter);

    // The editor of a parameter on a built page, or null.
    QWidget* LiveEditor(const TParametrIniFayla* parameter) const;
    // The editor of the row at position of page, or null when that page is not built.
    QWidget* EditorAt(const TGruppaParametrov* page, std::uint32_t position) const;
    RowLabel* LabelOf(const QWidget* editor) const;
    // The value of a parameter as the user sees it: its editor's where it has one, else stored.
    TAnsiString ShownText(TParametrIniFayla* parameter) const;

    // Describes every built row once a screen reader comes.
    void accessibilityActiveChanged(bool active) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    EditingSession& session;
    // The rows of each built page, in their order on the page.
    std::unordered_map<const TGruppaParametrov*, std::vector<std::unique_ptr<Row>>> pages;
    // The row of every control that belongs to one: label, editor, a combo box's line edit, the
    // "..." button.
    std::unordered_map<const QObject*, Row*> rowOf;
    std::unordered_map<const TParametrIniFayla*, Row*> live;
    // Whether Qt's accessibility is on, as it last said.
    bool readerPresent = false;

    const Row* RowOfWidget(const QObject* widget) const;
    bool RowChanged(const Row& row) const;
    void UpdateMark(const Row& row) const;
    void RevertRow(const Row& row);
    void Browse(const Row& row);
    // The row's description: its tooltip's text, its controls' accessible description and what
    // Shift+F1 shows.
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
