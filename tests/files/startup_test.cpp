// Tests of the start-up file: section recognition, include and exclude masks, joins with their
// links and marks, and the messages with their line numbers.

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "files/Faylzapuska.h"
#include "files/ReadingState.h"
#include "model/TGruppaParametrov.h"
#include "model/TpifBool.h"
#include "model/TpifLink.h"
#include "platform/Codepage.h"
#include "shared/ReportRecorder.h"

namespace {

using testing_shared::Message;
using Names = std::set<std::string>;

// An empty text is answered without calling Data(), because a std::string must not be built from a
// null pointer and this helper relies on nothing about what Data() gives for an empty text.
std::string Str(const TAnsiString& text) {
    return text.IsEmpty() ? std::string() : std::string(text.Data());
}

class StartUpTest : public ::testing::Test {
  protected:
    void SetUp() override { Reset(); }

    TGruppaParametrov* Root() { return state.rootGroup.get(); }

    // A fresh, empty tree and reading state, and no messages.
    void Reset() {
        // Replacing the whole state also puts the section and the line counter back to their
        // initial values. Pointers taken from Root() or Find() before this call belong to the
        // replaced tree and must not be used afterwards.
        state = ReadingState();
        state.rootGroup = std::make_unique<TGruppaParametrov>(TAnsiString(), nullptr);
        recorder.Clear();
    }

    // Declares a group with flag parameters of the given names.
    TGruppaParametrov* Declare(const char* path, std::vector<const char*> parameters = {}) {
        // The path is resolved from the root, so "Main.Advanced" lands below the "Main" declared
        // before it. The order of Declare calls matters: it fixes the order in which the joins are
        // expected to list their links.
        TGruppaParametrov* group = FindOrCreateGroup(Root(), path, 0, 0);
        for (const char* name : parameters) {
            TParametrIniFayla* parameter = new TpifBool(name, 0);
            std::int32_t index = 0;
            group->parameters.add(parameter, index);
        }
        return group;
    }

    // Main (Port, Host), Main.Advanced (Timeout, Retries), Log (Level, File).
    void DeclareServiceTree() {
        Declare("Main", {"Port", "Host"});
        Declare("Main.Advanced", {"Timeout", "Retries"});
        Declare("Log", {"Level", "File"});
    }

    // Succeeds only when the whole path was used up. FindGroupByPath works on rest and leaves in
    // it what it could not follow, so a non-empty rest means the group it returned is not the one
    // asked for, and the answer is null.
    TGruppaParametrov* Find(const char* path) {
        TAnsiString rest = path;
        TGruppaParametrov* group = FindGroupByPath(Root(), rest);
        return rest.IsEmpty() ? group : nullptr;
    }

    TParametrIniFayla* Parameter(const char* path, const char* name) {
        TGruppaParametrov* group = Find(path);
        return group != nullptr ? FindParameter(group, name) : nullptr;
    }

    // Hands the lines of text to the handler as the text file reader would, up to the first
    // false; returns whether every line was taken.
    bool Run(const std::string& text) {
        // Carriage returns are dropped and lines end at the newline, so "\r\n" and "\n" texts give
        // the handler the same lines. Stopping at the first false leaves state.lineCounter at the
        // line that failed, which the tests read afterwards.
        std::string line;
        for (char c : text) {
            if (c == '\n') {
                if (!OnStartUpLine(TAnsiString(line.c_str()), nullptr, &state)) {
                    return false;
                }
                line.clear();
            } else if (c != '\r') {
                line += c;
            }
        }
        // A last line without a newline is still handed over, but an empty remainder is not. A
        // text ending in a newline therefore counts no extra line, while an empty line in the
        // middle does count, and Run("") calls the handler not even once.
        return line.empty() || OnStartUpLine(TAnsiString(line.c_str()), nullptr, &state);
    }

