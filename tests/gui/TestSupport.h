#pragma once
// Helpers of the editor window's tests: small parameter trees built in code, a recorder for the
// reports of ReportError, and an answerer for the modal message boxes that the window opens.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/Kodirovka.h"
#include "model/TGruppaParametrov.h"
#include "model/TpifAnsiString.h"
#include "model/TpifBool.h"
#include "model/TpifEnum.h"
#include "model/TpifFloat.h"
#include "model/TpifInt.h"
#include "model/TpifLink.h"
#include "platform/Codepage.h"
#include "shared/ReportRecorder.h"

namespace testing_gui {

// A shown sub-group of parent.
inline TGruppaParametrov* AddGroup(TGruppaParametrov* parent, const char* name, bool shown = true) {
    auto* group = new TGruppaParametrov(name, parent);
    group->shown = shown ? 1 : 0;
    std::int32_t index = 0;
    parent->subgroups.add(group, index);
    return group;
}

// Appends a parameter to group, shown unless told otherwise, and returns it.
template <typename P>
P* AddParameter(TGruppaParametrov* group, P* parameter, bool shown = true) {
    parameter->shown = shown ? 1 : 0;
    TParametrIniFayla* base = parameter;
    std::int32_t index = 0;
    group->parameters.add(base, index);
    return parameter;
}

inline TpifInt* IntParameter(const char* name, std::int64_t value) {
    return new TpifInt(name, value, INT64_MAX, INT64_MIN, false, false);
}

inline TpifFloat* FloatParameter(const char* name, double value) {
    return new TpifFloat(name, value, 1e307, -1e307, 5, false, false);
}

inline TpifAnsiString* TextParameter(const char* name, const char* value,
                                     std::uint8_t browse = kBrowseNone) {
    return new TpifAnsiString(name, value, 0, 0, browse);
}

inline TpifEnum* EnumParameter(const char* name, std::uint32_t value, bool masked,
                               const std::vector<std::pair<const char*, std::uint32_t>>& items) {
    TpifEnumValueList list;
    for (const auto& [itemName, number] : items) {
        auto* item = new TpifEnumValue(itemName, number);
        std::int32_t index = 0;
        list.add(item, index);
    }
    return new TpifEnum(name, value, masked ? 1 : 0, 0, list);
}

// Records every report instead of showing it, for the lifetime of the object, and gives the
// reports in UTF-8, as the window shows them.
class ReportRecorder {
  public:
    struct Report {
        std::string text;  // UTF-8
        std::string caption;
    };

    std::vector<Report> Reports() const {
        std::vector<Report> reports;
        for (const auto& [text, caption] : raw.Reports()) {
            reports.push_back({platform::Cp1251ToUtf8(text), platform::Cp1251ToUtf8(caption)});
        }
        return reports;
    }
    void Clear() { raw.Clear(); }

  private:
    testing_shared::ReportRecorder raw;
};

// What a modal message box showed before it was answered.
struct SeenBox {
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QWidget* owner = nullptr;
    QString yesText;
    QString noText;
};

// Waits on the event loop for the next modal message box, records it into seen and presses the
// button answer with the mouse. Gives up after about five seconds, leaving seen->seen false.
inline void AnswerNextBox(QMessageBox::StandardButton answer, SeenBox* seen, int triesLeft = 500) {
    QTimer::singleShot(10, qApp, [answer, seen, triesLeft] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            if (triesLeft > 0) {
                AnswerNextBox(answer, seen, triesLeft - 1);
            }
            return;
        }
        seen->seen = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->buttons = box->standardButtons();
        seen->owner = box->parentWidget();
        if (const QAbstractButton* yes = box->button(QMessageBox::Yes)) {
            seen->yesText = yes->text();
        }
        if (const QAbstractButton* no = box->button(QMessageBox::No)) {
            seen->noText = no->text();
        }
        QTest::mouseClick(box->button(answer), Qt::LeftButton);
    });
}

inline QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

}  // namespace testing_gui
