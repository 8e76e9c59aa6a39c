#pragma once
// Text parameter: free text with optional length limits and an optional browse dialog for names
// of files and folders.

#include <functional>

#include "model/TParametrIniFayla.h"

// Browse kinds of a text parameter.
enum : std::uint8_t {
    kBrowseNone = 0,
    kBrowseOpenFolder = 1,
    kBrowseOpenFile = 2,
    kBrowseSaveFolder = 3,
    kBrowseSaveFile = 4,
};

// The dialog behind Browse, installed by the GUI at start-up so that the model stays free of the
// toolkit: it shows the folder chooser or a file dialog for the browse kind (1 to 4), starting
// from the text in name, and puts the chosen name into name when the user confirms one. Name
// stays as it was after a cancel, or when no dialog could be shown.
using BrowseHandler = std::function<void(std::uint8_t browseKind, TAnsiString& name)>;

// Installs the handler (an empty one: no dialog is ever shown) and returns the previous one.
BrowseHandler SetBrowseHandler(BrowseHandler handler);

class TpifAnsiString : public TParametrIniFayla {
  public:
    // In this order the fields fill the base's tail: 48 bytes a parameter instead of 56.
    std::uint8_t browseKind = kBrowseNone;
    std::uint32_t maxLength = 0;  // 0: no maximum
    TAnsiString value;
    std::uint32_t minLength = 0;  // 0: no minimum

    TpifAnsiString(TAnsiString parameterName, TAnsiString initial, std::uint32_t maximum,
                   std::uint32_t minimum, std::uint8_t browse);
    ~TpifAnsiString() override;

    bool SetValue(TAnsiString text);
    void SetBrowseKind(std::uint8_t browse) { browseKind = browse; }

    // Runs the dialog of browseKind on the stored value and hands its answer, or the unchanged
    // value after a cancel, to SetValue: a name that breaks the length limits is reported and
    // not taken. Kind 0 (or an unknown kind) does nothing.
    void Browse();

    TAnsiString ToText() const override;
    bool FromText(TAnsiString text, std::int32_t lineNumber) override;
    bool CheckOwnLimits() const override;

  private:
    // Whether a text of length bytes keeps to the length limits; when not, reports the limit
    // that it breaks.
    bool WithinLengths(std::uint32_t length) const;
};
