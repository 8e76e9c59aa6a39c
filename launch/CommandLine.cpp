#include "launch/CommandLine.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/Preobrazovaniechisel.h"
#include "foundation/ReportError.h"
#include "platform/Codepage.h"
#include "platform/Files.h"

namespace {

// The bytes [from, to) of text as a new text.
TAnsiString Slice(const char* text, std::size_t from, std::size_t to) {
    // An empty or reversed range keeps this empty text, so "-si:" with nothing after it yields an
    // empty value.
    TAnsiString result;
    if (to > from) {
        result.SetLength(static_cast<std::int32_t>(to - from));
        char* bytes = result.CStr();
        if (bytes != nullptr) {
            std::memcpy(bytes, text + from, to - from);
        }
    }
    return result;
}

// The double truncated toward zero to 64 bits. A value that 64 bits cannot hold (or not a number)
// gives the processor's "integer indefinite", the lowest 64-bit value, as the truncating
// conversion of x86 does, instead of undefined behaviour.
std::int64_t TruncateTo64(double x) {
    constexpr double kTwoTo63 = 9223372036854775808.0;
    // Both tests are negated so that a NaN, for which every comparison is false, is caught here
    // too. The upper bound is exclusive because 2^63 itself does not fit, while -2^63 does.
    if (!(x >= -kTwoTo63) || !(x < kTwoTo63)) {
        return INT64_MIN;
    }
    return static_cast<std::int64_t>(x);
}

void ReadHostWindow(LaunchSettings& settings, const TAnsiString& value) {
    double number = 0;
    if (TextToNumber(number, value.Data(), true, nullptr) != 0) {
        return;  // the reader has reported why
    }
    // For example, -1 becomes 0xFFFFFFFF and 4294967297 becomes 1. A number beyond 64 bits arrives
    // as INT64_MIN, whose low 32 bits are zero, so it means no host window.
    settings.hostWindow =
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(TruncateTo64(number)) & 0xFFFFFFFFu);
}

enum class Option { HostWindow, StartUp, Settings, Types, Renames, ErrorLog, Sort };

// The length must equal that of the text: it limits the comparison and is also where the value
// starts. No prefix here begins another; if one ever does, the longer must stand first in the
// table.
struct Prefix {
    const char* text;
    std::size_t length;
    Option option;
};

// Compared in this order; the first prefix that the argument begins with decides.
constexpr Prefix kPrefixes[] = {
    {"-h:", 3, Option::HostWindow}, {"-si:", 4, Option::StartUp}, {"-pi:", 4, Option::Settings},
    {"-vi:", 4, Option::Types},     {"-di:", 4, Option::Renames}, {"-eo:", 4, Option::ErrorLog},
    {"-sg", 3, Option::Sort},
};

}  // namespace

LaunchSettings& Launch() {
    static LaunchSettings settings;
    return settings;
}

TAnsiString Unquote(const TAnsiString& text) {
    const std::uint32_t length = text.Length();
    // The minimum of 2 keeps a lone quote from counting as both the opening and the closing one.
    if (length >= 2 && text.Data()[0] == '"' && text.Data()[length - 1] == '"') {
        // Positions count from 1: for a quoted ab, 4 bytes long, this takes 2 bytes from position
        // 2.
        return text.SubString(2, static_cast<std::int32_t>(length) - 2);
    }
    return text;
}

TAnsiString ExtractArgument(const TAnsiString& commandLine, std::int32_t k, std::int32_t* count) {
    const char* text = commandLine.Data() ? commandLine.Data() : "";
    const std::size_t end = commandLine.Length();
    std::int32_t number = 0;
    std::size_t i = 0;
    while (true) {
        while (i < end && text[i] == ' ') {
            ++i;
        }
        if (i >= end) {
            break;
        }
        const std::size_t start = i;
        // The opening quote is stepped over here, since the loop below would take it for a closing
        // one; start still points at it, so the quote stays in the slice.
        bool quoted = text[i] == '"';
        if (quoted) {
            ++i;
        }
        while (i < end) {
            // A closing quote ends only the grouping, not the argument, which runs on to the next
            // space outside quotes. So -si:"my file.ini" stays one argument; Unquote leaves it
            // alone because it begins with a dash, and ApplyOption later strips the quotes from
            // the value.
            if (quoted) {
                quoted = text[i] != '"';
            } else if (text[i] == ' ') {
                break;
            } else if (text[i] == '"') {
                quoted = true;
            }
            ++i;
        }
        // Spaces were skipped before the start, so an argument holds at least one byte.
        if (count == nullptr && number == k) {
            return Unquote(Slice(text, start, i));
        }
        // Reached for every argument when counting, as k is then ignored. A k that is negative or
        // too large matches no number, and the scan ends with the empty text.
        ++number;
    }
    if (count != nullptr) {
        *count = number;
    }
    return TAnsiString();
}

