#pragma once
// One editing session of a settings file: the tree loaded from the files that the launch settings
// name, the value of every parameter as loaded or last saved, what has changed since, the ways
// back, the save, and the search over the rows that the window can show. The window and
// orvanta-check both run on it; it knows nothing of widgets.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "files/ReadingState.h"
#include "files/SafeSave.h"
#include "foundation/ContentDigest.h"
#include "foundation/Tansistring.h"
#include "launch/CommandLine.h"
#include "model/Poiskparametrov.h"
#include "session/LoadAhead.h"

class SettingsLock;
class TGruppaParametrov;
class TParametrIniFayla;

class EditingSession {
  public:
    // Fills the reading state with a new tree; true when every input file was read.
    using Loader = std::function<bool(ReadingState& state)>;
    // Why a stored value changed.
    enum class ValueChange {
        Collected,  // a text or a choice of the user, handed over by Collect, CollectFlag, Browse
        Reverted,   // put back by Revert or RevertGroup
        FromDisk,   // taken at a save from the file that another program changed meanwhile
    };
    // Told of a parameter whose stored value has changed.
    using ValueListener = std::function<void(TParametrIniFayla* parameter, ValueChange why)>;

    // What a save did.
    enum class SaveOutcome {
        Saved,       // the file holds the tree
        Failed,      // the save failed and has been reported; nothing changed on disk
        Conflicts,   // another program changed rows that this run changed too, to other values;
                     // nothing was written (see Conflicts())
        Unreadable,  // another program changed the file so that it no longer loads; nothing was
                     // written
    };
    // How a save treats a row that both this run and another program changed, differently.
    enum class ConflictAnswer {
        Ask,         // write nothing and list the conflicts
        KeepMine,    // the value of this run
        TakeTheirs,  // the value in the file
    };
    struct SaveChoices {
        ConflictAnswer conflicts = ConflictAnswer::Ask;
        // Whether a file changed so that it no longer loads is overwritten with this run's tree.
        bool overwriteUnreadable = false;
    };
    // A row that both sides changed to different values.
    struct Conflict {
        TParametrIniFayla* parameter = nullptr;
        TGruppaParametrov* group = nullptr;  // whose section holds the key
        TAnsiString mine;
        TAnsiString theirs;
    };

    // A session on the files that settings name. Without settings the session has the default
    // names; its value operations work on any parameter, loaded by the session or not.
    EditingSession() = default;
    explicit EditingSession(LaunchSettings settings) : settings(std::move(settings)) {}
    EditingSession(const EditingSession&) = delete;
    EditingSession& operator=(const EditingSession&) = delete;
    ~EditingSession();

    const LaunchSettings& Settings() const { return settings; }

    // The loading step and what follows it: reads the files (through load when given), sorts the
    // groups by name when the settings ask for it, and puts the root in view. Every value is then
    // as loaded. False when a file could not be read; the view is then empty.
    bool Load(const Loader& load = {});
    // Load, taking what ahead read when it was begun for this session's settings (else, once
    // ahead has ended, the files are read here, as Load does): what the reading reported is
    // reported now, in its order, and the result is the same as Load's.
    bool Load(LoadAhead& ahead);
    // Destroys the tree; the view and every record of the values go with it.
    void Close();

    TGruppaParametrov* Root() const { return state.rootGroup.get(); }
    // The group whose sub-groups are the pages in view (null before a load and after a failed one).
    TGruppaParametrov* View() const { return state.currentGroup; }
    void SetView(TGruppaParametrov* group) { state.currentGroup = group; }
    const ReadingState& State() const { return state; }

    // Hands text to the parameter's own reader, which checks it and reports a refusal itself;
    // the value stays as it was then. False when the text was refused.
    bool Collect(TParametrIniFayla* parameter, const TAnsiString& text);
    // What Collect would report for text, without a word to anyone (no message box, no log
    // line) and with the stored value left exactly as it is: the messages of the parameter's
    // reader, one per line, when it refuses text; nothing when it takes it. The reader stores
    // the text for a moment, so a search being built on the worker is waited for first.
    std::optional<TAnsiString> Refusal(TParametrIniFayla* parameter, const TAnsiString& text);
    // Sets a flag (a parameter of the flag kind; anything else is left alone).
    void CollectFlag(TParametrIniFayla* parameter, bool on);
    // Runs the parameter's browse dialog, which may change its value.
    void Browse(TParametrIniFayla* parameter);

    // The value text of the parameter as loaded or last saved.
    TAnsiString SavedText(const TParametrIniFayla* parameter) const;
    // Whether the stored value differs from the one loaded or last saved.
    bool Changed(const TParametrIniFayla* parameter) const;
    // Whether any stored value may differ from the one loaded or last saved; false guarantees
    // that none does.
    bool HasChanges() const { return !savedTexts.empty(); }
    // Whether any row on the pages of view (its shown sub-groups) has changed.
    bool GroupChanged(const TGruppaParametrov* view) const;
    // Puts the stored value back to the one loaded or last saved.
    void Revert(TParametrIniFayla* parameter);
    // Reverts every row on the pages of view.
    void RevertGroup(const TGruppaParametrov* view);
    // Reverts every parameter of the tree, in every group, shown or not.
    void RevertAll();

