#pragma once
// The entries of the group list: per entry the Windows-1251 text that the navigation lists and the
// group it leads to, with the QString of the text made only when the list first asks for it. A view
// of a large group lists tens of thousands of entries, of which the list shows a few.

#include <QAbstractListModel>
#include <QMap>
#include <QString>
#include <QVariant>
#include <cstddef>
#include <memory>
#include <vector>

#include "foundation/Tansistring.h"

class TGruppaParametrov;

class GroupListModel final : public QAbstractListModel {
    Q_OBJECT

  public:
    // The entry's text as the navigation lists it, without the mark of a change.
    static constexpr int kPlainTextRole = Qt::UserRole + 1;

    // One entry: what the navigation lists, and what was made or set for it since, if anything.
    // Entries that QComboBox inserts start without a listed text and group.
    class Entry {
      public:
        Entry() = default;
        Entry(const TAnsiString& text, TGruppaParametrov* leadsTo)
            : listed(text), group(leadsTo), hasListed(true) {}

      private:
        friend class GroupListModel;

        // Made for the few entries that the list shows, searches or marks.
        struct Made {
            // FromCp1251(listed), once asked for.
            QString listedText;
            bool converted = false;
            // The roles set on the entry, the edit text as the display text; an invalid value
            // is a role taken away.
            QMap<int, QVariant> set;
        };

        TAnsiString listed;
        TGruppaParametrov* group = nullptr;
        bool hasListed = false;
        mutable std::unique_ptr<Made> made;
    };

    explicit GroupListModel(QObject* parent = nullptr);

    // Puts entries in place of all there are, announced as one removal and one insertion.
    void Fill(std::vector<Entry> entries);

    // How many texts the model has converted from Windows-1251 since it was made.
    std::size_t Conversions() const { return conversions; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QMap<int, QVariant> itemData(const QModelIndex& index) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

  private:
    // What the entry holds for role before anything is set on it.
    QVariant Listed(const Entry& entry, int role) const;
    const QString& ListedText(const Entry& entry) const;

    std::vector<Entry> entries;
    mutable std::size_t conversions = 0;
};
