// The number reader and the number writers.
//
// An input whose first byte is below 0x80 is a text for the reader: its result code, message and
// value must agree with the grammar, and a value it reads must survive the writers. An input whose
// first byte b is 0x80 or above carries binary values in the bytes after it, missing bytes being
// zero, for one check chosen by b % 4:
//   0  a double (8 bytes) and a count of fraction digits (1 byte): the write-back rule of a float
//      parameter;
//   1  a 64-bit integer (8 bytes): the write-back rule of an integer parameter;
//   2  a 32-bit integer (4 bytes): IntToText gives its decimal digits, which read back exactly;
//   3  a double (8 bytes), then the size, integer digits, fraction digits and form (1 byte each)
//      of a call of the low-level writer into a buffer of exactly that size.
//
// The write-back rule, for a double x that a file can hold (0, or 1e-307 <= |x| <= 1e307) and any
// count of fraction digits f, and for every 64-bit integer: the text that a parameter of that kind
// saves reads back without a message, to a value within half a unit of the last digit written (an
// integer exactly), and gives the same text when written again; and a float parameter saves the
// number writer's own text wherever that text already does all of this.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "foundation/Preobrazovaniechisel.h"
#include "foundation/Vvodchisel2.h"
#include "model/TParametrIniFayla.h"
#include "model/TpifFloat.h"
#include "model/TpifInt.h"
#include "platform/Codepage.h"

