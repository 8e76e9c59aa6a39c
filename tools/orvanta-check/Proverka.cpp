#include "tools/orvanta-check/Proverka.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/ReadingDiagnostics.h"
#include "foundation/ReportError.h"
#include "foundation/ScopedValue.h"
#include "launch/CommandLine.h"
#include "model/Ogranicheniya.h"
#include "model/Poiskparametrov.h"
#include "model/TGruppaParametrov.h"
#include "model/TParametrIniFayla.h"
#include "platform/Codepage.h"
#include "session/EditingSession.h"
#include "tools/orvanta-check/StrictWarnings.h"

namespace {

constexpr char kUsage[] =
    "orvanta-check: loads the input files of the Orvanta settings editor without a window.\n"
    "\n"
    "Usage:\n"
    "   orvanta-check [-h:WindowHandle] -si:StartUp.ini -pi:Parameters.ini -vi:Values.ini\n"
    "                 [-di:Descriptions.ini] [-eo:Errors.log] [-sg] [--strict] [--save]\n"
    "                 [--set PATH.KEY=VALUE]... [--get PATH.KEY]...\n"
    "   orvanta-check --help | --version\n"
    "\n"
    "Options (those of the editor):\n"
    "   -si        the start-up file (default StartUp.ini)\n"
    "   -pi        the settings file (default Parameters.ini)\n"
    "   -vi        the type description file (default Values.ini)\n"
    "   -di        the renames file (none by default)\n"
    "   -eo        the error log, written as the editor writes it (Windows-1251, CR LF)\n"
    "   -sg        sort the groups by name, as the editor does (the order --save writes)\n"
    "   -h         the host window; accepted and not used\n"
    "   --save     write the settings file back, as the editor's OK button does\n"
    "   --set      give the key KEY of the section PATH the value VALUE, as if typed into its\n"
    "              row, with the row's checks and messages; every --set is applied in the\n"
    "              order given, then the file is saved (--set implies --save); a refused\n"
    "              value saves nothing\n"
    "   --get      print the value of KEY in the section PATH as the editor's row shows it, one\n"
    "              line in UTF-8 on standard output per --get, in the order given; the values\n"
    "              are read after every --set was saved\n"
    "   PATH is the section path as the settings file writes it, with a \".\" inside a name\n"
    "   doubled (the key Port of [Server..Main.Limits] is Server..Main.Limits.Port).\n"
    "   --strict   also warn of what loads but loses or hides something, each warning one\n"
    "              line \"FILE:LINE: warning: text\" on standard error, in English, with the\n"
    "              Russian message that goes with it between « and » where there is one:\n"
    "              - a UTF-8 byte order mark at the start of a file;\n"
    "              - text that is valid UTF-8 with bytes above 127 (likely not Windows-1251);\n"
    "              - a key given twice in a section of the settings file (the later line);\n"
    "              - a line before the first section of the settings file;\n"
    "              - a value refused at load (the key's initial value will be saved);\n"
    "              - a key missing from the settings file whose initial value is outside its\n"
    "                own limits (the line of its declaration);\n"
    "              - a key declared again with another kind in the type description file;\n"
    "              - a list declared with one value that holds a \",\" (\";\" separates them);\n"
    "              - a start-up mask that reaches nothing, with why: a name in another case,\n"
    "                no sub-groups for \".*\", no such group or key;\n"
    "              - a start-up section that is none of include, exclude and join;\n"
    "              - a start-up file without any include, exclude or join line\n"
    "   --help     show this text\n"
    "   --version  show the version of the program\n"
    "\n"
    "Every message also goes to standard error as one line \"[caption]: text\" in UTF-8.\n"
    "Exit code: 0 when every file loaded (and, with --save or --set, the settings file was\n"
    "written) and nothing was reported; 1 when a file failed to load, a --set value was\n"
    "refused, the save failed, and when no argument is given; 2 when every file loaded but a\n"
    "message or, with --strict, a warning was printed.\n";

// "[caption]: text" in UTF-8 as one line: a line break inside the text (CR LF, LF or CR) becomes
// one space, so that tools reading standard error line by line get each report whole.
std::string ErrorLine(const char* text, const char* caption) {
    std::string flat;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\r' || *p == '\n') {
            if (*p == '\r' && p[1] == '\n') {
                ++p;
            }
            flat += ' ';
        } else {
            flat += *p;
        }
    }
    return "[" + platform::Cp1251ToUtf8(caption) + "]: " + platform::Cp1251ToUtf8(flat) + "\n";
}

void WriteLine(std::FILE* err, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), err);
    std::fflush(err);
}

