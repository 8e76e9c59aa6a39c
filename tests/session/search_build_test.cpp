// The search made on a thread of its own beside the window: the same answers as one made on the
// calling thread from the values that the rows show, a search asked for before the thread is
// done, and values that change meanwhile. The thread sanitizer build runs these too.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "SessionFiles.h"
#include "model/GroupWalk.h"
#include "model/Poiskparametrov.h"
#include "model/TParametrIniFayla.h"
#include "session/EditingSession.h"

namespace {

// Sections of every shape (top-level, nested, a chain twelve deep) with keys of every kind,
// their values made from the key's number.
struct GeneratedSet {
    std::string types;
    std::string settings;
};

GeneratedSet Generate() {
    static const char* const kDeclarations[] = {
        "int; 0 <= value <= 100000",
        "float; fractionalpartlength <= 2; -1e6 <= value <= 1e6",
        "ansistring; length <= 64",
        "bool",
        "enum; Off; On; Auto = 5",
        "enum masked; Read = 1; Write = 2; Delete = 4",
        "enum coded; No = 0; Yes = 1; Always = 7",
    };
    static const char* const kTexts[] = {"alpha beta", "server 12", "C:/data/file7.dat",
                                         "log level",  "",          "primary reserve"};
    std::vector<std::string> sections;
    for (int g = 0; g < 24; ++g) {
        char name[32];
        std::snprintf(name, sizeof name, "Group%02d", g);
        sections.push_back(name);
        if (g % 4 == 3) {
            sections.push_back(std::string(name) + ".Sub" + std::to_string(g % 3));
        }
    }
    std::string chain = "Deep";
    for (int d = 0; d < 12; ++d) {
        sections.push_back(chain);
        chain += ".Deep";
    }
    GeneratedSet set;
    int n = 0;
    for (const std::string& section : sections) {
        set.types += "[" + section + "]\r\n";
        set.settings += "[" + section + "]\r\n";
        for (int k = 0; k < 9; ++k, ++n) {
            const int kind = (n * 5 + k) % 7;
            const std::string key = "Param" + std::to_string(n);
            set.types += key + " = " + kDeclarations[kind] + "\r\n";
            std::string value;
            switch (kind) {
                case 0:
                    value = std::to_string(n * 37 % 100000);
                    break;
                case 1:
                    value = std::to_string(n % 900) + "," + std::to_string(n % 7 + 1);
                    break;
                case 2:
                    value = kTexts[n % 6];
                    break;
                case 3:
                    value = std::to_string(n % 2);
                    break;
                case 4:
                    value = n % 3 == 0 ? "Off" : (n % 3 == 1 ? "On" : "Auto");
                    break;
                case 5:
                    value = n % 2 == 0 ? "Read | Delete" : "Write";
                    break;
                default:
                    value = n % 2 == 0 ? "7" : "0";
                    break;
            }
            set.settings += key + "=" + (value.empty() ? "\"\"" : value) + "\r\n";
        }
        set.types += "\r\n";
        set.settings += "\r\n";
    }
    return set;
}

const char* const kQueries[] = {"1",
                                "12",
                                "5.",
                                "00",
                                "param1",
                                "group0",
                                "sub2",
                                "deep",
                                "deep.deep.deep",
                                "|",
                                "read | delete",
                                "auto",
                                "on",
                                "no",
                                "always",
                                "server",
                                "c:/",
                                "0",
                                "/",
                                "zz",
                                "alpha beta"};

std::vector<std::uint32_t> All(const TPoiskParametrov& index, const char* query) {
    std::vector<std::uint32_t> found;
    index.Search(index.Fold(query), 0, SIZE_MAX, index.RowCount(), found);
    return found;
}

TAnsiString Stored(TParametrIniFayla* parameter) {
    return parameter->ToText();
}

class SearchBuildTest : public session_test::SessionFiles {
  protected:
    void SetUp() override {
        const GeneratedSet set = Generate();
        WriteSet(set.types.c_str(), set.settings.c_str(), "[include]\r\n*\r\n");
    }