    // "A.B" for every shown group and "A.B:name" for every shown parameter, links left out.
    void CollectShown(TGruppaParametrov* group, const std::string& path, Names& groups,
                      Names& parameters) {
        // Group flags and parameter flags are gathered separately because they are independent of
        // each other. The starting group's own flag is not looked at, so the root never appears in
        // the result.
        for (std::uint32_t i = 0; i < group->parameters.Count(); ++i) {
            TParametrIniFayla* p = group->parameters.data[i];
            if (p != nullptr && p->kind != kKindLink && p->shown != 0) {
                parameters.insert(path + ":" + Str(p->name));
            }
        }
        for (std::uint32_t i = 0; i < group->subgroups.Count(); ++i) {
            TGruppaParametrov* sub = group->subgroups.data[i];
            const std::string subPath = (path.empty() ? "" : path + ".") + Str(sub->name);
            if (sub->shown != 0) {
                groups.insert(subPath);
            }
            // The walk goes down into hidden groups too. In the worked example Main.Advanced is
            // hidden by the join, yet its parameter Timeout is still shown and has to be found.
            CollectShown(sub, subPath, groups, parameters);
        }
    }
    Names ShownGroups() {
        Names groups, parameters;
        CollectShown(Root(), "", groups, parameters);
        return groups;
    }
    Names ShownParameters() {
        Names groups, parameters;
        CollectShown(Root(), "", groups, parameters);
        return parameters;
    }

    // The path of the group that holds parameter, searched below group.
    static std::string OwnerPath(TGruppaParametrov* group, const std::string& path,
                                 TParametrIniFayla* parameter) {
        // The search compares pointers, not names, so parameters of the same name in different
        // groups are told apart, and a group that merely holds a link to the parameter is not
        // taken for its owner. An empty result means not found; a parameter held directly by the
        // root would look the same.
        if (group->parameters.IndexOf(parameter) >= 0) {
            return path;
        }
        for (std::uint32_t i = 0; i < group->subgroups.Count(); ++i) {
            TGruppaParametrov* sub = group->subgroups.data[i];
            const std::string found =
                OwnerPath(sub, (path.empty() ? "" : path + ".") + Str(sub->name), parameter);
            if (!found.empty()) {
                return found;
            }
        }
        return "";
    }

    // "name" for a parameter, "->Group:name" for a link, in the group's order.
    std::vector<std::string> Contents(const char* path) {
        // A group that does not exist gives an empty list, just like a group without parameters.
        // Where the difference matters, a test also has to check Find or ShownGroups.
        std::vector<std::string> result;
        TGruppaParametrov* group = Find(path);
        for (std::uint32_t i = 0; group != nullptr && i < group->parameters.Count(); ++i) {
            TParametrIniFayla* p = group->parameters.data[i];
            if (p->kind != kKindLink) {
                result.push_back(Str(p->name));
                continue;
            }
            // The kind test above is what permits this downcast; no runtime check is made here.
            auto* link = static_cast<TpifLink*>(p);
            EXPECT_EQ(link->name, link->target->name);
            // The path of the group that owns the target names where the link leads.
            const std::string owner = OwnerPath(Root(), "", link->target);
            result.push_back("->" + owner + ":" + Str(link->target->name));
        }
        return result;
    }

