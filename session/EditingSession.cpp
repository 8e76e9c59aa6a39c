#include "session/EditingSession.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "files/Faylnastroek.h"
#include "files/SettingsLock.h"
#include "foundation/ReportError.h"
#include "foundation/ScopedValue.h"
#include "launch/Zagruzka.h"
#include "model/GroupWalk.h"
#include "model/TGruppaParametrov.h"
#include "model/TpifAnsiString.h"
#include "model/TpifBool.h"
#include "model/TpifEnum.h"
#include "model/TpifFloat.h"
#include "model/TpifInt.h"
#include "model/TpifLink.h"
#include "platform/Files.h"

namespace {

std::string_view NameOf(const TAnsiString& name) {
    return name.IsEmpty() ? std::string_view() : std::string_view(name.Data());
}

// The bytes of a file now, as a digest; false when the name holds no file that can be read.
bool DigestOfFile(const TAnsiString& fileName, ContentDigest& digest) {
    const platform::FileResult file = platform::OpenForReading(fileName.Data());
    if (!file) {
        return false;
    }
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    const std::unique_ptr<char[]> chunk(new char[kChunk]);
    bool ok = true;
    for (;;) {
        const platform::Result<std::size_t> got =
            platform::ReadBytes(file.Value(), chunk.get(), kChunk);
        if (!got) {
            ok = false;
            break;
        }
        if (got.Value() == 0) {
            break;
        }
        digest.Add(chunk.get(), got.Value());
    }
    // A file only read has nothing to lose on closing.
    (void)platform::CloseFile(file.Value());
    return ok;
}

// Whatever a load reports while this is alive goes nowhere, and is counted: the file of another
// program is read without a message box.
class SilentReports {
  public:
    int Reports() const { return reports; }

    SilentReports()
        : previousPresenter(SetErrorPresenter([](const char*, const char*) {})),
          previousEcho(SetErrorEcho([this](const char*, const char*) { ++reports; })) {}
    ~SilentReports() {
        SetErrorEcho(std::move(previousEcho));
        SetErrorPresenter(std::move(previousPresenter));
    }
    SilentReports(const SilentReports&) = delete;
    SilentReports& operator=(const SilentReports&) = delete;

