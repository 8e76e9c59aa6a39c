// The fixed files beside the one file that a target fuzzes. Every kind and form of declaration
// stands here once; no parameter is declared whose own limits refuse its initial value (0 or the
// empty text), and no list names its entries with numbers, so that the fixture itself loads and
// saves cleanly in either decimal separator and every failure belongs to the fuzzed file.

#include "FuzzSupport.h"
#include "platform/Codepage.h"

namespace fuzz {

// Sections and keys declared here are the ones that the other fixture files refer to, so a rename
// or removal has to be carried through to them. The _cp suffix on the last piece applies to the
// whole joined literal, not just to the last line, so the Cyrillic names in the middle are covered
// too.
const char* FixtureTypes() {
    return "[Main]\r\n"
           "Text = ansistring\r\n"
           "Short = ansistring; length <= 8\r\n"
           "Folder = ansistring openfolderdialog\r\n"
           "Ratio = float; fractionalpartlength <= 2\r\n"
           "Fine = float; fractionalpartlength <= 17\r\n"
           "Whole = float; fractionalpartlength <= 0\r\n"
           "Plain = float\r\n"
           "Bounded = float; fractionalpartlength < 4; -1000 <= value < 1000\r\n"
           "Count = int; -100 <= value <= 100\r\n"
           "Big = int\r\n"
           "On = bool\r\n"
           "Mode = enum; Off; On; Auto\r\n"
           "Coded = enum coded; Off = 0; On = 1; Auto = 5\r\n"
           "Rights = enum masked; Read = 1; Write = 2; Delete = 4\r\n"
           "Access = enum masked coded; Нет = 0; Чтение = 1; Запись = 2\r\n"
           "\r\n"
           "[Main.Deep]\r\n"
           "Path = ansistring savefiledialog\r\n"
           "Level = int; 0 <= value <= 10\r\n"
           "\r\n"
           "[A..B]\r\n"
           "Key = int\r\n"
           "\r\n"
           "[Сеть]\r\n"
           "Адрес = ansistring; length <= 15\r\n"
           "Порт = int; 0 <= value <= 65535\r\n"_cp;
}

// Values have to stay inside the limits declared in FixtureTypes. Some sit close to an edge: Count
// = -100 is exactly its inclusive lower limit, Bounded = -999.5 is just above -1000, and Big =
// 4294967296 is 2^32, more than 32 bits hold.
const char* FixtureSettings() {
    return "[Main]\r\n"
           "Text = Шлюз \"x\"\r\n"
           "Short = abc\r\n"
           "Folder = /var/lib/x/\r\n"
           "Ratio = 2.5\r\n"
           "Fine = 0.1\r\n"
           "Whole = 42\r\n"
           "Plain = 3.14159\r\n"
           "Bounded = -999.5\r\n"
           "Count = -100\r\n"
           "Big = 4294967296\r\n"
           "On = 1\r\n"
           "Mode = Auto\r\n"
           "Coded = On\r\n"
           "Rights = Read | Delete\r\n"
           "Access = Чтение | Запись\r\n"
           "\r\n"
           "[Main.Deep]\r\n"
           "Path = /tmp/out.txt\r\n"
           "Level = 3\r\n"
           "\r\n"
           "[A..B]\r\n"
           "Key = 7\r\n"
           "\r\n"
           "[Сеть]\r\n"
           "Адрес = 10.0.0.1\r\n"
           "Порт = 8080\r\n"_cp;
}

const char* FixtureStartUp() {
    return "[include]\r\n"
           "*\r\n"
           "\r\n"
           "[exclude]\r\n"
           "Main.Deep.Level\r\n"
           "\r\n"
           "[join]\r\n"
           "Всё = Main.*\r\n"_cp;
}

const char* FixtureRenames() {
    return "[Main = Главная]\r\n"
           "Text = Текст\r\n"
           "Count = Счётчик\r\n"
           "\r\n"
           "[Main.Deep = Глубже]\r\n"
           "Path = Путь\r\n"
           "\r\n"
           "[Сеть]\r\n"
           "Адрес = IP-адрес\r\n"_cp;
}

// Made on the first call and kept for the rest of the process. If Broken throws during that first
// call, the static stays uninitialized and the next call tries again.
const std::string& FixtureSaved() {
    static const std::string saved = [] {
        FileSet files{FixtureTypes(), FixtureSettings(), FixtureStartUp(), FixtureRenames(), true};
        const std::optional<std::string> bytes = CheckRoundTrip(files);
        if (!bytes) {
            // Broken throws or aborts, so the dereference below is reached only with a value.
            Broken("the fixture does not load cleanly", "the fixture does not load cleanly", "");
        }
        return *bytes;
    }();
    return saved;
}

// The member pointer picks which of the fixture's files the fuzzed bytes replace; the others keep
// their fixed content. The input must be one that should change nothing: if it loads without
// messages, the save has to equal the fixture's own, byte for byte.
void CheckInFixture(std::string FileSet::*file, const std::uint8_t* data, std::size_t size,
                    const char* rule) {
    FileSet files{FixtureTypes(), FixtureSettings(), FixtureStartUp(), FixtureRenames(), true};
    (files.*file).assign(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> saved = CheckRoundTrip(files);
    // An input refused with a message gives no value and breaks no rule here. The saved bytes are
    // already held in memory, so it does no harm that the first FixtureSaved call empties the
    // scratch folder.
    if (saved && *saved != FixtureSaved()) {
        Broken(rule, rule, "  saved:\n" + Readable(*saved));
    }
}

}  // namespace fuzz