// For the time of one run every report reaches err: through the presenter while no log is open,
// and through the echo while the log takes the reports. Whatever the run leaves open is closed,
// and the previous presenter and echo come back. texts gets the text of each report in UTF-8, as
// one line.
class ReportingScope {
  public:
    ReportingScope(std::FILE* err, std::vector<std::string>& texts)
        : previousPresenter(SetErrorPresenter([err, &texts](const char* text, const char* caption) {
              Print(err, texts, text, caption);
          })),
          previousEcho(SetErrorEcho([err, &texts](const char* text, const char* caption) {
              if (ErrorLogIsOpen()) {
                  Print(err, texts, text, caption);
              }
          })) {}
    ~ReportingScope() {
        CloseErrorLog();
        SetErrorEcho(std::move(previousEcho));
        SetErrorPresenter(std::move(previousPresenter));
    }
    ReportingScope(const ReportingScope&) = delete;
    ReportingScope& operator=(const ReportingScope&) = delete;

  private:
    static void Print(std::FILE* err, std::vector<std::string>& texts, const char* text,
                      const char* caption) {
        const std::string line = ErrorLine(text, caption);
        WriteLine(err, line);
        // The text alone: without "[caption]: " and the line end.
        const std::size_t start = platform::Cp1251ToUtf8(caption).size() + 4;
        texts.push_back(line.substr(start, line.size() - start - 1));
    }

    ErrorPresenter previousPresenter;
    ErrorEcho previousEcho;
};

std::string_view View(const TAnsiString& text) {
    return text.IsEmpty() ? std::string_view() : std::string_view(text.Data(), text.Length());
}

// Saves without guessing: a conflict with another program's changes, or a file that another
// program left unreadable, is named on err and nothing is written.
bool SaveReported(EditingSession& session, std::FILE* err) {
    switch (session.Save()) {
        case EditingSession::SaveOutcome::Saved:
            return true;
        case EditingSession::SaveOutcome::Failed:
            return false;
        case EditingSession::SaveOutcome::Conflicts:
            for (const EditingSession::Conflict& conflict : session.Conflicts()) {
                WriteLine(err, "orvanta-check: conflict at [" +
                                   platform::Cp1251ToUtf8(
                                       View(TPoiskParametrov::SectionPath(conflict.group))) +
                                   "] " + platform::Cp1251ToUtf8(View(conflict.parameter->name)) +
                                   ": this run has '" +
                                   platform::Cp1251ToUtf8(View(conflict.mine)) +
                                   "', the file has '" +
                                   platform::Cp1251ToUtf8(View(conflict.theirs)) + "'\n");
            }
            WriteLine(err,
                      "orvanta-check: another program changed the same keys; nothing was "
                      "written\n");
            return false;
        case EditingSession::SaveOutcome::Unreadable:
            WriteLine(err, "orvanta-check: another program changed '" +
                               platform::Cp1251ToUtf8(View(session.Settings().settingsFile)) +
                               "' so that it no longer loads; nothing was written\n");
            return false;
    }
    return false;
}

// Collects into found every parameter that "PATH.KEY" in text names below group: the section
// path is cut element by element as the reader cuts a section header (a doubled "." stays in
// the name), and whatever follows a cut may also be the key itself, which the writer writes as
// it is. Trying both at every level finds a key whose name holds a "." or equals a sub-group's.
void FindKeys(TGruppaParametrov* group, std::string_view text,
              std::vector<TParametrIniFayla*>& found) {
    std::string element;
    std::string_view rest;
    if (!SplitListItemView(text, '.', element, rest)) {
        return;
    }
    const std::int32_t slot =
        group->subgroupIndex.Find(group->subgroups.data, group->subgroups.count, element);
    if (slot < 0) {
        return;
    }
    // Groups that a join made stand for no section, and only they hold links.
    TGruppaParametrov* below = group->subgroups.data[slot];
    if (below->madeByJoin) {
        return;
    }
    if (TParametrIniFayla* parameter = FindParameterNamed(below, rest)) {
        found.push_back(parameter);
    }
    FindKeys(below, rest, found);
}

// The parameter that key ("PATH.KEY", 1251) names, or null after a line on err saying why.
TParametrIniFayla* KeyOrReport(TGruppaParametrov* root, const std::string& key, std::FILE* err) {
    std::vector<TParametrIniFayla*> found;
    if (root != nullptr) {
        FindKeys(root, key, found);
    }
    if (found.size() == 1) {
        return found.front();
    }
    const std::string shown = platform::Cp1251ToUtf8(key);
    WriteLine(err, found.empty() ? "orvanta-check: unknown key '" + shown + "'\n"
                                 : "orvanta-check: '" + shown + "' names more than one key\n");
    return nullptr;
}

}  // namespace

const char* CheckerUsage() {
    return kUsage;
}