  private:
    int reports = 0;
    ErrorPresenter previousPresenter;
    ErrorEcho previousEcho;
};

// What a save does with one parameter of the tree, found beside its counterpart on disk.
struct MergeStep {
    TParametrIniFayla* parameter;
    TGruppaParametrov* group;
    TAnsiString theirs;
    bool conflict;
};

// Pairs every parameter of ours with the parameter of the same section and key in theirs, and
// lists what the file changed: rows where theirs differs from the saved value. A row that this
// run changed too, to another value than theirs, is a conflict. Groups and keys on one side only
// are left alone: the declarations are the same on both sides, so only groups that neither side
// declared can differ, and they hold no parameters.
std::vector<MergeStep> PlanMerge(TGruppaParametrov* ours, TGruppaParametrov* theirs,
                                 const EditingSession& session) {
    std::vector<MergeStep> steps;
    // The counterparts of the groups that the walk is in, the last one that of the group entered.
    std::vector<TGruppaParametrov*> counterparts;
    const auto enter = [&](TGruppaParametrov* mine) {
        if (mine->madeByJoin) {
            return GroupVisit::Skip;
        }
        TGruppaParametrov* other = theirs;
        if (!counterparts.empty()) {
            TGruppaParametrov* parent = counterparts.back();
            const std::int32_t slot = parent->subgroupIndex.Find(
                parent->subgroups.data, parent->subgroups.Count(), NameOf(mine->name));
            if (slot < 0) {
                return GroupVisit::Skip;
            }
            other = parent->subgroups.data[slot];
        }
        counterparts.push_back(other);
        for (std::uint32_t i = 0; i < mine->parameters.Count(); ++i) {
            TParametrIniFayla* parameter = mine->parameters.data[i];
            if (parameter == nullptr || parameter->kind == kKindLink) {
                continue;
            }
            const TParametrIniFayla* counterpart =
                FindParameterNamed(other, NameOf(parameter->name));
            if (counterpart == nullptr || counterpart->kind != parameter->kind) {
                continue;
            }
            const TAnsiString onDisk = counterpart->ToText();
            const TAnsiString saved = session.SavedText(parameter);
            if (onDisk == saved) {
                continue;
            }
            const TAnsiString now = parameter->ToText();
            steps.push_back({parameter, mine, onDisk, now != saved && now != onDisk});
        }
        return GroupVisit::Descend;
    };
    WalkGroups(ours, enter, [&counterparts](TGruppaParametrov*) { counterparts.pop_back(); });
    return steps;
}

// The first value that a save would write and its own limits refuse, reported as its setter
// reports it; null when every one passes. A key missing from the settings file keeps the initial
// value of the type description, which no limit checked: written, it would stop the next load.
TParametrIniFayla* FirstValueOutOfLimits(TGruppaParametrov* root) {
    TParametrIniFayla* refused = nullptr;
    WalkGroups(root, [&refused](TGruppaParametrov* group) {
        // A join's group holds links, which the writer skips as it skips the group.
        if (group->madeByJoin) {
            return GroupVisit::Skip;
        }
        for (std::uint32_t i = 0; i < group->parameters.count; ++i) {
            TParametrIniFayla* parameter = group->parameters.data[i];
            if (parameter != nullptr && parameter->kind != kKindLink &&
                !parameter->CheckOwnLimits()) {
                refused = parameter;
                return GroupVisit::Stop;
            }
        }
        return GroupVisit::Descend;
    });
    return refused;
}

// The stored value of a parameter as its own bits: put back, it is exactly what it was, where a
// round trip through its text could leave a float a last bit apart.
class KeptValue {
  public:
    explicit KeptValue(TParametrIniFayla* parameter) : parameter(parameter) {
        switch (parameter->kind) {
            case kKindText:
                value = static_cast<TpifAnsiString*>(parameter)->value;
                break;
            case kKindFloat:
                value = static_cast<TpifFloat*>(parameter)->value;
                break;
            case kKindInt:
                value = static_cast<TpifInt*>(parameter)->value;
                break;
            case kKindBool:
                value = static_cast<TpifBool*>(parameter)->value;
                break;
            case kKindEnum:
                value = static_cast<TpifEnum*>(parameter)->value;
                break;
            default:
                break;
        }
    }
    KeptValue(const KeptValue&) = delete;
    KeptValue& operator=(const KeptValue&) = delete;
    ~KeptValue() {
        if (const auto* text = std::get_if<TAnsiString>(&value)) {
            static_cast<TpifAnsiString*>(parameter)->value = *text;
        } else if (const auto* real = std::get_if<double>(&value)) {
            static_cast<TpifFloat*>(parameter)->value = *real;
        } else if (const auto* whole = std::get_if<std::int64_t>(&value)) {
            static_cast<TpifInt*>(parameter)->value = *whole;
        } else if (const auto* flag = std::get_if<BoolValue>(&value)) {
            static_cast<TpifBool*>(parameter)->value = *flag;
        } else if (const auto* items = std::get_if<std::uint32_t>(&value)) {
            static_cast<TpifEnum*>(parameter)->value = *items;
        }
    }

  private:
    using BoolValue = decltype(TpifBool::value);
    TParametrIniFayla* parameter;
    std::variant<std::monostate, TAnsiString, double, std::int64_t, BoolValue, std::uint32_t> value;
};

}  // namespace

EditingSession::~EditingSession() {
    FinishSearchBuild();
}

void EditingSession::ForgetTheFile() {
    FinishSearchBuild();
    search.Clear();
    savedTexts.clear();
    diskBytes.reset();
    diskIdentity.reset();
    loadedTarget.clear();
    conflicts.clear();
}

bool EditingSession::Load(const Loader& load) {
    ForgetTheFile();
    if (load) {
        return TakeLoaded(load(state));
    }
    // The tree of an earlier load goes before the files are read again, as it always did.
    state = ReadingState();
    LoadAhead::Result read;
    LoadAhead::Read(settings, read);
    return TakeRead(std::move(read));
}

bool EditingSession::Load(LoadAhead& ahead) {
    // The reading thread has the core's process-wide records to itself until it ends, so it is
    // waited for even when its tree is not the one asked for.
    LoadAhead::Result read = ahead.Finish();
    if (!read.done || !ahead.For(settings)) {
        return Load();
    }
    ForgetTheFile();
    ReportAll(read.reports);
    return TakeRead(std::move(read));
}

bool EditingSession::TakeRead(LoadAhead::Result&& read) {
    state = std::move(read.state);
    if (read.loaded) {
        diskBytes = read.bytes;
        diskIdentity = read.identity;
        loadedTarget = std::move(read.target);
    }
    return TakeLoaded(read.loaded);
}

bool EditingSession::TakeLoaded(bool loaded) {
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
    ForgetTheFile();
    state.currentGroup = nullptr;
    state.rootGroup.reset();
}

void EditingSession::Tell(TParametrIniFayla* parameter, ValueChange why) {
    NoteForSearch(parameter);
    if (valueListener) {
        valueListener(parameter, why);
    }
}

void EditingSession::NoteChange(TParametrIniFayla* parameter, const TAnsiString& before,
                                ValueChange why) {
    if (parameter->ToText() == before) {
        return;
    }
    // The first change since the save keeps the saved value; later ones leave it.
    savedTexts.emplace(parameter, before);
    Tell(parameter, why);
}

