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

// The description of a row of page: what its tooltip says, and what screen readers and Shift+F1
// give as the description of its controls.
QString RowDescription(const TParametrIniFayla* parameter, const TGruppaParametrov* page);

// The text of a row's tooltip: text, led by the label's whole caption when the label (not null)
// is too narrow to show it.
QString LedByCutCaption(const QString& text, const QLabel* label);

// The tooltip of a row's "..." button: what choosing through it does ("Выбор папки для
// открытия"), or nothing when the parameter has no such button.
QString BrowseToolTip(const TParametrIniFayla* parameter);
