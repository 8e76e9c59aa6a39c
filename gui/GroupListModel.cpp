/*
 * Serves a flat list of entries to Qt views, turning each Windows-1251 text into a QString on
 * first request and keeping the result. A read looks first among the roles set on the entry, then
 * falls back to what was listed for it. Writes go only to the set roles, so the listed text and
 * group stay as they were. Every change to the rows runs between Qt's begin and end calls, which
 * keeps attached views in step.
 */
#include "gui/GroupListModel.h"

#include <iterator>
#include <utility>

#include "gui/Kodirovka.h"

namespace {

// The display and the edit text are one, as in the items that QComboBox makes itself.
int StoredRole(int role) {
    return role == Qt::EditRole ? int{Qt::DisplayRole} : role;
}

// A role set to what it holds already changes nothing and is not announced.
bool SameValue(const QVariant& a, const QVariant& b) {
    // Two invalid values count as equal. The type is compared too, since QVariant finds int 1 and
    // double 1.0 equal.
    return a.isValid() == b.isValid() && (!a.isValid() || (a.metaType() == b.metaType() && a == b));
}

}  // namespace

GroupListModel::GroupListModel(QObject* parent) : QAbstractListModel(parent) {}

void GroupListModel::Fill(std::vector<Entry> filled) {
    // Qt's row ranges include the last row, so three entries give 0 to 2, and an empty list has no
    // range to announce.
    if (!entries.empty()) {
        beginRemoveRows(QModelIndex(), 0, static_cast<int>(entries.size()) - 1);
        entries.clear();
        endRemoveRows();
    }
    if (filled.empty()) {
        return;
    }
    beginInsertRows(QModelIndex(), 0, static_cast<int>(filled.size()) - 1);
    entries = std::move(filled);
    endInsertRows();
}

const QString& GroupListModel::ListedText(const Entry& entry) const {
    if (!entry.made) {
        entry.made = std::make_unique<Entry::Made>();
    }
    // A flag of its own, as an empty text is a valid result and setData may have made the record
    // without converting.
    if (!entry.made->converted) {
        entry.made->listedText = FromCp1251(entry.listed);
        entry.made->converted = true;
        ++conversions;
    }
    return entry.made->listedText;
}

QVariant GroupListModel::Listed(const Entry& entry, int role) const {
    // Rows from insertRows answer with an invalid value here, not with an empty text or a null
    // group.
    if (!entry.hasListed) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
        case kPlainTextRole:
            return ListedText(entry);
        case Qt::UserRole:
            return QVariant::fromValue(static_cast<void*>(entry.group));
        default:
            return {};
    }
}

int GroupListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries.size());
}

QVariant GroupListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Entry& entry = entries[static_cast<std::size_t>(index.row())];
    const int stored = StoredRole(role);
    if (entry.made) {
        const auto found = entry.made->set.constFind(stored);
        // An invalid value found here is returned as it is, so a role taken away does not fall
        // back to the listed one.
        if (found != entry.made->set.constEnd()) {
            return *found;
        }
    }
    return Listed(entry, stored);
}

bool GroupListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return false;
    }
    // The comparison goes through data, so it also covers the listed value and may convert the
    // text.
    if (SameValue(data(index, role), value)) {
        return true;
    }
    Entry& entry = entries[static_cast<std::size_t>(index.row())];
    if (!entry.made) {
        entry.made = std::make_unique<Entry::Made>();
    }
    const int stored = StoredRole(role);
    entry.made->set.insert(stored, value);
    const QList<int> roles =
        stored == Qt::DisplayRole ? QList<int>{Qt::DisplayRole, Qt::EditRole} : QList<int>{role};
    emit dataChanged(index, index, roles);
    return true;
}

QMap<int, QVariant> GroupListModel::itemData(const QModelIndex& index) const {
    QMap<int, QVariant> roles;
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return roles;
    }
    const Entry& entry = entries[static_cast<std::size_t>(index.row())];
    for (const int role : {int{Qt::DisplayRole}, kPlainTextRole, int{Qt::UserRole}}) {
        roles.insert(role, Listed(entry, role));
    }
    if (entry.made) {
        for (auto it = entry.made->set.constBegin(); it != entry.made->set.constEnd(); ++it) {
            roles.insert(it.key(), it.value());
        }
    }
    // Invalid values go last, once the set roles have replaced the listed ones, so a role taken
    // away is left out.
    for (auto it = roles.begin(); it != roles.end();) {
        it = it.value().isValid() ? std::next(it) : roles.erase(it);
    }
    return roles;
}

Qt::ItemFlags GroupListModel::flags(const QModelIndex& index) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return Qt::NoItemFlags;
    }
    // The flags of a QStandardItem, which the list's entries were before.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
           Qt::ItemIsDropEnabled;
}

bool GroupListModel::insertRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || row > rowCount() || count <= 0) {
        return false;
    }
    beginInsertRows(QModelIndex(), row, row + count - 1);
    std::vector<Entry> added(static_cast<std::size_t>(count));
    // Entries hold a unique_ptr and cannot be copied, so the new ones are moved in. A row equal to
    // the row count appends.
    entries.insert(entries.begin() + row, std::make_move_iterator(added.begin()),
                   std::make_move_iterator(added.end()));
    endInsertRows();
    return true;
}

bool GroupListModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount()) {
        return false;
    }
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    const auto at = entries.begin() + row;
    // Frees the entries' converted texts and set roles, but not the groups they point to.
    entries.erase(at, at + count);
    endRemoveRows();
    return true;
}