bool EditingSession::Collect(TParametrIniFayla* parameter, const TAnsiString& text) {
    if (parameter == nullptr) {
        return true;
    }
    FinishSearchBuild();
    const TAnsiString before = parameter->ToText();
    const bool taken = parameter->FromText(text, 0);
    NoteChange(parameter, before, ValueChange::Collected);
    return taken;
}

std::optional<TAnsiString> EditingSession::Refusal(TParametrIniFayla* parameter,
                                                   const TAnsiString& text) {
    if (parameter == nullptr) {
        return std::nullopt;
    }
    FinishSearchBuild();
    TAnsiString said;
    bool taken = false;
    {
        const KeptValue kept(parameter);
        const ErrorCapture previous = SetErrorCapture([&said](const char* message, const char*) {
            said = said.IsEmpty() ? TAnsiString(message) : said + "\n" + message;
        });
        taken = parameter->FromText(text, 0);
        SetErrorCapture(previous);
    }
    if (taken) {
        return std::nullopt;
    }
    return said;
}

void EditingSession::CollectFlag(TParametrIniFayla* parameter, bool on) {
    if (parameter == nullptr || parameter->kind != kKindBool) {
        return;
    }
    FinishSearchBuild();
    const TAnsiString before = parameter->ToText();
    static_cast<TpifBool*>(parameter)->value = on ? 1 : 0;
    NoteChange(parameter, before, ValueChange::Collected);
}

void EditingSession::Browse(TParametrIniFayla* parameter) {
    if (parameter == nullptr || parameter->kind != kKindText) {
        return;
    }
    FinishSearchBuild();
    const TAnsiString before = parameter->ToText();
    static_cast<TpifAnsiString*>(parameter)->Browse();
    NoteChange(parameter, before, ValueChange::Collected);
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
    FinishSearchBuild();
    {
        // A saved text was written by its parameter and reads back to the same value, whatever
        // limits a later load of the declarations would apply.
        const ScopedValue<bool> unchecked(limitChecks, false);
        parameter->FromText(saved, 0);
    }
    Tell(parameter, ValueChange::Reverted);
}

void EditingSession::RevertGroup(const TGruppaParametrov* view) {
    if (savedTexts.empty()) {
        return;
    }
    ForEachPageRow(view, [this](TGruppaParametrov*, std::uint32_t, TParametrIniFayla* parameter) {
        Revert(parameter);
    });
}

void EditingSession::RevertAll() {
    std::vector<TParametrIniFayla*> changed;
    changed.reserve(savedTexts.size());
    // The keys are copied first: Revert erases its parameter from the map.
    for (const auto& [parameter, saved] : savedTexts) {
        changed.push_back(const_cast<TParametrIniFayla*>(parameter));
    }
    for (TParametrIniFayla* parameter : changed) {
        if (parameter != nullptr) {
            Revert(parameter);
        }
    }
}

EditingSession::SaveOutcome EditingSession::Save() {
    return Save(SaveChoices());
}

EditingSession::SaveOutcome EditingSession::Save(const SaveChoices& choices) {
    // The save sets the list kinds' saving form and may take values from the file.
    FinishSearchBuild();
    conflicts.clear();
    refusedBySave = nullptr;
    if (state.rootGroup == nullptr) {
        return SaveOutcome::Failed;
    }
    // Held until the new file has its name: no other save of the file runs in between, and no
    // load reads it while it is written in place.
    const SettingsLock lock =
        SettingsLock::Take(settings.settingsFile, platform::LockKind::Exclusive);
    if (diskBytes.has_value()) {
        const SaveOutcome merged = MergeChangesOnDisk(choices);
        if (merged != SaveOutcome::Saved) {
            return merged;
        }
    }
    refusedBySave = FirstValueOutOfLimits(state.rootGroup.get());
    if (refusedBySave != nullptr) {
        return SaveOutcome::Failed;
    }
    ContentDigest written;
    FileIdentity saved;
    if (!SaveSettingsFile(state.rootGroup.get(), settings.settingsFile, &written,
                          ExpectedFile(lock), &saved)) {
        return SaveOutcome::Failed;
    }
    diskBytes = written;
    diskIdentity = saved;
    if (loadedTarget.empty()) {
        loadedTarget = TargetOf(settings.settingsFile);
    }
    savedTexts.clear();
    return SaveOutcome::Saved;
}

std::optional<FileIdentity> EditingSession::ExpectedFile(const SettingsLock& lock) const {
    if (!diskIdentity.has_value() || loadedTarget.empty()) {
        return std::nullopt;
    }
    if (TargetOf(settings.settingsFile) != loadedTarget) {
        return diskIdentity;
    }
    // Gone since: written anew. Replaced under the same path: merged above, and now the file
    // the save replaces.
    return lock.Identity();
}