namespace {

std::string Text(const TAnsiString& text) {
    return text.IsEmpty() ? std::string() : std::string(text.Data(), text.Length());
}

std::string Show(double x) {
    char out[64];
    std::snprintf(out, sizeof out, "%.17g", x);
    return out;
}

const char* MessageOf(std::int32_t code) {
    switch (code) {
        case kNumberNotANumber:
            return "Строка не содержит цифр между разделителями."_cp;
        case kNumberOutOfRange:
            return "Число выходит за допустимый диапазон значений."_cp;
        default:
            return "Порядок числа.\n Должен быть больше или равен -307 и меньше или равен 307."_cp;
    }
}

// The fraction digits class of a signature.
std::string DigitsClass(int f) {
    return f == 0 ? "f=0" : f < 17 ? "f=1..16" : "f>=17";
}

void BrokenFloat(const char* rule, double x, int f, const std::string& text,
                 const std::string& details) {
    fuzz::Broken(rule, std::string(rule) + " | " + DigitsClass(f) + " | " + fuzz::Shape(text),
                 "  value " + Show(x) + ", fraction digits " + std::to_string(f) + ", text '" +
                     fuzz::Readable(text) + "'\n" + details);
}

// The write-back rule of a float parameter with f fraction digits holding x.
void CheckFloat(double x, std::uint8_t f) {
    // The reader takes no exponent below -307, so a smaller magnitude comes from no file and has
    // no text that reads back as it.
    if (!std::isfinite(x) || std::fabs(x) > 1e307 || (x != 0 && std::fabs(x) < 1e-307)) {
        return;
    }
    TpifFloat parameter("x", 0, 1e307, -1e307, f, false, false);
    parameter.SetValue(x);
    const std::string text = Text(parameter.ToText());
    // Where the number writer's own text reads back and is written the same again, the parameter
    // must save exactly that text: files that always came back keep their bytes. With 17 digits
    // or more every digit of the double is asked for, and only x itself comes back.
    const std::string written = Text(FloatToText(x, f));
    TpifFloat check("x", 0, 1e307, -1e307, f, false, false);
    bool writerComesBack = false;
    {
        const fuzz::Messages messages;
        writerComesBack = check.FromText(TAnsiString(written.c_str()), 1) && messages.Empty() &&
                          (f < 17 ? std::fabs(check.value - x) <= fuzz::WrittenTolerance(written, x)
                                  : check.value == x) &&
                          Text(FloatToText(check.value, f)) == written;
    }
    if (writerComesBack && text != written) {
        BrokenFloat("a float parameter leaves a number writer's text that comes back", x, f, text,
                    "  the writer gives '" + fuzz::Readable(written) + "'");
    }
    TpifFloat back("x", 0, 1e307, -1e307, f, false, false);
    {
        const fuzz::Messages messages;
        if (!back.FromText(TAnsiString(text.c_str()), 1) || !messages.Empty()) {
            BrokenFloat("a written number does not read back", x, f, text, messages.Describe());
        }
    }
    if (std::fabs(back.value - x) > fuzz::WrittenTolerance(text, x)) {
        BrokenFloat("a written number reads back to another value", x, f, text,
                    "  read back as " + Show(back.value));
    }
    const std::string again = Text(back.ToText());
    if (again != text) {
        BrokenFloat("a number read back is written otherwise", x, f, text,
                    "  written again as '" + fuzz::Readable(again) + "'");
    }
}

void BrokenInt(const char* rule, std::int64_t n, const std::string& text,
               const std::string& details) {
    fuzz::Broken(
        rule, std::string(rule) + " | " + fuzz::Shape(text),
        "  value " + std::to_string(n) + ", text '" + fuzz::Readable(text) + "'\n" + details);
}

// The write-back rule of an integer parameter with the default bounds holding n.
void CheckInt64(std::int64_t n) {
    TpifInt parameter("n", 0, INT64_MAX, INT64_MIN, false, false);
    parameter.SetValue(n);
    const std::string text = Text(parameter.ToText());
    if (n > -1000000000 && n < 1000000000 && text != std::to_string(n)) {
        BrokenInt("a small integer is not written as its digits", n, text, "");
    }
    TpifInt back("n", 0, INT64_MAX, INT64_MIN, false, false);
    {
        const fuzz::Messages messages;
        if (!back.FromText(TAnsiString(text.c_str()), 1) || !messages.Empty()) {
            BrokenInt("a written integer does not read back", n, text, messages.Describe());
        }
    }
    if (back.value != n) {
        BrokenInt("a written integer reads back to another value", n, text,
                  "  read back as " + std::to_string(back.value));
    }
    const std::string again = Text(back.ToText());
    if (again != text) {
        BrokenInt("an integer read back is written otherwise", n, text,
                  "  written again as '" + fuzz::Readable(again) + "'");
    }
}

void CheckInt32(std::int32_t n) {
    const std::string text = Text(IntToText(n));
    if (text != std::to_string(n)) {
        BrokenInt("IntToText does not give the decimal digits", n, text, "");
    }
    double x = 0;
    const fuzz::Messages messages;
    if (TextToNumber(x, text.c_str(), true) != kNumberOk || x != n) {
        BrokenInt("IntToText's text does not read back exactly", n, text, messages.Describe());
    }
}

// The low-level writer into a buffer of exactly size bytes: it never writes past it, and it
// either fits the text with its length or refuses with an empty buffer.
void CheckBuffer(double x, std::uint32_t size, std::int32_t intDigits, std::int32_t fractionDigits,
                 bool exponential) {
    const std::uint32_t total = FormatNumber(nullptr, 0, x, intDigits, fractionDigits, exponential);
    const std::unique_ptr<char[]> buffer(new char[size == 0 ? 1 : size]);
    const std::uint32_t length = FormatNumber(size == 0 ? nullptr : buffer.get(), size, x,
                                              intDigits, fractionDigits, exponential);
    const std::string call = "  FormatNumber(" + Show(x) + ", size " + std::to_string(size) + ", " +
                             std::to_string(intDigits) + ", " + std::to_string(fractionDigits) +
                             (exponential ? ", exp" : "") + ") gave " + std::to_string(length) +
                             ", null buffer " + std::to_string(total);
    if (size == 0) {
        return;
    }
    if (length > size || length > total || (length == 0 && buffer[0] != '\0') ||
        (length > 0 && length < size && buffer[length] != '\0')) {
        fuzz::Broken("the number writer breaks its buffer contract",
                     "the number writer breaks its buffer contract", call);
    }
    if (length > 0 && StripZeros(buffer.get(), length) > length) {
        fuzz::Broken("removing zeros makes a number longer", "removing zeros makes a number longer",
                     call);
    }
}

void CheckReader(const std::string& text) {
    if (text.empty()) {
        return;
    }
    const auto length = static_cast<std::uint32_t>(text.size());
    constexpr double kUntouched = 271828.0;
    double value = kUntouched;
    std::int32_t code = 0;
    const fuzz::Messages messages;
    code = TextToNumberN(value, text.data(), length, true);
    const std::string call = "  text '" + fuzz::Readable(text) + "' gave " + std::to_string(code) +
                             ", value " + Show(value) + "\n" + messages.Describe();
    const std::string shape = fuzz::Shape(text);
    if (code != kNumberOk && code != kNumberNotANumber && code != kNumberOutOfRange &&
        code != kNumberBadOrder) {
        fuzz::Broken("the reader gives an unknown code", "the reader gives an unknown code", call);
    }
    const bool oneMessage = messages.List().size() == 1 &&
                            messages.List()[0].first == MessageOf(code) &&
                            messages.List()[0].second == std::string("Ошибка"_cp);
    if (code == kNumberOk ? !messages.Empty() : !oneMessage) {
        fuzz::Broken("the reader's message does not match its code",
                     "the reader's message does not match its code | " + shape, call);
    }
    if ((code == kNumberNotANumber) == IsNumberText(text.data(), length)) {
        fuzz::Broken("the reader and the grammar disagree",
                     "the reader and the grammar disagree | " + shape, call);
    }
    double silent = kUntouched;
    const std::int32_t silentCode = TextToNumberN(silent, text.data(), length, false);
    if (silentCode != code || messages.List().size() > 1 ||
        std::memcmp(&silent, &value, sizeof value) != 0) {
        fuzz::Broken("the reader without messages reads otherwise",
                     "the reader without messages reads otherwise | " + shape, call);
    }
    const bool kept = value == kUntouched;
    const bool bounded = value == 0 || std::fabs(value) == 1e307;
    if ((code == kNumberNotANumber || code == kNumberOutOfRange) ? !kept
        : code == kNumberBadOrder                                ? !bounded
                                                                 : !std::isfinite(value)) {
        fuzz::Broken("the reader's value does not match its code",
                     "the reader's value does not match its code | " + shape, call);
    }
    if (code == kNumberOk) {
        for (const std::uint8_t f : {0, 2, 5, 17}) {
            CheckFloat(value, f);
        }
    }
}

void Body(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return;
    }
    if (data[0] < 0x80) {
        CheckReader(std::string(reinterpret_cast<const char*>(data), size));
        return;
    }
    std::uint8_t bytes[12] = {};
    std::memcpy(bytes, data + 1, std::min(size - 1, sizeof bytes));
    double x = 0;
    std::memcpy(&x, bytes, sizeof x);
    switch (data[0] % 4) {
        case 0:
            CheckFloat(x, bytes[8]);
            break;
        case 1: {
            std::int64_t n = 0;
            std::memcpy(&n, bytes, sizeof n);
            CheckInt64(n);
            break;
        }
        case 2: {
            std::int32_t n = 0;
            std::memcpy(&n, bytes, sizeof n);
            CheckInt32(n);
            break;
        }
        default:
            CheckBuffer(x, bytes[8] % 128, static_cast<std::int8_t>(bytes[9]) % 40, bytes[10] % 120,
                        (bytes[11] & 1) != 0);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::RunInput(data, size, Body);
}