    // The rows and answers of an index made on this thread from the values shown.
    static void ExpectSameAnswers(const TPoiskParametrov& made, TGruppaParametrov* root,
                                  const TPoiskParametrov::ValueSource& source) {
        TPoiskParametrov reference;
        reference.Build(root, source);
        ASSERT_EQ(made.RowCount(), reference.RowCount());
        ASSERT_GT(made.RowCount(), 300u);
        for (std::uint32_t r = 0; r < made.RowCount(); ++r) {
            ASSERT_EQ(made.RowAt(r).parameter, reference.RowAt(r).parameter);
            ASSERT_EQ(made.RowAt(r).page, reference.RowAt(r).page);
        }
        int answered = 0;
        for (const char* query : kQueries) {
            SCOPED_TRACE(query);
            const std::vector<std::uint32_t> found = All(made, query);
            EXPECT_EQ(found, All(reference, query));
            answered += found.empty() ? 0 : 1;
        }
        // Only "zz" finds nothing.
        EXPECT_EQ(answered, static_cast<int>(std::size(kQueries)) - 1);
    }
};

TEST_F(SearchBuildTest, TheIndexOfTheWorkerAnswersAsOneMadeHereFromTheShownValues) {
    EditingSession session(settings);
    ASSERT_TRUE(session.Load());
    session.StartSearchBuild();
    // The window reads the tree meanwhile, copying its texts as it makes rows: the copies count
    // references of the very buffers that the worker reads.
    std::size_t copied = 0;
    WalkGroups(session.Root(), [&copied](TGruppaParametrov* group) {
        const TAnsiString caption = DisplayCaption(group);
        copied += caption.Length();
        for (std::uint32_t i = 0; i < group->parameters.Count(); ++i) {
            const TParametrIniFayla* parameter = group->parameters.data[i];
            const TAnsiString texts[] = {parameter->DisplayCaption(), parameter->name,
                                         parameter->ToText()};
            for (const TAnsiString& text : texts) {
                copied += text.Length();
            }
        }
        return GroupVisit::Descend;
    });
    EXPECT_GT(copied, 0u);
    // Asked for before the worker may be done: the answer waits for it.
    session.BuildSearch([](TParametrIniFayla*) -> TAnsiString {
        ADD_FAILURE() << "the search was made here instead of on the worker";
        return {};
    });
    ASSERT_TRUE(session.SearchReady());
    ASSERT_TRUE(session.Search().Built());
    ExpectSameAnswers(session.Search(), session.Root(), Stored);
    EXPECT_FALSE(All(session.Search(), "read | delete").empty());
    // Asking again changes nothing.
    session.StartSearchBuild();
    EXPECT_TRUE(session.SearchReady());
}

TEST_F(SearchBuildTest, ValuesChangedWhileTheWorkerRunsAreFoundAsChanged) {
    EditingSession session(settings);
    ASSERT_TRUE(session.Load());
    TParametrIniFayla* collected = session_test::Parameter(session, "Group05", "Param58");
    TParametrIniFayla* typed = session_test::Parameter(session, "Deep.Deep", "Param280");
    ASSERT_NE(collected, nullptr);
    ASSERT_NE(typed, nullptr);
    std::map<TParametrIniFayla*, std::string> shown;
    const auto source = [&shown](TParametrIniFayla* parameter) {
        const auto it = shown.find(parameter);
        return it != shown.end() ? TAnsiString(it->second.c_str()) : parameter->ToText();
    };
    session.StartSearchBuild();
    // A collected value waits for the worker; a text typed into a row is only noted.
    ASSERT_TRUE(session.Collect(collected, "98765"));
    shown[typed] = "typed43210";
    session.ShownValueChanged(typed);
    session.BuildSearch(source);
    session.Search().Refresh(source);
    ExpectSameAnswers(session.Search(), session.Root(), source);
    for (const char* query : {"98765", "typed43210"}) {
        SCOPED_TRACE(query);
        const std::vector<std::uint32_t> found = All(session.Search(), query);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_TRUE(session.Search().RowAt(found[0]).parameter == collected ||
                    session.Search().RowAt(found[0]).parameter == typed);
    }
}

// The silent check of a typed text stores it in the parameter for a moment: it waits for the
// worker, which reads the stored values, and leaves the index as the tree was.
TEST_F(SearchBuildTest, TheCheckOfATypedTextWaitsForTheWorker) {
    EditingSession session(settings);
    ASSERT_TRUE(session.Load());
    TParametrIniFayla* checked = session_test::Parameter(session, "Group05", "Param58");
    ASSERT_NE(checked, nullptr);
    const TAnsiString before = checked->ToText();
    // The worker is still at its start when the check comes.
    session.StartSearchBuild([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
    EXPECT_FALSE(session.Refusal(checked, "98765").has_value());
    EXPECT_FALSE(session.SearchUnderWay());
    EXPECT_TRUE(session.SearchReady());
    EXPECT_EQ(checked->ToText(), before);
    EXPECT_TRUE(All(session.Search(), "98765").empty());
    ExpectSameAnswers(session.Search(), session.Root(), Stored);
}

TEST_F(SearchBuildTest, ABuildGivenUpLeavesNoIndexAndOneLetRunIsWhole) {
    EditingSession session(settings);
    ASSERT_TRUE(session.Load());
    // A full index first, so that a build given up has to clear what the index held.
    const std::atomic<bool> go{false};
    const std::atomic<bool> stop{true};
    TPoiskParametrov index;
    index.BuildUnlessStopped(session.Root(), go);
    ASSERT_TRUE(index.Built());
    ExpectSameAnswers(index, session.Root(), Stored);
    index.BuildUnlessStopped(session.Root(), stop);
    EXPECT_FALSE(index.Built());
    EXPECT_EQ(index.RowCount(), 0u);
    EXPECT_TRUE(All(index, "1").empty());
}

// A stop may come before the worker has begun, half way or after it is done: in each case the
// session holds either the whole index or none, and the build begun again after a collect finds
// the collected value.
TEST_F(SearchBuildTest, AStoppedBuildIsMadeAgainWithTheValuesCollectedMeanwhile) {
    EditingSession session(settings);
    ASSERT_TRUE(session.Load());
    TParametrIniFayla* collected = session_test::Parameter(session, "Group05", "Param58");
    ASSERT_NE(collected, nullptr);
    for (const int heldMs : {-1, 0, 5}) {
        SCOPED_TRACE(heldMs);
        std::promise<void> promise;
        std::shared_future<void> released = promise.get_future().share();
        session.StartSearchBuild([released] { released.wait(); });
        std::thread releaser([&promise, heldMs] {
            if (heldMs > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(heldMs));
            }
            promise.set_value();
        });
        if (heldMs < 0) {
            releaser.join();
            while (!session.SearchReady()) {
                std::this_thread::yield();
            }
        }
        session.StopSearchBuild();
        if (releaser.joinable()) {
            releaser.join();
        }
        EXPECT_FALSE(session.SearchUnderWay());
        if (session.SearchReady()) {
            ExpectSameAnswers(session.Search(), session.Root(), Stored);
        } else {
            EXPECT_FALSE(session.Search().Built());
        }
        const std::string value = "9876" + std::to_string(heldMs + 1);
        ASSERT_TRUE(session.Collect(collected, value.c_str()));
        session.StartSearchBuild();
        session.BuildSearch([](TParametrIniFayla*) -> TAnsiString {
            ADD_FAILURE() << "the search was made here instead of on the worker";
            return {};
        });
        session.Search().Refresh(Stored);
        ExpectSameAnswers(session.Search(), session.Root(), Stored);
        const std::vector<std::uint32_t> found = All(session.Search(), value.c_str());
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(session.Search().RowAt(found[0]).parameter, collected);
        // Loaded again, the next round starts without an index.
        ASSERT_TRUE(session.Load());
        collected = session_test::Parameter(session, "Group05", "Param58");
        ASSERT_NE(collected, nullptr);
    }
}

TEST_F(SearchBuildTest, ASessionClosedOrLoadedAgainWhileTheWorkerRunsStartsAfresh) {
    EditingSession session(settings);
    ASSERT_TRUE(session.Load());
    session.StartSearchBuild();
    ASSERT_TRUE(session.Load());
    EXPECT_FALSE(session.Search().Built());
    EXPECT_FALSE(session.SearchReady());
    session.StartSearchBuild();
    session.Close();
    EXPECT_FALSE(session.Search().Built());
    // A worker still running when the session goes is waited for by its destructor.
    EditingSession other(settings);
    ASSERT_TRUE(other.Load());
    other.StartSearchBuild();
}

}  // namespace