int RunChecker(const std::vector<TAnsiString>& args, std::FILE* out, std::FILE* err) {
    if (args.size() <= 1) {
        std::fputs(kUsage, err);
        return kCheckFailed;
    }
    // --help wins over every other argument, --version over every other but --help; neither
    // looks at a file.
    bool version = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (View(args[i]) == "--help") {
            std::fputs(kUsage, out);
            return kCheckPassed;
        }
        version = version || View(args[i]) == "--version";
    }
    if (version) {
        std::fputs("orvanta-check " ORVANTA_VERSION "\n", out);
        return kCheckPassed;
    }

    std::vector<std::string> reports;
    const ReportingScope reporting(err, reports);
    LaunchSettings settings;
    bool save = false;
    bool strict = false;
    // The keys of --get and the key and text of --set, in the order given, in 1251.
    std::vector<std::string> gets;
    std::vector<std::pair<std::string, std::string>> sets;
    // The editor's options keep the editor's rules (the first matching prefix decides, anything
    // else is ignored); only the checker's own "--" options are taken apart first, so that a
    // mistyped one is not ignored in silence.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = View(args[i]);
        if (arg == "--save") {
            save = true;
        } else if (arg == "--strict") {
            strict = true;
        } else if (arg == "--get" || arg == "--set") {
            const bool isSet = arg == "--set";
            const std::string_view operand =
                i + 1 < args.size() ? View(args[i + 1]) : std::string_view();
            const std::size_t equals = operand.find('=');
            if (i + 1 == args.size() || (isSet && equals == std::string_view::npos)) {
                WriteLine(err, "orvanta-check: " + std::string(arg) +
                                   (isSet ? " needs PATH.KEY=VALUE" : " needs PATH.KEY") +
                                   "; see --help\n");
                return kCheckFailed;
            }
            ++i;
            if (isSet) {
                // A key never holds "=": the reader of the settings file cuts its lines at the
                // first one, so the first one here cuts too.
                sets.emplace_back(operand.substr(0, equals), operand.substr(equals + 1));
            } else {
                gets.emplace_back(operand);
            }
        } else if (arg.substr(0, 2) == "--") {
            WriteLine(err, "orvanta-check: unknown option '" + platform::Cp1251ToUtf8(arg) +
                               "'; see --help\n");
            return kCheckFailed;
        } else {
            ApplyOption(settings, args[i]);
        }
    }

    // As in the editor, the log is opened only after the mandatory files were found: a missing
    // file is reported on standard error alone.
    if (!CheckMandatoryFiles(settings)) {
        return kCheckFailed;
    }
    if (!settings.errorLogFile.IsEmpty() &&
        !OpenErrorLog(settings.errorLogFile.Data(), InputFiles(settings))) {
        WriteLine(err, "orvanta-check: the error log '" +
                           platform::Cp1251ToUtf8(View(settings.errorLogFile)) +
                           "' cannot be created; messages go to standard error only\n");
    }

    EditingSession session(settings);
    StrictWarnings warnings(settings, reports);
    bool loaded = false;
    {
        const ScopedValue<ReadingDiagnostics*> listening(readingDiagnostics,
                                                         strict ? &warnings : nullptr);
        warnings.Begin();
        loaded = session.Load();
    }
    // The editor closes the log once the files are loaded; a failed save is reported after that,
    // so it reaches standard error only, as it reaches a message box in the editor.
    CloseErrorLog();
    std::size_t warned = 0;
    if (strict) {
        warnings.Finish(session.Root(), loaded);
        warned = warnings.Write(err);
    }
    if (!loaded) {
        return kCheckFailed;
    }

    // Every key is looked up before any value changes, so that a misspelt one changes nothing.
    std::vector<TParametrIniFayla*> setKeys;
    std::vector<TParametrIniFayla*> getKeys;
    bool known = true;
    for (const auto& [key, text] : sets) {
        setKeys.push_back(KeyOrReport(session.Root(), key, err));
        known = known && setKeys.back() != nullptr;
    }
    for (const std::string& key : gets) {
        getKeys.push_back(KeyOrReport(session.Root(), key, err));
        known = known && getKeys.back() != nullptr;
    }
    if (!known) {
        return kCheckFailed;
    }
    // As typed into the rows: each text goes to its parameter's own reader, which reports a
    // refusal itself. One refusal keeps the whole file as it is.
    bool taken = true;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const std::string& text = sets[i].second;
        taken = session.Collect(setKeys[i], TAnsiString(text.c_str())) && taken;
    }
    if (!taken) {
        return kCheckFailed;
    }
    if ((save || !sets.empty()) && !SaveReported(session, err)) {
        return kCheckFailed;
    }
    for (TParametrIniFayla* parameter : getKeys) {
        WriteLine(out, platform::Cp1251ToUtf8(View(parameter->ToText())) + "\n");
    }
    return reports.empty() && warned == 0 ? kCheckPassed : kCheckReported;
}
