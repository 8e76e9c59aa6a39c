#pragma once
// The tooltips of the rows: what a key is, where the settings file keeps it, and what values it
// takes.

#include <QString>

class QLabel;
class TGruppaParametrov;
class TParametrIniFayla;

// The description of a parameter: its section and key as the settings file writes them, its kind
// and its limits, one line each. home is the group whose section holds the key.
QString ParameterDescription(const TParametrIniFayla* parameter, const TGruppaParametrov* home);

// The tooltip of a row of page: the description of its parameter, led by the whole caption when
// it is asked for over the row's label (label not null) and that is too narrow to show it.
QString RowToolTip(const TParametrIniFayla* parameter, const TGruppaParametrov* page,
                   const QLabel* label);
