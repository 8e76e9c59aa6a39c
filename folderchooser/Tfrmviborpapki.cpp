/*
 * Names the dialog and defines its global pointer, null until assigned.
 */
#include "folderchooser/Tfrmviborpapki.h"

TfrmViborPapki* frmViborPapki = nullptr;

TfrmViborPapki::TfrmViborPapki(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmViborPapki"));
}

TfrmViborPapki::~TfrmViborPapki() = default;
