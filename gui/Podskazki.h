#pragma once
// The tooltips of the rows: what a key is, where the settings file keeps it, and what values it
// takes.

#include <QString>

class QWidget;
class TGruppaParametrov;
class TParametrIniFayla;

// The description of a parameter: its section and key as the settings file writes them, its kind
// and its limits, one line each. home is the group whose section holds the key.
QString ParameterDescription(const TParametrIniFayla* parameter, const TGruppaParametrov* home);

// The tooltip of a row's label or editor (or of the line edit of a row's combo box): the
// description of its parameter, led by the whole caption on a label too narrow to show it. Empty
// for any other widget.
QString RowToolTip(QWidget* widget);
