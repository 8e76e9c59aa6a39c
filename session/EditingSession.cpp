#include "session/EditingSession.h"

#include "files/Faylnastroek.h"
#include "launch/Zagruzka.h"
#include "model/TGruppaParametrov.h"
#include "model/TpifAnsiString.h"
#include "model/TpifBool.h"
#include "model/TpifLink.h"

namespace {

TParametrIniFayla* Followed(TParametrIniFayla* parameter) {
    while (parameter != nullptr && parameter->kind == kKindLink) {
        parameter = static_cast<TpifLink*>(parameter)->target;
    }
    return parameter;
}

// Limit checks off for a scope: a saved text was written by its parameter and reads back to the
// same value, whatever limits a later load of the declarations would apply.
class NoLimitChecks {
  public:
    NoLimitChecks() : previous(limitChecks) { limitChecks = false; }
    ~NoLimitChecks() { limitChecks = previous; }
    NoLimitChecks(const NoLimitChecks&) = delete;
    NoLimitChecks& operator=(const NoLimitChecks&) = delete;

  private:
    bool previous;
};

}  // namespace

bool EditingSession::Load(const Loader& load) {
    savedTexts.clear();
    search.Clear();
    const bool loaded = load ? load(state) : LoadFiles(state, settings);
    if (!loaded) {
        state.currentGroup = nullptr;
        return false;
    }
    state.currentGroup = state.rootGroup.get();
    if (settings.sortByNames) {
        SortSubgroupsByName(state.rootGroup.get());
    }
    return true;
}

void EditingSession::Close() {
    search.Clear();
    savedTexts.clear();
    state.currentGroup = nullptr;
    state.rootGroup.reset();
}

void EditingSession::NoteChange(TParametrIniFayla* parameter, const TAnsiString& before) {
    if (parameter->ToText() == before) {
        return;
    }
    // The first change since the save keeps the saved value; later ones leave it.
    savedTexts.emplace(parameter, before);
    search.ValueChanged(parameter);
    if (valueListener) {
        valueListener(parameter);
    }
}

bool EditingSession::Collect(TParametrIniFayla* parameter, const TAnsiString& text) {
    if (parameter == nullptr) {
        return true;
    }
    const TAnsiString before = parameter->ToText();
    const bool taken = parameter->FromText(text, 0);
    NoteChange(parameter, before);
    return taken;
}

void EditingSession::CollectFlag(TParametrIniFayla* parameter, bool on) {
    if (parameter == nullptr || parameter->kind != kKindBool) {
        return;
    }
    const TAnsiString before = parameter->ToText();
    static_cast<TpifBool*>(parameter)->value = on ? 1 : 0;
    NoteChange(parameter, before);
}

void EditingSession::Browse(TParametrIniFayla* parameter) {
    if (parameter == nullptr || parameter->kind != kKindText) {
        return;
    }
    const TAnsiString before = parameter->ToText();
    static_cast<TpifAnsiString*>(parameter)->Browse();
    NoteChange(parameter, before);
}

TAnsiString EditingSession::SavedText(const TParametrIniFayla* parameter) const {
    const auto it = savedTexts.find(parameter);
    return it != savedTexts.end() ? it->second : parameter->ToText();
}

bool EditingSession::Changed(const TParametrIniFayla* parameter) const {
    const auto it = savedTexts.find(parameter);
    return it != savedTexts.end() && parameter->ToText() != it->second;
}

bool EditingSession::GroupChanged(const TGruppaParametrov* view) const {
    if (savedTexts.empty()) {
        return false;
    }
    bool changed = false;
    ForEachPageRow(view, [&](TGruppaParametrov*, std::uint32_t, TParametrIniFayla* parameter) {
        changed = changed || Changed(parameter);
    });
    return changed;
}

void EditingSession::Revert(TParametrIniFayla* parameter) {
    const auto it = parameter != nullptr ? savedTexts.find(parameter) : savedTexts.end();
    if (it == savedTexts.end()) {
        return;
    }
    const TAnsiString saved = it->second;
    savedTexts.erase(it);
    if (parameter->ToText() == saved) {
        return;
    }
    {
        const NoLimitChecks unchecked;
        parameter->FromText(saved, 0);
    }
    search.ValueChanged(parameter);
    if (valueListener) {
        valueListener(parameter);
    }
}

void EditingSession::RevertGroup(const TGruppaParametrov* view) {
    if (savedTexts.empty()) {
        return;
    }
    ForEachPageRow(view, [this](TGruppaParametrov*, std::uint32_t, TParametrIniFayla* parameter) {
        Revert(parameter);
    });
}

bool EditingSession::Save() {
    if (!SaveSettingsFile(state.rootGroup.get(), settings.settingsFile)) {
        return false;
    }
    savedTexts.clear();
    return true;
}

void EditingSession::ShownValueChanged(TParametrIniFayla* parameter) {
    search.ValueChanged(parameter);
}

void EditingSession::BuildSearch(const TPoiskParametrov::ValueSource& source) {
    if (!search.Built()) {
        search.Build(state.rootGroup.get(), source);
    }
}

void EditingSession::ForEachPageRow(
    const TGruppaParametrov* view,
    const std::function<void(TGruppaParametrov* page, std::uint32_t position,
                             TParametrIniFayla* parameter)>& fn) {
    if (view == nullptr) {
        return;
    }
    for (std::uint32_t s = 0; s < view->subgroups.Count(); ++s) {
        TGruppaParametrov* page = view->subgroups.data[s];
        if (page == nullptr || page->shown == 0) {
            continue;
        }
        for (std::uint32_t p = 0; p < page->parameters.Count(); ++p) {
            TParametrIniFayla* parameter = Followed(page->parameters.data[p]);
            if (parameter != nullptr && parameter->shown != 0) {
                fn(page, p, parameter);
            }
        }
    }
}
