#pragma once
// What the user has changed: the value of every parameter as it was last loaded or saved, the
// mark of a row whose editor differs from it, and the ways back to it (one row, or every row of
// the view).

#include <QLabel>
#include <QString>
#include <functional>

#include "foundation/Tansistring.h"

class QTabWidget;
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

// Forgets every saved value: the tree's values are now those on disk (after a load or a save).
void ForgetSavedValues();
// Called after a parameter's value may have changed from before: keeps before as its saved value
// unless one is kept already or the value has not changed, and tells the listener.
void NoteValueChange(TParametrIniFayla* parameter, const TAnsiString& before);
// The value text of the parameter as last loaded or saved.
TAnsiString SavedValueText(const TParametrIniFayla* parameter);

// Called with a parameter whose value as the user sees it (in its editor, or stored) may have
// changed; an empty listener hears nothing.
void SetValueListener(std::function<void(TParametrIniFayla*)> listener);

// Takes in the row of a new editor and its label: the editor's saved state, the mark, and the
// signals that keep the mark up to date.
void WatchRow(QWidget* editor, RowLabel* label);
// The editor of the parameter on a built page of the view, or null.
QWidget* LiveEditor(const TParametrIniFayla* parameter);
// The value that the editor shows, as 1251 text ("1" or "0" for a check box).
TAnsiString EditorValueText(const QWidget* editor);
// The value of a parameter as the user sees it: its editor's where it has one, else stored.
TAnsiString CurrentValueText(TParametrIniFayla* parameter);

// The editor of a row: the control itself, or the combo box of its line edit, or the buddy of a
// row's label; null for anything else.
QWidget* RowEditor(QWidget* widget);
RowLabel* RowLabelOf(const QWidget* editor);
bool RowChanged(const QWidget* editor);
// Puts the editor back to the saved value.
void RevertRow(QWidget* editor);
// Puts every row of the view back: editors on built pages, and the stored values of the pages
// not built yet.
void RevertView(QTabWidget* pages);
// Whether anything in the view differs from the saved values.
bool ViewChanged(QTabWidget* pages);
// After a save: the rows' current states are the saved ones.
void MarkViewSaved(QTabWidget* pages);
