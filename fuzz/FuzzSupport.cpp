/*
 * Runs one fuzz input at a time against the settings loader and saver, and turns every broken rule
 * into either an abort or a kept finding. RunInput records the input, resets the process-wide
 * switches and calls the body, which can use CheckRoundTrip to load a set of files, save it, load
 * the result, compare both trees and save once more. Failed checks end in Broken, which throws a
 * Finding back to RunInput when a findings folder is named and otherwise prints and aborts.
 * Signatures are built from shapes instead of raw bytes, so that many inputs with the same fault
 * share one finding.
 */
#include "FuzzSupport.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>

#include "files/Faylnastroek.h"
#include "files/Faylzapuska.h"
#include "files/ReadingState.h"
#include "foundation/Preobrazovaniechisel.h"
#include "foundation/ReportError.h"
#include "launch/CommandLine.h"
#include "launch/Zagruzka.h"
#include "model/TGruppaParametrov.h"
#include "model/TParametrIniFayla.h"
#include "model/TpifAnsiString.h"
#include "model/TpifBool.h"
#include "model/TpifEnum.h"
#include "model/TpifFloat.h"
#include "model/TpifInt.h"
#include "platform/Codepage.h"
#include "platform/Files.h"

namespace fuzz {

namespace {

namespace fs = std::filesystem;

// A broken rule on its way to RunInput, in the mode that keeps findings and goes on.
struct Finding {
    std::string rule;
    // Identifies the fault: findings with equal signatures count as the same one and only the
    // first is kept, so anything that varies from input to input belongs in details instead.
    std::string signature;
    std::string details;
};

// Borrows the caller's buffer without copying it, so it is meaningful only while RunInput is
// running; Keep reads it to store the input that broke a rule.
struct CurrentInput {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

CurrentInput& Current() {
    static CurrentInput input;
    return input;
}

// The folder of findings, or empty when a broken rule ends the process.
const std::string& FindingsFolder() {
    // The environment is read once, on the first call; an unset variable and an empty one both
    // mean that a broken rule aborts.
    static const std::string folder = [] {
        const char* named = std::getenv("ORVANTA_FUZZ_FINDINGS");
        return std::string(named != nullptr ? named : "");
    }();
    return folder;
}

// The owner's process id stands beside the path because a forked child inherits a copy of this
// object and must neither use nor delete its parent's folder.
struct Scratch {
    pid_t owner = 0;
    std::string path;
};

Scratch& ProcessScratch() {
    static Scratch scratch;
    return scratch;
}

// Removes the folder of this process; a forked child leaves its parent's folder alone.
void RemoveScratch() {
    Scratch& scratch = ProcessScratch();
    if (scratch.owner != getpid() || scratch.path.empty()) {
        return;
    }
    std::error_code ignored;
    fs::remove_all(scratch.path, ignored);
    scratch.path.clear();
}

// A named folder wins, then the memory-backed /dev/shm, then /tmp. Creating entries in a directory
// takes both write and search permission, hence the two access bits.
std::string ScratchRoot() {
    const char* named = std::getenv("ORVANTA_FUZZ_SCRATCH");
    if (named != nullptr && *named != '\0') {
        return named;
    }
    std::error_code ignored;
    if (fs::is_directory("/dev/shm", ignored) && access("/dev/shm", W_OK | X_OK) == 0) {
        return "/dev/shm";
    }
    return "/tmp";
}

// 64-bit FNV-1a. The hash names files on disk, so it has to be the same in every run, which
// std::hash does not promise. Without the cast to unsigned char, a byte from 0x80 up could be
// sign-extended and flip all the upper bits.
std::uint64_t Fnv1a(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return hash;
}

// Keeps the input of a finding under the hash of its signature, unless one is kept already.
void Keep(const Finding& finding) {
    char name[32];
    std::snprintf(name, sizeof name, "%016llx",
                  static_cast<unsigned long long>(Fnv1a(finding.signature)));
    const std::string base = FindingsFolder() + "/" + name;
    std::error_code ignored;
    // The .txt file marks a finding as complete. It is written after the .input file, so a run
    // that stops between the two leaves no marker, and the finding is written again next time.
    if (fs::exists(base + ".txt", ignored)) {
        return;
    }
    const CurrentInput& input = Current();
    WriteBytes(base + ".input", std::string(reinterpret_cast<const char*>(input.data), input.size));
    WriteBytes(base + ".txt",
               finding.rule + "\n" + finding.signature + "\n\n" + finding.details + "\n");
    std::fprintf(stderr, "orvanta fuzz: new finding %s: %s\n", name, finding.signature.c_str());
}

// Puts back the global state that a body may have changed, so that no input influences the next.
// RunInput calls it on both sides of the body, which also covers a body cut short by a Finding.
void ResetState() {
    limitChecks = true;
    savingFlag = false;
    SetGroupAllocator(nullptr);
    SetLinkAllocator(nullptr);
    CloseErrorLog();
    SetErrorEcho({});
    platform::SetWriteFailureAfter(-1);
}

// The message with every quoted part shaped and every number written N, in UTF-8.
std::string MessageShape(const std::string& message) {
    std::string out;
    for (std::size_t i = 0; i < message.size();) {
        const char c = message[i];
        if (c == '\'') {
            const std::size_t close = message.find('\'', i + 1);
            // Without a closing quote the rest of the message counts as quoted, and i then moves
            // past the end, which finishes the loop.
            const std::size_t end = close == std::string::npos ? message.size() : close;
            // A quoted number keeps its shape; any other quoted text is a name, whose bytes vary
            // without end and say little about the fault.
            const std::string quoted = message.substr(i + 1, end - i - 1);
            const bool number =
                !quoted.empty() && quoted.find_first_not_of("0123456789-.,e") == std::string::npos;
            out += number ? "'" + Shape(quoted) + "'" : std::string("'name'");
            i = end + 1;
        } else if (c >= '0' && c <= '9') {
            out += 'N';
            while (i < message.size() && message[i] >= '0' && message[i] <= '9') {
                ++i;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return Readable(out);
}

// The line that a message names (" в строке N", "Номер строки N"), or 0.
std::size_t LineNamed(const std::string& message) {
    if (message.find(" строк"_cp) == std::string::npos) {
        return 0;
    }
    // Takes the last run of digits in the message, so numbers quoted earlier in the text do not
    // matter: the search finds its last digit and the loop below walks back to its first.
    const std::size_t last = message.find_last_of("0123456789");
    if (last == std::string::npos) {
        return 0;
    }
    std::size_t first = last;
    while (first > 0 && message[first - 1] >= '0' && message[first - 1] <= '9') {
        --first;
    }
    // A run of more than ten digits is treated as no line number; std::stoul throws when a number
    // does not fit.
    if (last - first > 9) {
        return 0;
    }
    return std::stoul(message.substr(first, last - first + 1));
}

// Splits at LF and drops one CR before it. Empty lines inside the text are kept, so that index + 1
// is the line number, while a final line end adds no extra line: "a\r\n\r\nb\r\n" gives "a", ""
// and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// The kind of a saved line for a signature: a section, or a key line with the shape of its value
// (and whether its name is empty); a name's own bytes say little about the fault.
std::string LineKind(const std::string& line) {
    if (line.empty()) {
        return "an empty line";
    }
    if (line[0] == '[') {
        return "a section line";
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
        return "a line without =";
    }
    if (equals == 0) {
        return "a line without a name";
    }
    // The value keeps the space after the equals sign, so "Ratio = 2.5" becomes "key= 9.9".
    return "key=" + Shape(line.substr(equals + 1));
}

// Counts from 1, as the messages do. The 0 that LineNamed gives for no line, and a number past the
// end, both yield an empty text.
std::string LineOf(const std::string& text, std::size_t number) {
    const std::vector<std::string> lines = Lines(text);
    return number >= 1 && number <= lines.size() ? lines[number - 1] : std::string();
}

// Everything in folder that is not one of the expected names.
std::vector<std::string> StrayFiles(const std::string& folder,
                                    const std::set<std::string>& expected) {
    std::vector<std::string> stray;
    std::error_code error;
    // With the error argument, a folder that cannot be opened gives an iterator already at its
    // end, and so an empty result instead of an exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (expected.count(name) == 0) {
            stray.push_back(name);
        }
    }
    return stray;
}

// Only the settings file name varies between the two loads of a round trip; types, start-up and
// renames stay the same, so a difference between the trees comes from the saved file. Without
// renames their file name is left empty.
LaunchSettings SettingsOf(const std::string& folder, const std::string& settingsName,
                          bool withRenames) {
    LaunchSettings settings;
    settings.typesFile = (folder + "/Values.ini").c_str();
    settings.settingsFile = (folder + "/" + settingsName).c_str();
    settings.startUpFile = (folder + "/StartUp.ini").c_str();
    settings.renamesFile =
        withRenames ? TAnsiString((folder + "/Descriptions.ini").c_str()) : TAnsiString();
    return settings;
}

// Saves the tree to folder/name; a failure or a message breaks the rule of the first save.
void SaveCleanly(ReadingState& state, const std::string& folder, const std::string& name,
                 std::set<std::string>& expected, const char* which) {
    // Collects what the save reports. A save that returns true but shows a message breaks the rule
    // just as a failed one does.
    const Messages messages;
    const bool saved = SaveSettingsFile(state.rootGroup.get(), (folder + "/" + name).c_str());
    if (!saved || !messages.Empty()) {
        const std::string rule = std::string(which) + " save fails";
        Broken(rule,
               rule + " | " +
                   (messages.Empty() ? std::string("no message")
                                     : MessageShape(messages.List().front().first)),
               "  the save returned " + std::string(saved ? "true" : "false") + "; messages:\n" +
                   messages.Describe());
    }
    // The new file joins the expected names before the folder is listed, or it would count as
    // stray itself. The caller's set keeps it, so the first save's file is still accepted after
    // the second.
    expected.insert(name);
    const std::vector<std::string> stray = StrayFiles(folder, expected);
    if (!stray.empty()) {
        std::string list;
        for (const std::string& entry : stray) {
            list += "\n    " + entry;
        }
        Broken("a file is left beside the saved one", "a file is left beside the saved one",
               "  left after the " + std::string(which) + " save:" + list);
    }
}

// Copies by length, so a NUL inside the text does not cut it short; an empty text is answered
// without using its data pointer.
std::string Text(const TAnsiString& text) {
    return text.IsEmpty() ? std::string() : std::string(text.Data(), text.Length());
}

// The section path of a group, for messages.
std::string PathOf(const TGruppaParametrov* group) {
    std::string path;
    // Climbs from the group to the root and puts each name in front: "Deep", then "Main.Deep". The
    // root has no parent and adds nothing, so its own path is empty.
    for (; group != nullptr && group->parent != nullptr; group = group->parent) {
        path = Text(group->name) + (path.empty() ? "" : "." + path);
    }
    return path;
}

// Whether two parameters of the same kind hold the same value: a float within half a unit of
// the last digit that its text holds, everything else exactly.
bool SameValue(const TParametrIniFayla& p, const TParametrIniFayla& q) {
    // The casts below depend on this check: kind decides the class of both objects, so they may be
    // cast alike only when the kinds agree.
    if (p.kind != q.kind) {
        return false;
    }
    switch (p.kind) {
        case kKindText:
            return static_cast<const TpifAnsiString&>(p).value ==
                   static_cast<const TpifAnsiString&>(q).value;
        case kKindFloat: {
            const double a = static_cast<const TpifFloat&>(p).value;
            const double b = static_cast<const TpifFloat&>(q).value;
            // The margin comes from the text of p, because the saved file carries only the digits
            // written there.
            return std::fabs(a - b) <= WrittenTolerance(Text(p.ToText()), a);
        }
        case kKindInt:
            return static_cast<const TpifInt&>(p).value == static_cast<const TpifInt&>(q).value;
        case kKindBool:
            return static_cast<const TpifBool&>(p).value == static_cast<const TpifBool&>(q).value;
        case kKindEnum:
            return static_cast<const TpifEnum&>(p).value == static_cast<const TpifEnum&>(q).value;
        // Kinds without a case count as equal here; CompareTrees still compares their texts.
        default:
            return true;
    }
}

// Whether a parameter holds a value that its own limits refuse. Only a start value can: start
// values are not checked against the limits declared with them, and the settings file did not set
// this one. The save writes such a value as it is and the next load reports it, as it always has.
bool OutsideOwnLimits(const TParametrIniFayla& p) {
    switch (p.kind) {
        case kKindText: {
            const auto& text = static_cast<const TpifAnsiString&>(p);
            const std::uint32_t length = text.value.Length();
            // A length limit of 0 means that there is none. Lengths count bytes, so with a
            // maxLength of 8 a text of nine bytes lies outside.
            return (text.minLength != 0 && length < text.minLength) ||
                   (text.maxLength != 0 && length > text.maxLength);
        }
        case kKindFloat: {
            const auto& number = static_cast<const TpifFloat&>(p);
            // An exclusive limit refuses the limit itself: with value < 1000 the value 1000 is
            // outside, with value <= 1000 it is not. A NaN fails all these comparisons and so
            // counts as inside.
            return (number.upperExclusive ? number.value >= number.upper
                                          : number.value > number.upper) ||
                   (number.lowerExclusive ? number.value <= number.lower
                                          : number.value < number.lower);
        }
        case kKindInt: {
            const auto& number = static_cast<const TpifInt&>(p);
            return (number.upperExclusive ? number.value >= number.upper
                                          : number.value > number.upper) ||
                   (number.lowerExclusive ? number.value <= number.lower
                                          : number.value < number.lower);
        }
        default:
            return false;
    }
}

// Whether any parameter of the tree holds a start value outside its own limits.
bool HoldsStartValueOutsideLimits(TGruppaParametrov* root) {
    // Visits the groups with its own stack instead of recursion, so depth costs no call stack. The
    // root must not be null; null entries below it are skipped.
    std::vector<TGruppaParametrov*> pending{root};
    while (!pending.empty()) {
        TGruppaParametrov* group = pending.back();
        pending.pop_back();
        for (std::uint32_t i = 0; i < group->parameters.count; ++i) {
            const TParametrIniFayla* p = group->parameters.data[i];
            if (p != nullptr && OutsideOwnLimits(*p)) {
                return true;
            }
        }
        for (std::uint32_t i = 0; i < group->subgroups.count; ++i) {
            if (group->subgroups.data[i] != nullptr) {
                pending.push_back(group->subgroups.data[i]);
            }
        }
    }
    return false;
}

// The tree loaded from the saved file must hold what the first load held: the same groups in the
// same order, and the same parameters with the same values. Walked without recursion, as a tree
// may be deep.
void CompareTrees(TGruppaParametrov* before, TGruppaParametrov* after) {
    std::vector<std::pair<TGruppaParametrov*, TGruppaParametrov*>> pending{{before, after}};
    while (!pending.empty()) {
        // Copies the pair, since pop_back destroys the element it came from.
        const auto [a, b] = pending.back();
        pending.pop_back();
        const std::string where = "[" + Readable(PathOf(a)) + "]";
        // The counts have to be compared first: the loops below index the lists of b with the
        // counts of a, and they stay in range only because Broken does not return on a difference.
        if (a->subgroups.count != b->subgroups.count ||
            a->parameters.count != b->parameters.count || a->madeByJoin != b->madeByJoin) {
            Broken("the saved file loads to another tree", "the saved file loads to another tree",
                   "  group " + where + ": " + std::to_string(a->subgroups.count) + " -> " +
                       std::to_string(b->subgroups.count) + " groups, " +
                       std::to_string(a->parameters.count) + " -> " +
                       std::to_string(b->parameters.count) + " parameters");
        }
        for (std::uint32_t i = 0; i < a->parameters.count; ++i) {
            const TParametrIniFayla* p = a->parameters.data[i];
            const TParametrIniFayla* q = b->parameters.data[i];
            if ((p == nullptr) != (q == nullptr)) {
                Broken("the saved file loads to another tree",
                       "the saved file loads to another tree", "  group " + where);
            }
            if (p == nullptr) {
                continue;
            }
            const std::string was = Text(p->ToText());
            const std::string now = Text(q->ToText());
            // Text and value are both compared. The text shows what a further save would write,
            // and the value is held against the margin that this text allows.
            if (p->name != q->name || p->kind != q->kind || was != now || !SameValue(*p, *q)) {
                Broken("a value changes through save and load",
                       "a value changes through save and load | kind " + std::to_string(p->kind) +
                           " | " + Readable(Shape(was)) + " -> " + Readable(Shape(now)),
                       "  " + where + " " + Readable(Text(p->name)) + ": '" + Readable(was) +
                           "' -> " + Readable(Text(q->name)) + ": '" + Readable(now) +
                           "'; the values " + (SameValue(*p, *q) ? "agree" : "differ"));
            }
        }
        // Pushed from last to first, so that the stack hands them back in file order and the
        // difference reported is the first one in that order.
        for (std::uint32_t i = a->subgroups.count; i-- > 0;) {
            TGruppaParametrov* g = a->subgroups.data[i];
            TGruppaParametrov* h = b->subgroups.data[i];
            if (g == nullptr || h == nullptr || g->name != h->name) {
                // Two null entries are equal and are passed over; one null, or two different
                // names, is a difference.
                if (g != h) {
                    Broken("the saved file loads to another tree",
                           "the saved file loads to another tree",
                           "  below " + where + ": group " +
                               Readable(g != nullptr ? Text(g->name) : "(none)") + " -> " +
                               Readable(h != nullptr ? Text(h->name) : "(none)"));
                }
                continue;
            }
            pending.emplace_back(g, h);
        }
    }
}

}  // namespace

// Has to run before the first RunInput when findings are kept, since WriteBytes aborts if the
// folder does not exist. The empty presenter swallows messages raised while no Messages object is
// collecting them.
void Initialize() {
    GetNumberFormat();
    SetErrorPresenter([](const char*, const char*) {});
    if (!FindingsFolder().empty()) {
        std::error_code ignored;
        fs::create_directories(FindingsFolder(), ignored);
    }
}

// The data has to stay valid until the call returns. The result is 0 whether or not a finding was
// kept.
int RunInput(const std::uint8_t* data, std::size_t size, Body body) {
    Current() = CurrentInput{data, size};
    ResetState();
    try {
        body(data, size);
    } catch (const Finding& finding) {
        // Runs before the current input is cleared below, because Keep copies the input from
        // there. Only a Finding is caught; other exceptions pass through to the caller.
        Keep(finding);
    }
    ResetState();
    Current() = CurrentInput{};
    return 0;
}

// Does not return: it throws or aborts. Callers rely on that and go on to use values and indices
// that the failed check would have made invalid.
void Broken(const std::string& rule, const std::string& signature, const std::string& details) {
    if (!FindingsFolder().empty()) {
        throw Finding{rule, signature, details};
    }
    std::fprintf(stderr, "orvanta fuzz: rule broken: %s\n  signature: %s\n%s\n", rule.c_str(),
                 signature.c_str(), details.c_str());
    std::fflush(stderr);
    // std::abort does not run atexit handlers, so the scratch folder has to be removed here.
    RemoveScratch();
    std::abort();
}

// Half a unit of the last written digit. With a comma as separator, "1,2345e-007" has 4 fraction
// digits and the exponent -7, which gives about 0.5e-11; "42" gives about 0.5. The small factor
// and the term relative to x leave room for rounding in double arithmetic, and 1e-307 keeps the
// margin above zero when the power underflows. An empty text allows no difference at all.
double WrittenTolerance(const std::string& text, double x) {
    if (text.empty()) {
        return 0;
    }
    const std::size_t e = text.find('e');
    // Without an exponent e is npos, and substr then takes the whole text.
    const std::string mantissa = text.substr(0, e);
    const std::size_t point = mantissa.find(GetNumberFormat().decimalSeparator);
    const int written =
        point == std::string::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
    const int exponent = e == std::string::npos ? 0 : std::atoi(text.c_str() + e + 1);
    return 0.5 * std::pow(10.0, exponent - written) * (1 + 1e-9) + std::fabs(x) * 1e-14 + 1e-307;
}

// Reduces a text to its pattern by replacing each run of like characters with one mark:
// "-12,50e031" becomes "-9,9a9". Punctuation stays as it is, because signs, separators and quotes
// often decide how a line is read.
std::string Shape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t j = i + 1;
        if (c >= '0' && c <= '9') {
            while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
                ++j;
            }
            // The classes of the number routines: up to 9 digits, up to the 17 that a double
            // holds, up to the 31 the reader takes, and more.
            const std::size_t n = j - i;
            // The run length survives only as a class: 3 digits give "9", 12 give "99", 20 give
            // "999" and 40 give "9999".
            out += n <= 9 ? "9" : n <= 17 ? "99" : n <= 31 ? "999" : "9999";
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            while (j < text.size() &&
                   ((text[j] >= 'a' && text[j] <= 'z') || (text[j] >= 'A' && text[j] <= 'Z'))) {
                ++j;
            }
            out += 'a';
        } else if (c >= 0x80) {
            while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x80) {
                ++j;
            }
            // In Windows-1251 the Cyrillic letters all lie in this range, so a whole Russian word
            // becomes a single mark.
            out += '~';
        } else if (c == ' ' || c == '\t') {
            while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) {
                ++j;
            }
            out += ' ';
        } else if (c < 0x20 || c == 0x7F) {
            // Control bytes are not merged: each gives its own mark, so their number shows in the
            // signature.
            out += '?';
        } else {
            out += static_cast<char>(c);
        }
        i = j;
    }
    return out;
}