std::vector<TAnsiString> SplitCommandLine(const TAnsiString& commandLine) {
    std::int32_t count = 0;
    // The first pass only counts; each later call scans the text again from its start.
    ExtractArgument(commandLine, 0, &count);
    std::vector<TAnsiString> args;
    args.reserve(static_cast<std::size_t>(count));
    for (std::int32_t k = 0; k < count; ++k) {
        args.push_back(ExtractArgument(commandLine, k));
    }
    return args;
}

std::vector<TAnsiString> ArgumentsFromArgv(int argc, const char* const* argv) {
    std::vector<TAnsiString> args;
    for (int i = 0; i < argc; ++i) {
        const std::string bytes = platform::Utf8ToCp1251(argv[i] ? argv[i] : "");
        // Nothing is unquoted at this point, and index 0 stays the program path, which
        // ParseArguments relies on when it starts at 1.
        args.emplace_back(bytes.c_str());
    }
    return args;
}

void ApplyOption(LaunchSettings& settings, const TAnsiString& argument) {
    const char* text = argument.Data() ? argument.Data() : "";
    const std::uint32_t length = argument.Length();
    for (const Prefix& prefix : kPrefixes) {
        // The comparison stops at the end of a shorter argument, so "-s" matches nothing. After a
        // match the argument holds at least the prefix, and the slice below starts within it.
        if (std::strncmp(text, prefix.text, prefix.length) != 0) {
            continue;
        }
        const TAnsiString value = Slice(text, prefix.length, length);
        switch (prefix.option) {
            case Option::HostWindow:
                ReadHostWindow(settings, value);
                break;
            case Option::StartUp:
                // An empty value replaces the default name as well.
                settings.startUpFile = Unquote(value);
                break;
            case Option::Settings:
                settings.settingsFile = Unquote(value);
                break;
            case Option::Types:
                settings.typesFile = Unquote(value);
                break;
            case Option::Renames:
                settings.renamesFile = Unquote(value);
                break;
            case Option::ErrorLog:
                settings.errorLogFile = Unquote(value);
                break;
            case Option::Sort:
                settings.sortByNames = true;
                break;
        }
        return;
    }
}

void ParseArguments(LaunchSettings& settings, const std::vector<TAnsiString>& args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        ApplyOption(settings, args[i]);
    }
}

bool CheckMandatoryFiles(const LaunchSettings& settings) {
    for (const TAnsiString* name :
         {&settings.startUpFile, &settings.settingsFile, &settings.typesFile}) {
        // This is only an early test; the loading step opens the files again and reports its own
        // failures.
        if (!platform::CanOpenForReading(name->Data())) {
            const TAnsiString message =
                TAnsiString("Файл "_cp) + *name + TAnsiString(" не существует"_cp);
            ReportError(message.Data(), "Ошибка"_cp);
            return false;
        }
    }
    return true;
}

std::vector<TAnsiString> InputFiles(const LaunchSettings& settings) {
    std::vector<TAnsiString> files = {settings.startUpFile, settings.settingsFile,
                                      settings.typesFile};
    if (!settings.renamesFile.IsEmpty()) {
        files.push_back(settings.renamesFile);
    }
    return files;
}

TAnsiString UsageText() {
    static const char* const kLines[] = {
        "Orvanta v1.0",
        "-----------------------",
        "Синтаксис команды:"_cp,
        // One line of the usage, split to fit.
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
        "   Orvanta [-h:WindowHandle] -si:StartUp.ini -pi:Parameters.ini "
        "-vi:Values.ini "
        "[-di:Descriptions.ini] [-eo:Errors.log]",
        "Параметры:"_cp,
        "   -h    - задаёт указатель окна для размещения редактора на экране"_cp,
        "   -si   - задаёт имя файла с параметрами запуска"_cp,
        "   -pi   - задаёт имя основного файла с редактируемыми настройками"_cp,
        "   -vi   - задаёт имя файла с описанием типов параметров"_cp,
        "   -di   - задаёт имя файла с переименованиями параметров"_cp,
        "   -eo   - задаёт файл для вывода ошибок"_cp,
        "   -sg   - включить сортировку по именам"_cp,
    };
    std::string text;
    for (const char* line : kLines) {
        if (!text.empty()) {
            text += "\r\n";
        }
        text += line;
    }
    return TAnsiString(text.c_str());
}

bool PrepareLaunch(LaunchSettings& settings, const std::vector<TAnsiString>& args) {
    if (args.size() <= 1) {
        ReportError(UsageText().Data(), "Ошибка: Недостаточно параметров"_cp);
        return false;
    }
    ParseArguments(settings, args);
    if (!CheckMandatoryFiles(settings)) {
        return false;
    }
    if (!settings.errorLogFile.IsEmpty()) {
        // A log that cannot be created is not reported: messages then stay with the presenter.
        (void)OpenErrorLog(settings.errorLogFile.Data(), InputFiles(settings));
    }
    return true;
}

bool PrepareLaunch(const std::vector<TAnsiString>& args) {
    return PrepareLaunch(Launch(), args);
}
