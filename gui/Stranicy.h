#pragma once
// The page builder: every shown sub-group of a group becomes a tab page with a column of labels,
// a splitter and a column of editor controls, one row per shown parameter. The layout pass keeps
// the controls as wide as their columns, and the collector writes the edits back into the tree.

#include <QString>
#include <cstdint>
#include <functional>
#include <variant>

class QTabWidget;
class QWidget;
class RowBinder;
class TGruppaParametrov;
class TParametrIniFayla;

// What a control carries in its Tag: a page its sub-group, a splitter its page, an editor control
// its parameter, a "..." button the edit box of its row, a panel a number.
using ControlTag =
    std::variant<std::monostate, std::int32_t, TGruppaParametrov*, TParametrIniFayla*, QWidget*>;

void SetTag(QWidget* control, const ControlTag& tag);
ControlTag TagOf(const QWidget* control);
// The Tag when it holds that kind of reference, else null (0 for the number).
std::int32_t TagNumber(const QWidget* control);
TGruppaParametrov* TagGroup(const QWidget* control);
TParametrIniFayla* TagParameter(const QWidget* control);
QWidget* TagControl(const QWidget* control);

// Called after a page's splitter has been moved.
using SplitterHandler = std::function<void()>;

// A view of up to this many pages has a tab for every page. The tab row of a larger one holds
// kTabWindow tabs around the current page; measuring a row of that many tabs, which the page
// control does at every change of it, stays at a few milliseconds.
constexpr int kTabRowLimit = 128;
constexpr int kTabWindow = 64;

// Replaces all pages of the page control by one page "ts_" + position for every shown sub-group
// of group, in list order. Each page is filled (BuildGroupPage) the first time it is shown, and
// its rows are registered with rows. False when a page could not be created. The pages of a view
// over kTabRowLimit are made as their tabs come into the tab row; a page once built is kept.
bool ShowGroupPages(QTabWidget* pages, TGruppaParametrov* group, const SplitterHandler& onMoved,
                    RowBinder& rows);

// The number of pages of the view that ShowGroupPages shows, and the position in it of the
// current page (-1 without one).
int ViewPageCount(QTabWidget* pages);
int CurrentViewPage(QTabWidget* pages);
// Makes the page at that position of the view current, giving it a tab where it has none; the
// page, or null when the view has no such position. ShowPageOf does so for the page of a
// sub-group of the view.
QWidget* ShowViewPage(QTabWidget* pages, int position);
QWidget* ShowPageOf(QTabWidget* pages, const TGruppaParametrov* subgroup);
// The position of a page of ShowGroupPages in its view: the page index of its controls' names.
int PageIndex(QWidget* page);

// Whether a page of ShowGroupPages has been filled; a page never filled holds no controls, and
// its parameters keep their stored values. True for any other widget.
bool PageIsBuilt(const QWidget* page);
// Fills a page of ShowGroupPages unless it has been filled already; false when that failed.
bool EnsurePageBuilt(QWidget* page);

// Fills one page: the columns "pnLeft_" + index and "pnClient_" + index on either side of the
// splitter "Splitter_" + index, then a row for every shown parameter of the sub-group (links are
// followed to the parameter they stand for), each registered with rows. A page of more than a
// few hundred rows makes at once only the rows in and near its view and its last row, and the
// others as the view moves, as Tab or Backtab reaches them or as rows.EditorAt asks for them;
// the columns have the whole page's height and each row the place it has on a page built whole.
bool BuildGroupPage(QWidget* page, TGruppaParametrov* subgroup, const SplitterHandler& onMoved,
                    RowBinder& rows);

// Adds the row of one parameter of subgroup at the top y, and moves y below it: a label in the
// left column, the editor control of the parameter's kind in the right one, registered with rows.
// Hidden parameters and kinds without a control add nothing.
bool AddParameterRow(QWidget* left, QWidget* right, TParametrIniFayla* parameter, int& y,
                     int pageIndex, int position, TGruppaParametrov* subgroup, RowBinder& rows);

// Remove and free every page, or every control of one page, last to first; the rows of a page
// are let go first.
void ClearPages(QTabWidget* pages);
void ClearPage(QWidget* page);

// The direct child of parent with exactly that name, searching from the last child to the first.
QWidget* FindControlByName(QWidget* parent, const QString& name);

// The column "pnLeft_" + index or "pnClient_" + index of a page, or null.
QWidget* PageColumn(QWidget* page, const QString& name);

// Makes every label as wide as its column less 16 and every editor control as wide as its column
// less 16, less the "..." button beside it where there is one.
void LayoutPages(QTabWidget* pages);