    // Writes the whole tree to the settings file safely, under the lock that every process of
    // the program takes for that file. When another program changed the file since this run
    // loaded or last saved it, its changes are merged first, row by row: a row that only the file
    // changed takes the file's value, one that only this run changed keeps its own, and one that
    // both changed to different values is a conflict, settled by choices. A file deleted meanwhile
    // is written anew. On success every value counts as saved. A failure has been reported and
    // every change of this run stays.
    SaveOutcome Save(const SaveChoices& choices);
    // A save that asks: conflicts and an unreadable file are returned, nothing is overwritten.
    SaveOutcome Save();
    // The conflicts that the last save met, in the order of the tree.
    const std::vector<Conflict>& Conflicts() const { return conflicts; }
    // The parameter whose stored value its own limits refused in the last save, which failed
    // for it; null when the last save refused none.
    TParametrIniFayla* RefusedBySave() const { return refusedBySave; }

    // Listens to every change of a stored value that goes through the session, the changes taken
    // from the file at a save included.
    void SetValueListener(ValueListener listener) { valueListener = std::move(listener); }
    // Notes that what the user sees of a parameter may have changed without a change of its stored
    // value (an edit not yet collected); the search reads it again.
    void ShownValueChanged(TParametrIniFayla* parameter);

    // The search over every row that the window can show; empty until it is built. The object
    // stays the same for the session's life: a build on the worker is moved into it.
    TPoiskParametrov& Search() { return search; }
    // Builds the search over the tree with the values that source gives, unless it is built; a
    // build under way on the worker is waited for and taken instead.
    void BuildSearch(const TPoiskParametrov::ValueSource& source);
    // Starts to build the search on a thread of its own with the stored values, unless it is
    // built or under way. Until it is taken, every operation of the session that changes a value
    // or the tree waits for it first, so the worker only ever reads a tree that stands still.
    // first, when given, runs on the worker before the build (tests hold the worker there).
    void StartSearchBuild(std::function<void()> first = {});
    // Stops a build under way on the worker without waiting for the rest of it, and drops what
    // it had made; a build already finished is taken. StartSearchBuild begins it anew.
    void StopSearchBuild();
    // Whether the search can be had without a wait: built, or finished on the worker.
    bool SearchReady() const;
    // Whether the worker is still making the search.
    bool SearchUnderWay() const;

    // Calls fn(page, position, parameter) for every row on the pages of view: a shown sub-group's
    // shown parameters in order, links followed to the parameter that they stand for.
    static void ForEachPageRow(
        const TGruppaParametrov* view,
        const std::function<void(TGruppaParametrov* page, std::uint32_t position,
                                 TParametrIniFayla* parameter)>& fn);

  private:
    LaunchSettings settings;
    ReadingState state;
    // The value as loaded or last saved of each parameter whose stored value has changed since;
    // every other parameter still holds its saved value.
    std::unordered_map<const TParametrIniFayla*, TAnsiString> savedTexts;
    ValueListener valueListener;
    TPoiskParametrov search;
    // The search being built on the worker, and the parameters noted meanwhile.
    std::thread searchWorker;
    std::unique_ptr<TPoiskParametrov> searchBuilding;
    std::atomic<bool> searchBuilt{false};
    std::atomic<bool> searchStop{false};
    std::vector<TParametrIniFayla*> notedWhileBuilding;
    // The bytes of the settings file as this run loaded or last saved it; unknown after a load
    // through a loader of the caller's.
    std::optional<ContentDigest> diskBytes;
    // Where the settings file's name led, and the file it was, when this run loaded or last saved
    // it; unknown as the digest is.
    std::string loadedTarget;
    std::optional<FileIdentity> diskIdentity;
    std::vector<Conflict> conflicts;
    TParametrIniFayla* refusedBySave = nullptr;

    // Waits for the worker, if one runs, and takes the search that it built.
    void FinishSearchBuild();
    // Notes a parameter whose value as seen may have changed, for the search built or under way.
    void NoteForSearch(TParametrIniFayla* parameter);
    // Drops everything the session knows of the tree's values and of the file on disk.
    void ForgetTheFile();
    // The rest of Load once the files are read: takes the tree and what is known of the file it
    // was read from.
    bool TakeRead(LoadAhead::Result&& read);
    // Puts a tree that has just been read in view, sorted when the settings ask for it.
    bool TakeLoaded(bool loaded);
    // Records before as the saved value of a parameter that has just changed from it.
    void NoteChange(TParametrIniFayla* parameter, const TAnsiString& before, ValueChange why);
    void Tell(TParametrIniFayla* parameter, ValueChange why);
    // Merges what another program wrote to the settings file since the load or the last save,
    // under the save's lock. Saved when the tree is ready to be written.
    SaveOutcome MergeChangesOnDisk(const SaveChoices& choices);
    // The file that the save may replace: the one loaded or last saved, or the one that has
    // taken its place under the same path since (another program saved it by a rename). A name
    // that now leads to another path (a symbolic link planted since) keeps the identity of the
    // file loaded, so that the save refuses it.
    std::optional<FileIdentity> ExpectedFile(const SettingsLock& lock) const;
};
