#pragma once
// The common root of the six parameter kinds: a key of the settings file with its name, caption,
// kind and shown flag, able to turn its value into text and to take a checked value from text.

#include <cstdint>

#include "foundation/Arena.h"
#include "foundation/Tansistring.h"

// Kind codes; other modules branch on them instead of asking for the class.
enum : std::uint8_t {
    kKindText = 1,
    kKindFloat = 2,
    kKindInt = 3,
    kKindBool = 4,
    kKindEnum = 5,
    kKindLink = 6,
};

// Value setters check limits only while this is on; it is off while the type description file
// is read, so declared limits do not apply to the initial values.
inline bool limitChecks = true;

// On only while the settings file is written: list parameters then give the file's form of their
// value (a coded list writes its number).
inline bool savingFlag = false;

// What TextInto gives when it leaves the text to ToText.
inline constexpr std::uint32_t kTextNotWritten = UINT32_MAX;

class TParametrIniFayla : public TArenaObject {
  public:
    TAnsiString name;
    TAnsiString caption;
    std::uint8_t kind = 0;
    std::uint8_t shown = 0;

    TParametrIniFayla(const TParametrIniFayla&) = delete;
    TParametrIniFayla& operator=(const TParametrIniFayla&) = delete;
    virtual ~TParametrIniFayla();

    // The value in the form that the settings file holds and the editor shows.
    virtual TAnsiString ToText() const;
    // The bytes of ToText() before its first NUL, written to out[0, room) without a text of their
    // own, and their count; kTextNotWritten where the kind leaves them to ToText (the form is
    // not a quick one, or room is too small). The writer of the settings file asks it of every
    // parameter first.
    virtual std::uint32_t TextInto(char* out, std::uint32_t room) const;
    // Parses and checks text; on failure reports the reason itself and keeps the old value.
    // lineNumber is the settings file's line, or 0 for a value typed into the editor.
    virtual bool FromText(TAnsiString text, std::int32_t lineNumber);
    // The caption when one was set, else the name.
    virtual TAnsiString DisplayCaption() const;
    // Whether the stored value passes the limits that its setter checks, whatever limitChecks
    // says; when not, reports what the setter reports for that value. The initial value of the
    // type description is stored unchecked, so it may break them.
    virtual bool CheckOwnLimits() const;

  protected:
    TParametrIniFayla(TAnsiString parameterName, std::uint8_t kindCode);

    // Reports a text that the kind cannot take: "Неправильное значение '" + text + "'", followed
    // by " в строке " + lineNumber when the text came from a file line (lineNumber not 0).
    static void ReportBadValue(const TAnsiString& text, std::int32_t lineNumber);
    // Reports a number that breaks a bound: "Значение параметра '" + name + "' должно быть " +
    // relation + " " + the bound written with 5 fraction digits.
    void ReportBound(const char* relation, double bound) const;
};
