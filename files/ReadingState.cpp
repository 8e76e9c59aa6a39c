#include "files/ReadingState.h"

#include "foundation/ReportError.h"
#include "foundation/Vvodchisel2.h"
#include "platform/Codepage.h"

ReadingState* CountLine(void* context) {
    auto* state = static_cast<ReadingState*>(context);
    if (state != nullptr) {
        ++state->lineCounter;
    }
    return state;
}

void ReportNoValueAtLine(std::int32_t lineNumber) {
    const TAnsiString message =
        "Не найдено значение параметра в строке "_cp + IntToText(lineNumber);
    ReportError(message.Data(), "Ошибка"_cp);
}

bool OpenWrittenSection(ReadingState* state, const TAnsiString& line) {
    // The group left behind is seldom read again soon: the lookup table of its parameters goes,
    // so that its memory serves the next group's.
    if (state->currentGroup != nullptr) {
        state->currentGroup->parameterIndex.Drop();
    }
    state->currentGroup = FindOrCreateGroup(state->rootGroup.get(), line, state->lineCounter, 0);
    if (state->currentGroup != nullptr && state->currentGroup->name.IsEmpty()) {
        state->currentGroup = nullptr;
    }
    return state->currentGroup != nullptr;
}
