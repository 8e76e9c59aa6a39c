#pragma once
// Text parameter: free text with optional length limits and an optional browse dialog for names
// of files and folders.

#include "model/TParametrIniFayla.h"

// Browse kinds of a text parameter.
enum : std::uint8_t {
    kBrowseNone = 0,
    kBrowseOpenFolder = 1,
    kBrowseOpenFile = 2,
    kBrowseSaveFolder = 3,
    kBrowseSaveFile = 4,
};

class TpifAnsiString : public TParametrIniFayla {
  public:
    TAnsiString value;
    std::uint32_t maxLength = 0;  // 0: no maximum
    std::uint32_t minLength = 0;  // 0: no minimum
    std::uint8_t browseKind = kBrowseNone;

    TpifAnsiString(TAnsiString parameterName, TAnsiString initial, std::uint32_t maximum,
                   std::uint32_t minimum, std::uint8_t browse);
    ~TpifAnsiString() override;

    bool SetValue(TAnsiString text);
    void SetBrowseKind(std::uint8_t browse) { browseKind = browse; }

    TAnsiString ToText() const override;
    bool FromText(TAnsiString text, std::int32_t lineNumber) override;
};
