#pragma once
// The folder chooser dialog, with which the "..." buttons of folder parameters pick a folder.
// The entry point creates one instance after the main form.

#include <QDialog>

class TfrmViborPapki : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmViborPapki(QWidget* parent = nullptr);
    ~TfrmViborPapki() override;
};

// The form created at start-up, after the main form.
extern TfrmViborPapki* frmViborPapki;
