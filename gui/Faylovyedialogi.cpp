#include "gui/Faylovyedialogi.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Operaciisfaylamiipapkami.h"
#include "gui/Kodirovka.h"
#include "gui/Prilozhenie.h"
#include "gui/Tfrmviborpapki.h"
#include "gui/WindowPlacement.h"
#include "model/TpifAnsiString.h"
#include "platform/Codepage.h"

namespace {

// The longest text and the longest name part that the dialog takes, as the 1000-byte folder and
// name buffers of the dialog call allow.
constexpr std::size_t kLongestText = 999;
constexpr std::uint32_t kSmallestBuffer = 10;
constexpr std::uint32_t kBrowseBufferSize = 4096;

struct FilterPair {
    std::string description;  // 1251
    std::string patterns;     // 1251, separated by ";"
};

// The pairs of the filter list, up to the empty string that ends it.
std::vector<FilterPair> ParseFilter(const char* filter) {
    std::vector<FilterPair> pairs;
    if (filter == nullptr) {
        return pairs;
    }
    const char* p = filter;
    while (*p != '\0') {
        FilterPair pair;
        pair.description = p;
        p += pair.description.size() + 1;
        if (*p == '\0') {
            break;
        }
        pair.patterns = p;
        p += pair.patterns.size() + 1;
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

// A pattern list fits a name when the name has a "." after its first byte and the list's last
// extension is ".*" or, byte for byte (case counts), the name's last extension.
bool PatternFits(std::string_view patterns, std::string_view name) {
    if (name.size() < 2 || name.find('.', 1) == std::string_view::npos) {
        return false;
    }
    const std::size_t dot = patterns.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    const std::string_view extension = patterns.substr(dot);
    return extension == ".*" || extension == name.substr(name.rfind('.'));
}

// The extension that a chosen filter gives a name without one: its pattern list from the last
// "." on, when that is a real extension (two bytes at least, no wildcard).
std::string AppendedExtension(std::string_view patterns) {
    const std::size_t dot = patterns.rfind('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    const std::string_view extension = patterns.substr(dot);
    if (extension.size() < 2 || extension.find_first_of("*?") != std::string_view::npos) {
        return {};
    }
    return std::string(extension);
}

// The filter as Qt's dialog takes it: the description, then the patterns in parentheses, which
// the dialog hides (HideNameFilterDetails), so the user sees the description alone as the list
// gave it. "*.*" becomes Qt's "*", which also matches names without a dot.
QString QtNameFilter(const FilterPair& pair) {
    QStringList patterns;
    for (QString pattern : FromCp1251(pair.patterns.c_str()).split(QLatin1Char(';'))) {
        pattern = pattern.trimmed();
        if (pattern.isEmpty()) {
            continue;
        }
        patterns << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
    }
    if (patterns.isEmpty()) {
        patterns << QStringLiteral("*");
    }
    return FromCp1251(pair.description.c_str()) + QLatin1String(" (") +
           patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// Qt's own file dialog, with the one rule of the save dialog that Qt leaves out (the folder of
// the chosen name must exist) and the typed name as the answer.
class FileDialog : public QFileDialog {
  public:
    using QFileDialog::QFileDialog;

  protected:
    void accept() override {
        // Qt's dialog answers the rows selected in its list before the name field. While the
        // completion list of a typed path has the focus, the rows that earlier parts of the path
        // selected stay selected (a folder on the way), and Qt would then open that folder and
        // drop the typed name. The name field always shows the user's choice, also a row clicked
        // in the list, so with a name in it the list's selection is let go.
        auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView"));
        if (field != nullptr && list != nullptr && list->selectionModel() != nullptr &&
            !field->text().isEmpty()) {
            const QString typed = field->text();
            list->selectionModel()->clearSelection();
            field->setText(typed);
        }
        if (acceptMode() == AcceptSave) {
            const QStringList files = selectedFiles();
            if (!files.isEmpty()) {
                const QFileInfo chosen(files.first());
                if (!chosen.isDir() && !QFileInfo(chosen.absolutePath()).isDir()) {
                    QMessageBox::warning(
                        this, windowTitle(),
                        chosen.absolutePath() +
                            QString::fromUtf8(
                                "\nПапка не найдена.\nПроверьте правильность указанного пути."));
                    return;
                }
            }
        }
        QFileDialog::accept();
    }
};

// The 1-based number of the filter that the dialog shows, or 0 when it has none.
int ChosenFilter(const QFileDialog& dialog) {
    if (const auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        return types->currentIndex() + 1;
    }
    return 0;
}

// The question has no icon, as the other questions of the program.
bool AskOverwrite() {
    QMessageBox box(QMessageBox::NoIcon, FromCp1251("Ввод имени файла"_cp),
                    FromCp1251("Файл уже существует. Перезаписать?"_cp),
                    QMessageBox::Yes | QMessageBox::No);
    SetYesNoTexts(box);
    box.setDefaultButton(QMessageBox::Yes);
    OwnByEditorWhereUnplaced(&box);
    return box.exec() == QMessageBox::Yes;
}

void BrowseWithDialogs(std::uint8_t browseKind, TAnsiString& name) {
    if (browseKind == kBrowseOpenFolder || browseKind == kBrowseSaveFolder) {
        TfrmViborPapki chooser(nullptr, true, FromCp1251(name), 0);
        if (chooser.exec() == QDialog::Accepted) {
            name = ToCp1251(chooser.folder);
        }
        return;
    }
    if (browseKind != kBrowseOpenFile && browseKind != kBrowseSaveFile) {
        return;
    }
    // A value that does not fit the buffer is far beyond the 999 bytes that the dialog takes, so
    // it is refused the same way: no dialog, the value stays.
    if (name.Length() >= kBrowseBufferSize) {
        return;
    }
    std::vector<char> buffer(kBrowseBufferSize, '\0');
    if (name.Length() > 0) {
        std::memcpy(buffer.data(), name.Data(), name.Length());
    }
    static const std::string filter = std::string("Все файлы (*.*)"_cp) + '\0' + "*.*" + '\0';
    std::int32_t filterIndex = 0;
    if (FileNameDialog(buffer.data(), kBrowseBufferSize, filterIndex, filter.c_str(),
                       browseKind == kBrowseSaveFile)) {
        name = TAnsiString(buffer.data());
    }
}

}  // namespace

bool FileNameDialog(char* buf, std::uint32_t size, std::int32_t& filterIndex, const char* filter,
                    bool save) {
    if (buf == nullptr || size < kSmallestBuffer) {
        return false;
    }
    const std::size_t length = strnlen(buf, size);
    if (length == size || length > kLongestText) {
        return false;
    }
    const std::string text(buf, length);
    const std::size_t slash = text.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    if (!name.empty()) {
        std::memmove(buf, name.c_str(), name.size() + 1);
    }

    const std::vector<FilterPair> filters = ParseFilter(filter);
    filterIndex = 1;
    for (std::size_t i = 0; i < filters.size(); ++i) {
        if (PatternFits(filters[i].patterns, name)) {
            filterIndex = static_cast<std::int32_t>(i) + 1;
            break;
        }
    }

    FileDialog dialog(nullptr);
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails |
                      QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QStringList nameFilters;
    for (const FilterPair& pair : filters) {
        nameFilters << QtNameFilter(pair);
    }
    if (!nameFilters.isEmpty()) {
        dialog.setNameFilters(nameFilters);
        dialog.selectNameFilter(nameFilters.at(filterIndex - 1));
    }
    // A folder that does not exist leaves the dialog in its default folder.
    if (!folder.empty()) {
        const QString absolute = QDir::current().absoluteFilePath(FromCp1251(folder.c_str()));
        if (QFileInfo(absolute).isDir()) {
            dialog.setDirectory(absolute);
        }
    }
    if (!name.empty()) {
        dialog.selectFile(FromCp1251(name.c_str()));
    }
    CentreByOuterRect(&dialog, WorkArea);

    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    const TAnsiString path = chosen ? ToCp1251(dialog.selectedFiles().first()) : TAnsiString();
    // A path that the buffer cannot hold fails as the system's dialog fails then.
    if (!chosen || path.Length() + 1 > size) {
        buf[0] = '\0';
        return false;
    }
    std::memcpy(buf, path.Data(), path.Length() + 1);

    const std::size_t pathLength = path.Length();
    const int finalFilter = ChosenFilter(dialog);
    if (std::memchr(buf, '.', pathLength) == nullptr && finalFilter >= 1 &&
        static_cast<std::size_t>(finalFilter) <= filters.size()) {
        const std::string extension =
            AppendedExtension(filters[static_cast<std::size_t>(finalFilter) - 1].patterns);
        if (!extension.empty() && pathLength + extension.size() + 1 < size) {
            std::memcpy(buf + pathLength, extension.c_str(), extension.size() + 1);
        }
    }

    if (save && FileExists(buf) && !AskOverwrite()) {
        return false;
    }
    return true;
}

void InstallBrowseDialogs() {
    SetBrowseHandler(BrowseWithDialogs);
}