EditingSession::SaveOutcome EditingSession::MergeChangesOnDisk(const SaveChoices& choices) {
    ContentDigest now;
    // A file that is gone is written anew; one that cannot be read is left to the save, which
    // reports it.
    if (!DigestOfFile(settings.settingsFile, now) || now == *diskBytes) {
        return SaveOutcome::Saved;
    }
    ReadingState theirs;
    ContentDigest read;
    bool loaded = false;
    {
        const SilentReports silent;
        loaded = LoadDeclarationsAndSettings(theirs, settings, &read) && silent.Reports() == 0;
    }
    if (!loaded) {
        return choices.overwriteUnreadable ? SaveOutcome::Saved : SaveOutcome::Unreadable;
    }
    const std::vector<MergeStep> steps =
        PlanMerge(state.rootGroup.get(), theirs.rootGroup.get(), *this);
    for (const MergeStep& step : steps) {
        if (step.conflict) {
            conflicts.push_back(
                {step.parameter, step.group, step.parameter->ToText(), step.theirs});
        }
    }
    if (!conflicts.empty() && choices.conflicts == ConflictAnswer::Ask) {
        return SaveOutcome::Conflicts;
    }
    for (const MergeStep& step : steps) {
        const TAnsiString now = step.parameter->ToText();
        const bool changedHere = now != SavedText(step.parameter);
        // What is on disk is the saved value from here on, whichever value the row keeps.
        savedTexts.insert_or_assign(step.parameter, step.theirs);
        if (changedHere && (!step.conflict || choices.conflicts == ConflictAnswer::KeepMine)) {
            continue;
        }
        if (now != step.theirs) {
            {
                // Theirs was read with the limits on already.
                const ScopedValue<bool> unchecked(limitChecks, false);
                step.parameter->FromText(step.theirs, 0);
            }
            Tell(step.parameter, ValueChange::FromDisk);
        }
    }
    // This run never changes the lines before the first section, so whatever the file holds
    // there now is the other program's change.
    state.rootGroup->leadingLines = std::move(theirs.rootGroup->leadingLines);
    diskBytes = read;
    return SaveOutcome::Saved;
}

void EditingSession::ShownValueChanged(TParametrIniFayla* parameter) {
    NoteForSearch(parameter);
}

void EditingSession::NoteForSearch(TParametrIniFayla* parameter) {
    if (searchWorker.joinable()) {
        notedWhileBuilding.push_back(parameter);
    } else {
        search.ValueChanged(parameter);
    }
}

void EditingSession::BuildSearch(const TPoiskParametrov::ValueSource& source) {
    FinishSearchBuild();
    if (!search.Built()) {
        search.Build(state.rootGroup.get(), source);
    }
}

void EditingSession::StartSearchBuild(std::function<void()> first) {
    if (search.Built() || searchWorker.joinable() || state.rootGroup == nullptr) {
        return;
    }
    // The index, with its fold table from the collator, is made here; the worker only fills it.
    searchBuilding = std::make_unique<TPoiskParametrov>();
    searchBuilt = false;
    searchWorker = std::thread([this, index = searchBuilding.get(), root = state.rootGroup.get(),
                                first = std::move(first)] {
        if (first) {
            first();
        }
        index->BuildUnlessStopped(root, searchStop);
        searchBuilt.store(true, std::memory_order_release);
    });
}

void EditingSession::StopSearchBuild() {
    if (!searchWorker.joinable()) {
        return;
    }
    searchStop.store(true, std::memory_order_relaxed);
    FinishSearchBuild();
    searchStop.store(false, std::memory_order_relaxed);
}

bool EditingSession::SearchReady() const {
    return search.Built() ||
           (searchWorker.joinable() && searchBuilt.load(std::memory_order_acquire));
}

bool EditingSession::SearchUnderWay() const {
    return searchWorker.joinable() && !searchBuilt.load(std::memory_order_acquire);
}

void EditingSession::FinishSearchBuild() {
    if (!searchWorker.joinable()) {
        return;
    }
    searchWorker.join();
    // A stopped build is empty; the search stays unbuilt until one is made.
    if (searchBuilding->Built()) {
        search = std::move(*searchBuilding);
    }
    searchBuilding.reset();
    // What changed while the worker read the tree is read again at the next refresh.
    for (TParametrIniFayla* parameter : notedWhileBuilding) {
        search.ValueChanged(parameter);
    }
    notedWhileBuilding.clear();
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
            TParametrIniFayla* parameter = FollowLinks(page->parameters.data[p]);
            if (parameter != nullptr && parameter->shown != 0) {
                fn(page, p, parameter);
            }
        }
    }
}
