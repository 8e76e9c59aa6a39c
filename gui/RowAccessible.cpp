#include "gui/RowAccessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace {

// A combo box as Qt's own interface shows it (the list as its first child, an editable box's line
// edit as its second, the shown text as its value and its text), except that a name given with
// setAccessibleName is its name. Qt on Linux names a combo box by its shown text whatever it was
// given, so a row's list would be announced by its value with nothing of its caption.
class ComboBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit ComboBoxAccessible(QComboBox* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return Combo()->isEditable() ? 2 : 1; }

    QAccessibleInterface* child(int index) const override {
        // The list is made at the first question about it, not with the box: a page of many
        // lists would otherwise build a drop-down for each.
        if (index == 0) {
            return QAccessible::queryAccessibleInterface(Combo()->view());
        }
        if (index == 1 && Combo()->isEditable()) {
            return QAccessible::queryAccessibleInterface(Combo()->lineEdit());
        }
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr) {
            return -1;
        }
        if (Combo()->isEditable() && child->object() == Combo()->lineEdit()) {
            return 1;
        }
        return child->object() == Combo()->view() ? 0 : -1;
    }

    QAccessibleInterface* focusChild() const override {
        if (Combo()->isEditable() && Combo()->lineEdit()->hasFocus()) {
            return child(1);
        }
        return nullptr;
    }

    QString text(QAccessible::Text which) const override {
        switch (which) {
            case QAccessible::Name: {
                const QString given = Combo()->accessibleName();
                return given.isEmpty() ? Shown() : given;
            }
            case QAccessible::Value:
                return Shown();
            default:
                return QAccessibleWidget::text(which);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State result = QAccessibleWidget::state();
        result.editable = Combo()->isEditable();
        result.readOnly = !Combo()->isEditable();
        result.expandable = true;
        return result;
    }

    QStringList actionNames() const override {
        return QStringList(showMenuAction()) << QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction()) {
            Combo()->showPopup();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

    // The text of the box as a reader reads it: the shown value, read only.
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override {
        const QString shown = Shown();
        if (startOffset < 0 || endOffset > shown.size() || startOffset > endOffset) {
            return QString();
        }
        return shown.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(Shown().size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = offset;
        *endOffset = offset;
        return QString();
    }

  private:
    QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }
    QString Shown() const {
        return Combo()->isEditable() ? Combo()->lineEdit()->text() : Combo()->currentText();
    }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (className == QLatin1String("QComboBox")) {
        if (auto* combo = qobject_cast<QComboBox*>(object)) {
            return new ComboBoxAccessible(combo);
        }
    }
    // A top-level QWidget is a "filler" to AT-SPI; the form is the application's window. Known
    // by its class's name: the form's header would make the rows' modules include each other.
    if (className == QLatin1String("TfrmMain") && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
}