    // Handed to OnStartUpLine as its context on each call, so section, line counter and tree carry
    // over from one line to the next, and from one Run to the next until Reset.
    ReadingState state;
    testing_shared::ReportRecorder recorder;
};

TEST_F(StartUpTest, WorkedExampleGivesTheDescribedFlagsLinksAndMarks) {
    DeclareServiceTree();
    ASSERT_TRUE(
        Run("[include]\r\n*\r\n[exclude]\r\nMain.Advanced.Retries\r\n[join]\r\n"
            "Everything = Main.Advanced\r\n"));
    EXPECT_TRUE(recorder.Reports().empty());

    // The join hides its source group Main.Advanced but leaves the flags of that group's
    // parameters alone. Of the six parameters only Retries, excluded by name, is missing below.
    EXPECT_EQ(ShownGroups(), (Names{"Main", "Log", "Everything"}));
    EXPECT_EQ(ShownParameters(),
              (Names{"Main:Port", "Main:Host", "Main.Advanced:Timeout", "Log:Level", "Log:File"}));

    TGruppaParametrov* everything = Find("Everything");
    ASSERT_NE(everything, nullptr);
    EXPECT_EQ(everything->parent, Root());
    // A target that did not exist is appended after the declared groups. The joins over the whole
    // tree depend on this position, since the target is then reached last.
    EXPECT_EQ(Root()->subgroups.data[Root()->subgroups.Count() - 1], everything);
    EXPECT_EQ(everything->madeByJoin, 1);
    EXPECT_EQ(Find("Main")->madeByJoin, 0);
    EXPECT_EQ(Contents("Everything"),
              (std::vector<std::string>{"->Main.Advanced:Timeout", "->Main.Advanced:Retries"}));
    // Only the link to Timeout leads to a shown parameter.
    EXPECT_EQ(static_cast<TpifLink*>(everything->parameters.data[0])->target->shown, 1);
    EXPECT_EQ(static_cast<TpifLink*>(everything->parameters.data[1])->target->shown, 0);
    EXPECT_EQ(Root()->lineNumber, 0);
}

TEST_F(StartUpTest, ExcludeOfAParameterOfTheWrongGroupStopsWithoutMessage) {
    DeclareServiceTree();
    EXPECT_FALSE(Run("[include]\n*\n[exclude]\nMain.Retries\nMain\n"));
    EXPECT_TRUE(recorder.Reports().empty());
    EXPECT_EQ(state.lineCounter, 4);  // the line after the failing one was not handled
    EXPECT_EQ(ShownGroups(), (Names{"Main", "Main.Advanced", "Log"}));
    EXPECT_EQ(ShownParameters().size(), 6u);
}

TEST_F(StartUpTest, SectionNamesIgnoreCaseAndBlanksAndMatchByTheirStart) {
    struct Row {
        const char* sentence;
        const char* line;
        StartUpSectionKind kind;
    };
    const Row rows[] = {
        {"lower case include", "[include]", StartUpSectionKind::Include},
        {"capitalised include", "[Include]", StartUpSectionKind::Include},
        {"upper case include", "[INCLUDE]", StartUpSectionKind::Include},
        {"exclude with blanks inside the brackets", "[ EXCLUDE ]", StartUpSectionKind::Exclude},
        {"a longer word that begins with join", "[joint]", StartUpSectionKind::Join},
        {"a longer word that begins with include", "[includes]", StartUpSectionKind::Include},
        {"a name shorter than the word", "[incl]", StartUpSectionKind::None},
        {"another name", "[options]", StartUpSectionKind::None},
        {"empty brackets", "[]", StartUpSectionKind::None},
        {"a lone bracket", "[", StartUpSectionKind::None},
        {"a header without its closing bracket loses its last letter", "[join",
         StartUpSectionKind::None},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        // Starting from Include makes the None rows meaningful: an unknown header has to end the
        // current section, not leave it in force.
        state.startUpSection = StartUpSectionKind::Include;
        EXPECT_TRUE(OnStartUpLine(row.line, nullptr, &state));
        EXPECT_EQ(state.startUpSection, row.kind);
    }
    // Headers count as lines too, and the counter is not reset between rows, so it ends at the
    // number of rows.
    EXPECT_EQ(state.lineCounter, static_cast<std::int32_t>(std::size(rows)));
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(StartUpTest, LinesOutsideIncludeExcludeAndJoinAreIgnored) {
    DeclareServiceTree();
    EXPECT_TRUE(Run(""));
    // Masks that match nothing, such as Nope, would stop the reading inside a section. Before the
    // first header and after [options] they are passed over and the result stays true.
    EXPECT_TRUE(Run("*\nMain\nX = Main\n\n[options]\n*\nNope\nX = Main\n"));
    EXPECT_EQ(state.lineCounter, 8);  // empty and ignored lines count
    EXPECT_TRUE(ShownGroups().empty());
    EXPECT_TRUE(ShownParameters().empty());
    EXPECT_EQ(Find("X"), nullptr);
    EXPECT_TRUE(recorder.Reports().empty());
    // Without a reading state even a valid header is refused.
    EXPECT_FALSE(OnStartUpLine("[include]", nullptr, nullptr));
}

// Tree of the mask cases: A (x, C), A.B (y), A.B.D (z), A.C (w), A.E (D), F (v).
class StartUpMaskTest : public StartUpTest {
  protected:
    // The base set-up must come first, as Declare needs the root. The names clash on purpose: C is
    // both a parameter and a sub-group of A, and D is a group below A.B but a parameter in A.E, so
    // the rows can tell which one a mask picks.
    void SetUp() override {
        StartUpTest::SetUp();
        Declare("A", {"x", "C"});
        Declare("A.B", {"y"});
        Declare("A.B.D", {"z"});
        Declare("A.C", {"w"});
        Declare("A.E", {"D"});
        Declare("F", {"v"});
    }
};

TEST_F(StartUpMaskTest, IncludeMasksReachTheDescribedGroupsAndParameters) {
    struct Row {
        const char* sentence;
        const char* mask;
        // Counts the groups or single parameters the mask itself hits, not the flags changed: "*"
        // gives 6 for the six groups although seven parameters change with them, and "A.*.D" gives
        // 2, the group A.B.D and the parameter D of A.E.
        std::int32_t count;
        Names groups;
        Names parameters;
    };
    // Shared by "A.*" and "*.*": F has no sub-groups, so leaving out the first level leaves just
    // what lies below A.
    const Names below = {"A.B", "A.B.D", "A.C", "A.E"};
    const Names belowParameters = {"A.B:y", "A.B.D:z", "A.C:w", "A.E:D"};
    const Row rows[] = {
        {"a single name is a first-level group with its own parameters",
         "A",
         1,
         {"A"},
         {"A:x", "A:C"}},
        {"two names reach the sub-group", "A.B", 1, {"A.B"}, {"A.B:y"}},
        {"the last name is a parameter when no sub-group bears it", "A.x", 1, {}, {"A:x"}},
        {"a sub-group wins over a parameter of the same name", "A.C", 1, {"A.C"}, {"A.C:w"}},
        {"A.* is every depth below A but not A", "A.*", 4, below, belowParameters},
        {"* is the whole tree",
         "*",
         6,
         {"A", "A.B", "A.B.D", "A.C", "A.E", "F"},
         {"A:x", "A:C", "A.B:y", "A.B.D:z", "A.C:w", "A.E:D", "F:v"}},
        {"*.* leaves the first level out", "*.*", 4, below, belowParameters},
        {"*.B looks into every first-level group", "*.B", 1, {"A.B"}, {"A.B:y"}},
        {"A.*.D takes a sub-group or else a parameter in every sub-group of A",
         "A.*.D",
         2,
         {"A.B.D"},
         {"A.B.D:z", "A.E:D"}},
        {"blanks around the dots are trimmed", "A . B", 1, {"A.B"}, {"A.B:y"}},
        {"a single name keeps its leading blank", " A", 0, {}, {}},
        {"names match with their case", "a", 0, {}, {}},
        {"there are no partial wildcards", "A*", 0, {}, {}},
        {"a question mark is ordinary text", "A.?", 0, {}, {}},
        {"A.* below a group without sub-groups", "F.*", 0, {}, {}},
        {"a path that leaves the tree", "A.Nope.y", 0, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        // The last argument is the value the flags receive. Clearing the tree first keeps one
        // row's flags out of the next row's result.
        SetShownByMask(Root(), "*", 0, 0);  // everything hidden again
        ASSERT_TRUE(ShownGroups().empty());
        EXPECT_EQ(SetShownByMask(Root(), row.mask, 7, 1), row.count);
        EXPECT_EQ(ShownGroups(), row.groups);
        EXPECT_EQ(ShownParameters(), row.parameters);
    }
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(StartUpMaskTest, ExcludeHidesAgainAndLaterLinesOverrideEarlierOnes) {
    // A.* hides the four groups below A together with their parameters, F.v hides only the
    // parameter so that F stays, and the last section brings back A.E with its D.
    EXPECT_TRUE(Run("[include]\n*\n[exclude]\nA.*\nF.v\n[include]\nA.E\n"));
    EXPECT_EQ(ShownGroups(), (Names{"A", "F", "A.E"}));
    EXPECT_EQ(ShownParameters(), (Names{"A:x", "A:C", "A.E:D"}));
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(StartUpMaskTest, AnIncludeThatMatchesNothingStopsTheReadingSilently) {
    EXPECT_FALSE(Run("[include]\nF.*\nA\n"));
    EXPECT_EQ(state.lineCounter, 2);
    EXPECT_TRUE(ShownGroups().empty());
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(StartUpTest, JoinsLinkShownGroupsIntoNewAndExistingTargets) {
    DeclareServiceTree();
    ASSERT_TRUE(
        Run("[include]\n*\n[join]\n"
            "Log = Main.Advanced\n"  // onto a declared group
            " [Deep.Er] = Log\n"     // brackets (after a blank, else a header), two new groups
            "Deep.Er = Main\n"       // again onto the same target
            "Hidden = Main\n"));     // Main is hidden by now: nothing to link
    EXPECT_TRUE(recorder.Reports().empty());

    EXPECT_EQ(Contents("Log"), (std::vector<std::string>{"Level", "File", "->Main.Advanced:Timeout",
                                                         "->Main.Advanced:Retries"}));
    // Being the target of a join does not mark a group that was declared before; only groups the
    // join had to create carry the mark.
    EXPECT_EQ(Find("Log")->madeByJoin, 0);
    // Log held links, so it gave only its own parameters and stays shown.
    EXPECT_EQ(Contents("Deep.Er"), (std::vector<std::string>{"->Log:Level", "->Log:File",
                                                             "->Main:Port", "->Main:Host"}));
    ASSERT_NE(Find("Deep.Er"), nullptr);
    EXPECT_EQ(Find("Deep")->madeByJoin, 1);
    EXPECT_EQ(Find("Deep.Er")->madeByJoin, 1);
    // The mask does name a group, so the line succeeds and the target is created and shown, but a
    // hidden source gives no links.
    EXPECT_TRUE(Contents("Hidden").empty());
    // Deep was created only as a step on the way to Deep.Er. It carries the join mark but is not
    // shown.
    EXPECT_EQ(ShownGroups(), (Names{"Log", "Deep.Er", "Hidden"}));
    // Parameters keep their own flags.
    EXPECT_EQ(ShownParameters().size(), 6u);
}

TEST_F(StartUpTest, JoinByMaskReachesEveryDepthAndSkipsParameters) {
    DeclareServiceTree();
    Declare("Main.Advanced.Deeper", {"Depth"});
    ASSERT_TRUE(Run("[include]\n*\n[join]\nAll = Main.*\n"));
    // The star covers Main.Advanced and the group below it but not Main itself, which gives no
    // links and stays shown.
    EXPECT_EQ(Contents("All"),
              (std::vector<std::string>{"->Main.Advanced:Timeout", "->Main.Advanced:Retries",
                                        "->Main.Advanced.Deeper:Depth"}));
    EXPECT_EQ(ShownGroups(), (Names{"Main", "Log", "All"}));
    // A join mask names groups only. The 0 for a parameter's path corresponds to the failed line
    // in the "a mask that names a parameter" row further down.
    EXPECT_EQ(JoinByMask(Root(), Find("All"), "Main.Port"), 0);
}

TEST_F(StartUpTest, JoinOfTheWholeTreeKeepsATargetThatHoldsLinksByThen) {
    DeclareServiceTree();
    // The target exists before the mask is applied, so the star reaches it as well. It comes last
    // in the root, holds links by then, and a group that holds links is not hidden.
    ASSERT_TRUE(Run("[include]\n*\n[join]\nEverything = *\n"));
    EXPECT_EQ(Contents("Everything"),
              (std::vector<std::string>{"->Main:Port", "->Main:Host", "->Main.Advanced:Timeout",
                                        "->Main.Advanced:Retries", "->Log:Level", "->Log:File"}));
    EXPECT_EQ(ShownGroups(), (Names{"Everything"}));
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(StartUpTest, JoinOfTheWholeTreeHidesAnEmptyTarget) {
    DeclareServiceTree();
    // With no group shown there is nothing to link. The target is still empty when the star
    // reaches it, so it is hidden like any other source, and the line succeeds nevertheless.
    ASSERT_TRUE(Run("[join]\nEverything = *\n"));  // nothing was included
    EXPECT_TRUE(Contents("Everything").empty());
    EXPECT_TRUE(ShownGroups().empty());
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(StartUpTest, ADeclaredTargetInsideItsOwnMaskDoesNotLinkItsOwnParameters) {
    DeclareServiceTree();
    ASSERT_TRUE(Run("[include]\n*\n[join]\nLog = *\n"));
    // Main is declared before Log, so its links are already in Log when the star arrives there.
    // Log then stays shown, and Level and File appear once, as parameters and not also as links.
    EXPECT_EQ(Contents("Log"),
              (std::vector<std::string>{"Level", "File", "->Main:Port", "->Main:Host",
                                        "->Main.Advanced:Timeout", "->Main.Advanced:Retries"}));
    EXPECT_EQ(ShownGroups(), (Names{"Log"}));
}

TEST_F(StartUpTest, BadJoinLinesStopWithTheirMessageAndLineNumber) {
    struct Row {
        const char* sentence;
        const char* line;
        const char* message;  // null: no message of its own
    };
    const char* const noMask = "Не задана маска объединения в строке 5"_cp;
    const char* const noGroup = "Не удаётся объединить параметры по маске в строке 5"_cp;
    const Row rows[] = {
        {"an empty mask", "X = ", noMask},
        {"no equals sign", "X", noMask},
        {"a doubled equals sign does not split", "X == Main", noMask},
        {"an empty target", " = Main", nullptr},
        {"empty brackets as the target", " [ ] = Main", nullptr},
        {"a mask that names no group", "X = Nope", noGroup},
        {"a mask that names a parameter", "X = Main.Port", noGroup},
        {"a star below a group without sub-groups", "X = Main.Advanced.*", noGroup},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        Reset();
        DeclareServiceTree();
        EXPECT_FALSE(Run(std::string("[include]\n*\n\n[join]\n") + row.line + "\nY = Log\n"));
        // Stays empty for rows without a message, so the same comparison also proves that those
        // rows fail silently.
        std::vector<Message> expected;
        if (row.message != nullptr) {
            expected.emplace_back(row.message, "Ошибка"_cp);
        }
        EXPECT_EQ(recorder.Reports(), expected);
        EXPECT_EQ(Find("Y"), nullptr);  // the next line was not read
    }
}

TEST_F(StartUpTest, ALinkThatCannotBeMadeIsReportedAndTheSourceStaysShown) {
    DeclareServiceTree();
    const LinkAllocator saved =
        SetLinkAllocator([](TParametrIniFayla*) -> TpifLink* { return nullptr; });
    const bool read = Run("[include]\n*\n[join]\nX = Log\n");
    // Put back straight after the reading, because the failing allocator would otherwise stay in
    // force for whatever is joined next.
    SetLinkAllocator(saved);
    EXPECT_FALSE(read);
    EXPECT_EQ(recorder.Reports(),
              (std::vector<Message>{
                  {"Недостаточно памяти, чтобы создать ссылку на параметр"_cp, "Ошибка"_cp},
                  {"Не удаётся объединить параметры по маске в строке 4"_cp, "Ошибка"_cp}}));
    // A source is not hidden when linking its parameters fails, so a broken join does not make Log
    // disappear.
    EXPECT_EQ(Find("Log")->shown, 1);
    EXPECT_TRUE(Contents("X").empty());
}

}  // namespace