std::string Readable(const std::string& text) {
    std::string out;
    for (const char c : platform::Cp1251ToUtf8(text)) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up belong to UTF-8 sequences and pass unchanged. Control bytes are
        // escaped, a CR as \x0D, so that a value cannot break the line it is reported on.
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

// Takes over as error presenter for as long as it lives and collects text and caption. The
// callback holds this, so the object must not move, and nested objects have to end in reverse
// order of creation for the right presenter to come back.
Messages::Messages()
    : previous(SetErrorPresenter(
          [this](const char* text, const char* caption) { list.emplace_back(text, caption); })) {}

Messages::~Messages() {
    SetErrorPresenter(previous);
}

std::string Messages::Describe() const {
    std::string out;
    for (const auto& [text, caption] : list) {
        out += "    [" + Readable(caption) + "]: " + Readable(text) + "\n";
    }
    return out;
}

// Gives the process one folder and empties it on each call, so whatever an earlier caller left
// there is gone.
const std::string& FreshFolder() {
    Scratch& scratch = ProcessScratch();
    // True on the first call, in a forked child that still holds its parent's path, and after
    // RemoveScratch has cleared the path.
    if (scratch.owner != getpid() || scratch.path.empty()) {
        std::string pattern = ScratchRoot() + "/orvanta_fuzz_XXXXXX";
        // mkdtemp replaces the X characters in place, so from here on pattern holds the real name.
        if (mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "orvanta fuzz: no scratch folder %s\n", pattern.c_str());
            std::abort();
        }
        // A forked child inherits the exit handlers of its parent, so only a process that never
        // had an owner recorded registers one.
        const bool first = scratch.owner == 0;
        scratch.owner = getpid();
        scratch.path = pattern;
        if (first) {
            std::atexit(RemoveScratch);
        }
        return scratch.path;
    }
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch.path, ignored)) {
        fs::remove_all(entry.path(), ignored);
    }
    return scratch.path;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing brings out errors that buffering would hide. A failed write is trouble with the
    // test setup and says nothing about the program, so it aborts and is never kept as a finding.
    if (!out.flush()) {
        std::fprintf(stderr, "orvanta fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
}

// A file that cannot be opened reads as an empty text.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns the bytes of the first save, or no value when the files were refused with a message,
// which is a proper outcome for fuzzed input. All other deviations go to Broken.
std::optional<std::string> CheckRoundTrip(const FileSet& files) {
    const std::string& folder = FreshFolder();
    std::set<std::string> expected{"Values.ini", "Parameters.ini", "StartUp.ini"};
    WriteBytes(folder + "/Values.ini", files.types);
    WriteBytes(folder + "/Parameters.ini", files.settings);
    WriteBytes(folder + "/StartUp.ini", files.startUp);
    if (files.withRenames) {
        WriteBytes(folder + "/Descriptions.ini", files.renames);
        expected.insert("Descriptions.ini");
    }

    ReadingState loaded;
    {
        // Lives only in this block, so that SaveCleanly later starts with its own empty list.
        const Messages messages;
        const bool read =
            LoadFiles(loaded, SettingsOf(folder, "Parameters.ini", files.withRenames));
        if (!read && messages.Empty()) {
            Broken("a load fails without a message", "a load fails without a message", "");
        }
        // A load that succeeds but shows a message counts as refused as well; only silent loads go
        // on to be saved.
        if (!read || !messages.Empty()) {
            if (std::getenv("ORVANTA_FUZZ_VERBOSE") != nullptr) {
                std::fprintf(stderr, "orvanta fuzz: not saved, the files load with messages:\n%s",
                             messages.Describe().c_str());
            }
            return std::nullopt;
        }
    }
    // The next load reports a start value outside its own limits; everything else still holds.
    const bool startValuesReported = HoldsStartValueOutsideLimits(loaded.rootGroup.get());
    SaveCleanly(loaded, folder, "First.ini", expected, "first");
    const std::string first = ReadBytes(folder + "/First.ini");

    ReadingState state;
    {
        const Messages messages;
        const bool read = LoadFiles(state, SettingsOf(folder, "First.ini", files.withRenames));
        // Start values outside their limits excuse messages, but not a load that returns false.
        if (!read || (!messages.Empty() && !startValuesReported)) {
            std::string message;
            std::size_t number = 0;
            for (const auto& [text, caption] : messages.List()) {
                // Keeps the first message and the first line number found, which may come from
                // different messages.
                if (message.empty()) {
                    message = text;
                }
                if (number == 0) {
                    number = LineNamed(text);
                }
            }
            const std::string line = LineOf(first, number);
            Broken("the saved file does not load cleanly",
                   "the saved file does not load cleanly | " +
                       (messages.Empty() ? std::string("no message") : MessageShape(message)) +
                       " | " + (number == 0 ? std::string("no line") : LineKind(line)),
                   "  messages:\n" + messages.Describe() + "  saved line " +
                       std::to_string(number) + ": " + Readable(line));
        }
    }
    // Needs both loads to have succeeded, as checked above, and comes before the second save so
    // that a changed value is reported as such and not as a changed line.
    CompareTrees(loaded.rootGroup.get(), state.rootGroup.get());
    SaveCleanly(state, folder, "Second.ini", expected, "second");
    const std::string second = ReadBytes(folder + "/Second.ini");
    if (second != first) {
        const std::vector<std::string> a = Lines(first);
        const std::vector<std::string> b = Lines(second);
        std::size_t i = 0;
        // Looks for the first line that differs. A text that ends early shows "(end)"; when only
        // the line ends differ, both sides do, since Lines drops them.
        while (i < a.size() && i < b.size() && a[i] == b[i]) {
            ++i;
        }
        const std::string was = i < a.size() ? a[i] : "(end)";
        const std::string now = i < b.size() ? b[i] : "(end)";
        Broken("saving the saved file changes it",
               "saving the saved file changes it | " + LineKind(was) + " -> " + LineKind(now),
               "  line " + std::to_string(i + 1) + " of the first save:  " + Readable(was) +
                   "\n  line " + std::to_string(i + 1) + " of the second save: " + Readable(now));
    }
    return first;
}

}  // namespace fuzz
