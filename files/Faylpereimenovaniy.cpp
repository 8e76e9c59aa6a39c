/*
 * Applies a renames file to an existing parameter tree, changing only captions. OnRenamesLine
 * takes one line at a time, remembers the current group in the ReadingState and passes section and
 * key lines to ReadRenamesLine, whose null result, given after an error message, becomes false.
 */
#include "files/Faylpereimenovaniy.h"

#include "files/ReadingState.h"
#include "foundation/ReportError.h"
#include "foundation/Vvodchisel2.h"
#include "platform/Codepage.h"

namespace {

void Report(const TAnsiString& message) {
    ReportError(message.Data(), "Ошибка"_cp);
}

}  // namespace

bool OnRenamesLine(TAnsiString line, TTekstoviyFayl* /*reader*/, void* context) {
    ReadingState* state = CountLine(context);
    if (state == nullptr) {
        return false;
    }
    if (line.IsEmpty()) {
        return true;
    }
    // A section path is looked up from the root, not from the section before it.
    if (line.Data()[0] == '[') {
        state->currentGroup = ReadRenamesLine(state->rootGroup.get(), line, state->lineCounter);
        return state->currentGroup != nullptr;
    }
    // Key lines ahead of the first section are skipped without a message.
    if (state->currentGroup == nullptr) {
        return true;
    }
    return ReadRenamesLine(state->currentGroup, line, state->lineCounter) != nullptr;
}

TGruppaParametrov* ReadRenamesLine(TGruppaParametrov* group, const TAnsiString& line,
                                   std::int32_t lineNumber) {
    group->lineNumber = lineNumber;
    const bool groupLine = !line.IsEmpty() && line.Data()[0] == '[';
    const TAnsiString text =
        groupLine ? line.SubString(2, static_cast<std::int32_t>(line.Length()) - 2) : line;
    const auto length = static_cast<std::int32_t>(text.Length());
    const std::int32_t p = text.Pos("=");
    // Positions count from 1 and 0 means no "=", so "=x" and "key=" are refused too; a section may
    // omit the caption.
    if (!groupLine && (p == 0 || p == 1 || p == length)) {
        Report(TAnsiString("Не найдено описание "_cp) + "параметра"_cp + " в строке "_cp +
               IntToText(lineNumber));
        return nullptr;
    }
    TAnsiString name;
    TAnsiString caption;
    if (p != 0) {
        name = text.SubString(1, p - 1).Trim();
        // For "ab=cd" p is 3 and length 5: the name is "ab", the caption the 2 characters from
        // position 4.
        caption = text.SubString(p + 1, length - p).Trim();
    } else {
        name = text.Trim();
        caption = name;
    }
    if (groupLine) {
        // The search works on a copy, so the message can still show the full name; anything left
        // in path afterwards counts as not found.
        TAnsiString path = name;
        TGruppaParametrov* found = FindGroupByPath(group, path);
        if (found != nullptr && path.IsEmpty()) {
            found->caption = caption;
            return found;
        }
        Report(TAnsiString("Не найдена группа параметров '"_cp) + name + "' в строке "_cp +
               IntToText(lineNumber));
        return nullptr;
    }
    TParametrIniFayla* parameter = FindParameter(group, name);
    if (parameter == nullptr) {
        Report(TAnsiString("В файле переименований параметров найден неизвестный параметр '"_cp) +
               name + "'. Номер строки "_cp + IntToText(lineNumber));
        return nullptr;
    }
    parameter->caption = caption;
    group->lineNumber = 0;
    return group;
}
