// Tests of the settings file writer: the exact bytes of the written file, and a save that never
// loses the previous file. Every failure is made real (a full disk through the write seam, a
// file-size limit, a folder that the user may not write, a name that is a folder) and must leave
// the previous bytes under the file's name, no temporary file and the one message.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "files/Faylnastroek.h"
#include "files/ReadingState.h"
#include "files/SafeSave.h"
#include "foundation/ReportError.h"
#include "foundation/Ttekstoviyfayl.h"
#include "model/TpifAnsiString.h"
#include "model/TpifEnum.h"
#include "model/TpifLink.h"
#include "platform/Codepage.h"
#include "platform/Files.h"
#include "shared/FileBytes.h"
#include "shared/FileSizeLimit.h"
#include "shared/ReportRecorder.h"
#include "shared/ScratchFolder.h"

namespace {

using testing_shared::Contents;
using testing_shared::Listing;
using testing_shared::WriteFile;

namespace fs = std::filesystem;
using testing_shared::Message;
using testing_shared::Names;

// One number serves as user id, as group id and as the reader named in the ACLs. The tests that
// switch to this user first ask whether they run as root.
constexpr uid_t kNobody = 65534;

// A parameter that gives a fixed text and notes whether savingFlag was on when it was asked.
class FixedParameter : public TParametrIniFayla {
  public:
    // The kind is only handed to the base class; the text is given out unchanged whatever kind is
    // named.
    FixedParameter(const char* parameterName, const char* text, std::uint8_t kindCode = kKindInt)
        : TParametrIniFayla(parameterName, kindCode), value(text) {}

    TAnsiString ToText() const override {
        // One entry is added for each call, so the vector also tells how often the text was asked
        // for. It is mutable because ToText is const.
        sawSavingFlag.push_back(savingFlag);
        return value;
    }

    TAnsiString value;
    mutable std::vector<bool> sawSavingFlag;
};

// Groups missing on the path are created and an existing one is returned. The root argument may be
// any group, and the path then starts below it.
TGruppaParametrov* Group(TGruppaParametrov* root, const char* path) {
    TGruppaParametrov* group = FindOrCreateGroup(root, path, 0, 0);
    EXPECT_NE(group, nullptr);
    return group;
}

// The parameter comes back with its own type, so a row can set shown on it or build a link to it
// in the same expression.
template <typename P>
P* Add(TGruppaParametrov* group, P* parameter) {
    TParametrIniFayla* base = parameter;
    std::int32_t index = 0;
    EXPECT_TRUE(group->parameters.add(base, index));
    return parameter;
}

// The root has an empty name and no parent; it gets no section of its own in the file.
std::unique_ptr<TGruppaParametrov> NewRoot() {
    return std::make_unique<TGruppaParametrov>(TAnsiString(), nullptr);
}

// The tree of the documented example: A with x and y, B under A with an empty z, C empty.
std::unique_ptr<TGruppaParametrov> ExampleTree() {
    // The order of these calls is the order of the sections in kExampleBytes; B comes between A
    // and C because it lies below A.
    auto root = NewRoot();
    TGruppaParametrov* a = Group(root.get(), "A");
    Add(a, new FixedParameter("x", "1"));
    Add(a, new FixedParameter("y", "abc", kKindText));
    Add(Group(root.get(), "A.B"), new FixedParameter("z", "", kKindText));
    Group(root.get(), "C");
    return root;
}
// Each section is closed by an empty line, the last one too, which is why the text ends in two
// line ends after [C].
const char kExampleBytes[] = "[A]\r\nx=1\r\ny=abc\r\n\r\n[A.B]\r\nz=\r\n\r\n[C]\r\n\r\n";

// A tree whose file is far larger than the output's buffer, so that a failure can strike after
// several blocks have gone out.
std::unique_ptr<TGruppaParametrov> BigTree() {
    auto root = NewRoot();
    TGruppaParametrov* big = Group(root.get(), "Big");
    // A line takes 36 bytes plus the digits of its number: "key0=" with the 30 bytes of the value
    // and the line end makes 37. With the section line and the closing empty line the file comes
    // to 318899 bytes, well over the limit of 100000 that two tests set.
    for (int i = 0; i < 8000; ++i) {
        const std::string key = "key" + std::to_string(i);
        Add(big, new FixedParameter(key.c_str(), "a value of some thirty bytes.."));
    }
    return root;
}

// The mask drops the file type and keeps the permission bits together with set-user-id,
// set-group-id and sticky.
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// The same number before and after a save shows that the file was written in place; a file renamed
// over it would bring its own inode.
std::uint64_t InodeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_ino;
}

// The extended attributes of a file with their values; the access ACL is one of them.
using Attributes = std::map<std::string, std::string>;
Attributes AttributesOf(const std::string& path) {
    Attributes attributes;
    std::string names(4096, '\0');
    // The names come back one after another, each closed by a NUL, and the result is their total
    // length. The buffer is cut to it, or to nothing after an error, so that the loop below ends
    // where the names end.
    const ssize_t n = listxattr(path.c_str(), names.data(), names.size());
    EXPECT_GE(n, 0);
    names.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    for (std::size_t start = 0; start < names.size();) {
        // Reading from start stops at the next NUL. If user.origin comes first, its 11 characters
        // and the NUL put the next name at 12.
        const std::string name = names.c_str() + start;
        start += name.size() + 1;
        std::string value(4096, '\0');
        const ssize_t got = getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        EXPECT_GE(got, 0);
        // Values may hold NUL bytes, as an ACL does, so the length comes from the call and not
        // from the text.
        value.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        attributes[name] = value;
    }
    return attributes;
}

// An ACL in the kernel's form: the owner may read and write (or everything, with permissions 7),
// `reader` may read, the group and the mask the permissions given, others nothing.
std::string AclValue(uid_t reader, std::uint16_t permissions) {
    // The value is binary: 4 bytes at the start and then 8 for each of the five entries, 2 for the
    // tag, 2 for the permissions and 4 for the id, which makes 44 bytes.
    std::string value;
    // Numbers go out with the lowest byte first, whatever the machine's own order is: 0x04 in two
    // bytes becomes 04 00.
    const auto put = [&value](std::uint32_t number, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            value += static_cast<char>((number >> (8 * i)) & 0xFF);
        }
    };
    put(2, 4);
    const std::uint32_t none = 0xFFFFFFFFu;
    // The order of the entries matters, since the kernel refuses an ACL whose entries are out of
    // order. Entries that name no user carry none as their id. A call with permissions 4 gives the
    // owner 6, and one with 7 gives the owner 7.
    const std::uint32_t entries[][3] = {{0x01, permissions == 7 ? 7u : 6u, none},
                                        {0x02, 4, reader},
                                        {0x04, permissions, none},
                                        {0x10, permissions, none},
                                        {0x20, 0, none}};
    for (const auto& e : entries) {
        put(e[0], 2);
        put(e[1], 2);
        put(e[2], 4);
    }
    return value;
}

// What a forked child reported: its exit code (0 when the save failed, 1 when it succeeded, 2
// when its preparation failed) and the messages it raised.
struct ChildOutcome {
    // The start value is none of the three exit codes, so a child that could not be run does not
    // pass for a failed or a successful save.
    int exitCode = -1;
    std::vector<Message> messages;
};

// Runs prepare and then save in a forked child, so that limits and a changed user stay there.
// The child's messages come back through a pipe as text NUL caption NUL.
ChildOutcome RunInChild(const std::function<bool()>& prepare, const std::function<bool()>& save) {
    ChildOutcome outcome;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "pipe";
        return outcome;
    }
    // From here on both processes hold both ends of the pipe, and each closes the one it does not
    // use.
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const int out = pipeEnds[1];
        // Set before prepare, so that messages raised there travel through the pipe as well. The
        // child has its own copy of the presenter, and the parent's recorder sees nothing of it.
        SetErrorPresenter([out](const char* text, const char* caption) {
            // The NULs are added as single characters, since a NUL inside a string literal would
            // end it; record.size() then counts them.
            const std::string record = std::string(text) + '\0' + caption + '\0';
            (void)!write(out, record.data(), record.size());
        });
        if (!prepare()) {
            // _exit leaves without destructors and exit handlers. An ordinary exit would also
            // flush output buffers that the child took over from the test program, and would print
            // their content twice.
            _exit(2);
        }
        _exit(save() ? 1 : 0);
    }
    // The loop below ends only when no writer is left, so the parent's own copy of the writing end
    // has to go first.
    close(pipeEnds[1]);
    std::string received;
    char chunk[512];
    // Reading comes before waitpid: a child that filled the pipe would wait for a reader while the
    // parent waited for the child.
    for (ssize_t n; (n = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) {
        received.append(chunk, static_cast<std::size_t>(n));
    }
    close(pipeEnds[0]);
    int status = 0;
    // After a failed fork the read loop met the end of the pipe at once, and the first condition
    // keeps waitpid from being called with -1. A child killed by a signal has no exit code and is
    // reported here.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        ADD_FAILURE() << "the child did not end normally";
        return outcome;
    }
    outcome.exitCode = WEXITSTATUS(status);
    std::vector<std::string> fields;
    // Every NUL closes one field, so "a", NUL, "b", NUL gives two fields. Bytes after the last NUL
    // are dropped.
    for (std::size_t start = 0, end; (end = received.find('\0', start)) != std::string::npos;
         start = end + 1) {
        fields.push_back(received.substr(start, end - start));
    }
    // Text and caption alternate; a text whose caption did not arrive is left out.
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
        outcome.messages.emplace_back(fields[i], fields[i + 1]);
    }
    return outcome;
}

class SettingsWriteTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(folder.Path().empty()); }

    // The write budget and savingFlag are global, so a test that ended early would otherwise hand
    // its settings to the next one. -1 takes the limit off.
    void TearDown() override {
        platform::SetWriteFailureAfter(-1);
        savingFlag = false;
    }

    // The message quotes the name exactly as it was given to SaveSettingsFile, with its folder.
    Message SaveFailure(const std::string& name) const {
        return {"Не удаётся созранить параметры в файл '"_cp + name + "'", "Ошибка"_cp};
    }

    bool Save(TGruppaParametrov* root) { return SaveSettingsFile(root, file.c_str()); }

    // The outcome that every failed save must have: false, the previous bytes under the name,
    // nothing else in the folder, and exactly the one message.
    void ExpectIntactAfterFailure(bool result, const std::string& before,
                                  const std::vector<Message>& messages) {
        // The messages are passed in because a save in a forked child reports through the pipe and
        // not to the recorder of this process. The listing also requires that a .bak file which
        // lay there before the save is gone.
        EXPECT_FALSE(result);
        EXPECT_EQ(Contents(file), before);
        EXPECT_EQ(Listing(folder.Path()), Names{"settings.ini"});
        EXPECT_EQ(messages, std::vector<Message>{SaveFailure(file)});
    }

    testing_shared::ScratchFolder folder{"orvanta_save_"};
    // The path is built from folder, and members are initialised in the order of their
    // declaration, so folder has to stand above it.
    std::string file = folder / "settings.ini";
    testing_shared::ReportRecorder recorder;
};

TEST_F(SettingsWriteTest, TheExampleTreeIsWrittenByteForByteIntoANewFile) {
    auto root = ExampleTree();
    EXPECT_TRUE(Save(root.get()));
    EXPECT_EQ(Contents(file), kExampleBytes);
    EXPECT_EQ(Listing(folder.Path()), Names{"settings.ini"});
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(SettingsWriteTest, TreeShapesGiveTheirExactBytes) {
    struct Row {
        const char* sentence;
        std::function<void(TGruppaParametrov*)> build;
        const char* bytes;
    };
    // Every row builds its tree in a fresh root. The link rows need the target's pointer, which is
    // why Add gives it back.
    const Row rows[] = {
        {"a tree with no group besides the root writes an empty file", [](TGruppaParametrov*) {},
         ""},
        {"groups without parameters write their section line and an empty line",
         [](TGruppaParametrov* root) {
             Group(root, "P");
             Group(root, "P.Q");
         },
         "[P]\r\n\r\n[P.Q]\r\n\r\n"},
        {"sections follow the order of creation, not of names",
         [](TGruppaParametrov* root) {
             // Zeta is made first and stays first, although Alpha would come before it by name.
             Add(Group(root, "Zeta"), new FixedParameter("k", "1"));
             Add(Group(root, "Alpha"), new FixedParameter("k", "2"));
         },
         "[Zeta]\r\nk=1\r\n\r\n[Alpha]\r\nk=2\r\n\r\n"},
        {"a join group and its sub-groups write nothing, links are skipped elsewhere",
         [](TGruppaParametrov* root) {
             TGruppaParametrov* declared = Group(root, "D");
             TParametrIniFayla* own = Add(declared, new FixedParameter("own", "5"));
             Add(Group(root, "D.Sub"), new FixedParameter("deep", "6"));
             // The last argument makes J a join group. That silences J.Inner with its own
             // parameter too, while the link put into D is passed over and the rest of D is
             // written: own=5 appears once.
             TGruppaParametrov* joined = FindOrCreateGroup(root, "J", 0, 1);
             Add(joined, new TpifLink(own));
             Add(Group(root, "J.Inner"), new FixedParameter("hidden", "7"));
             Add(declared, new TpifLink(own));
         },
         "[D]\r\nown=5\r\n\r\n[D.Sub]\r\ndeep=6\r\n\r\n"},
        {"a declared group filled only with links writes its section and its sub-groups",
         [](TGruppaParametrov* root) {
             // Page is not a join group, so it keeps its section line even though both of its
             // parameters are links; the linked values appear only under Page.One and Page.Two.
             TGruppaParametrov* page = Group(root, "Page");
             TParametrIniFayla* a = Add(Group(root, "Page.One"), new FixedParameter("a", "1"));
             TParametrIniFayla* b = Add(Group(root, "Page.Two"), new FixedParameter("b", "2"));
             Add(page, new TpifLink(a));
             Add(page, new TpifLink(b));
         },
         "[Page]\r\n\r\n[Page.One]\r\na=1\r\n\r\n[Page.Two]\r\nb=2\r\n\r\n"},
        {"a group with an empty name writes no block but its sub-groups do, below a blank",
         [](TGruppaParametrov* root) {
             // The path starts with an empty name, so S lies below a group without one, reached
             // here through its parent. The parameter lost, added to that group, is not in the
             // expected bytes.
             TGruppaParametrov* nameless = Group(root, "[.S]")->parent;
             ASSERT_TRUE(nameless->name.IsEmpty());
             Add(nameless, new FixedParameter("lost", "1"));
             Add(Group(nameless, "S"), new FixedParameter("k", "2"));
         },
         "[ .S]\r\nk=2\r\n\r\n"},
        {"hidden groups and parameters are written, values keep their blanks",
         [](TGruppaParametrov* root) {
             TGruppaParametrov* group = Group(root, "H");
             // shown is 0 for the group and for one of its parameters, and both still appear in
             // the file. The blanks around "spaced" are written as they are.
             group->shown = 0;
             Add(group, new FixedParameter("off", " spaced ", kKindText))->shown = 0;
             Add(group, new FixedParameter("on", "x", kKindText))->shown = 1;
         },
         "[H]\r\noff= spaced \r\non=x\r\n\r\n"},
        {"a group name holding a dot is written with the dot doubled",
         [](TGruppaParametrov* root) {
             // Two dots in a path stand for one dot inside a name, so this makes the single group
             // "V.1" and not V with a sub-group. Written as [V.1], it would be read back as two
             // levels.
             TGruppaParametrov* dotted = Group(root, "[V..1]");
             ASSERT_EQ(dotted->name, TAnsiString("V.1"));
             Add(Group(dotted, "Sub"), new FixedParameter("k", "1"));
         },
         "[V..1]\r\n\r\n[V..1.Sub]\r\nk=1\r\n\r\n"},
        {"names and values are written as their 1251 bytes",
         [](TGruppaParametrov* root) {
             Add(Group(root, "Сеть"_cp), new FixedParameter("Адрес"_cp, "Москва"_cp, kKindText));
         },
         "[Сеть]\r\nАдрес=Москва\r\n\r\n"_cp},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        auto root = NewRoot();
        row.build(root.get());
        EXPECT_TRUE(Save(root.get()));
        EXPECT_EQ(Contents(file), row.bytes);
    }
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(SettingsWriteTest, AWrittenFileReadsBackIntoTheSameTree) {
    // Every section and key that is written must name the same group and parameter again when
    // the file is read, or the next start would stop at an undeclared key; a group name with a
    // dot is the case that needs care.
    ReadingState state;
    state.rootGroup = NewRoot();
    // Read without care for the doubled dot, the section would lead to a new group V, and the key
    // Name in it would be undeclared.
    TGruppaParametrov* dotted = Group(state.rootGroup.get(), "[V..1]");
    auto* outer = Add(dotted, new TpifAnsiString("Name", "  spaced  ", 0, 0, kBrowseNone));
    auto* inner = Add(Group(dotted, "Sub"), new TpifAnsiString("k", "v", 0, 0, kBrowseNone));
    EXPECT_TRUE(Save(state.rootGroup.get()));
    // The values are changed after the save, so the expected ones can only come out of the file.
    outer->value = "changed";
    inner->value = "changed";

    TTekstoviyFayl reader(file.c_str());
    reader.SetLineHandler(OnSettingsLine, &state);
    EXPECT_TRUE(reader.Read());
    EXPECT_EQ(inner->value, TAnsiString("v"));
    EXPECT_EQ(outer->value, TAnsiString("spaced"));  // blanks at the ends are trimmed on reading
    // Still one group below the root and one below V.1: reading made no second group beside the
    // old ones.
    EXPECT_EQ(state.rootGroup->subgroups.Count(), 1u);
    EXPECT_EQ(dotted->subgroups.Count(), 1u);
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(SettingsWriteTest, SortedSubgroupsAreWrittenInTheirNewOrder) {
    auto root = NewRoot();
    Group(root.get(), "c");
    Group(root.get(), "B");
    Group(root.get(), "a");
    Group(root.get(), "B.z");
    Group(root.get(), "B.y");
    // The expected order a, B, c shows that case is ignored, since by bytes B would come before a.
    // The sort goes down into the sub-groups as well, putting B.y before B.z.
    SortSubgroupsByName(root.get());
    EXPECT_TRUE(Save(root.get()));
    EXPECT_EQ(Contents(file), "[a]\r\n\r\n[B]\r\n\r\n[B.y]\r\n\r\n[B.z]\r\n\r\n[c]\r\n\r\n");
}

TEST_F(SettingsWriteTest, SavingFlagIsOnOnlyWhileTheTreeIsWritten) {
    auto root = NewRoot();
    TGruppaParametrov* group = Group(root.get(), "L");
    TpifEnumValueList names;
    for (auto [label, number] : {std::pair{"Один"_cp, 1u}, std::pair{"Два"_cp, 2u}}) {
        TpifEnumValue* value = new TpifEnumValue(label, number);
        std::int32_t index = 0;
        ASSERT_TRUE(names.add(value, index));
    }
    // coded and named hold the same number 2 and differ only in the argument before the list: with
    // 1 the file gets the number, with 0 the label. negative holds 0xFFFFFFFF, which is written as
    // the signed number -1.
    TpifEnum* coded = Add(group, new TpifEnum("coded", 2, 0, 1, names));
    Add(group, new TpifEnum("named", 2, 0, 0, names));
    Add(group, new TpifEnum("negative", 0xFFFFFFFFu, 0, 1, names));
    FixedParameter* probe = Add(group, new FixedParameter("probe", "p"));

    EXPECT_FALSE(savingFlag);
    EXPECT_TRUE(Save(root.get()));
    EXPECT_FALSE(savingFlag);
    // Exactly one entry, so the writer asked for the text once, and the flag was on at that
    // moment.
    EXPECT_EQ(probe->sawSavingFlag, std::vector<bool>{true});
    EXPECT_EQ(Contents(file), "[L]\r\ncoded=2\r\nnamed=Два\r\nnegative=-1\r\nprobe=p\r\n\r\n"_cp);
    EXPECT_EQ(coded->ToText(), TAnsiString("Два"_cp));  // the display form outside a save

    // With a budget of 0 the first byte already fails; the flag has to go off on this way out too.
    platform::SetWriteFailureAfter(0);
    EXPECT_FALSE(Save(root.get()));
    EXPECT_FALSE(savingFlag);
}

TEST_F(SettingsWriteTest, WriteGroupPrefixesTheParentPathAndStopsAtTheFirstFailure) {
    auto root = ExampleTree();
    TAnsiString path = "A";
    TGruppaParametrov* a = FindGroupByPath(root.get(), path);
    ASSERT_NE(a, nullptr);
    const std::string out = folder / "out";
    platform::FileHandle handle = open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_NE(handle, platform::kInvalidFile);
    {
        TSettingsOutput output(handle);
        EXPECT_TRUE(WriteGroup(a, output, "Top"));
        EXPECT_TRUE(output.Flush());
    }
    EXPECT_TRUE(platform::CloseFile(handle));
    EXPECT_EQ(Contents(out), "[Top.A]\r\nx=1\r\ny=abc\r\n\r\n[Top.A.B]\r\nz=\r\n\r\n");

    // A disk that fills after 100 bytes: the group reports the failure and not one byte more
    // goes out, neither from it nor from a group written after it.
    auto big = BigTree();
    fs::remove(out);
    handle = open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_NE(handle, platform::kInvalidFile);
    platform::SetWriteFailureAfter(100);
    {
        TSettingsOutput output(handle);
        EXPECT_FALSE(WriteGroup(big.get(), output, ""));
        EXPECT_TRUE(output.Failed());
        EXPECT_FALSE(WriteGroup(root.get(), output, ""));
        EXPECT_FALSE(output.Flush());
    }
    platform::SetWriteFailureAfter(-1);
    EXPECT_TRUE(platform::CloseFile(handle));
    EXPECT_EQ(fs::file_size(out), 100u);
}

// The output hands full blocks to a second thread and writes a piece larger than a block on its
// own: the file holds every byte in the order written, however the pieces fall.
TEST_F(SettingsWriteTest, TheOutputKeepsTheOrderOfBlocksAndOfPiecesLargerThanABlock) {
    const std::string out = folder / "ordered";
    const platform::FileHandle handle =
        open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_NE(handle, platform::kInvalidFile);
    std::string expected;
    {
        TSettingsOutput output(handle);
        const auto write = [&](const std::string& piece) {
            EXPECT_TRUE(output.Write(piece.data(), piece.size()));
            expected += piece;
        };
        for (int i = 0; i < 300; ++i) {
            write("line " + std::to_string(i) + std::string(700, static_cast<char>('a' + i % 26)) +
                  "\r\n");
            if (i == 150) {
                write(std::string(3 * TSettingsOutput::kBufferSize + 5, 'L'));
            }
        }
        EXPECT_TRUE(output.Flush());
    }
    EXPECT_TRUE(platform::CloseFile(handle));
    EXPECT_EQ(Contents(out), expected);
}

TEST_F(SettingsWriteTest, ASuccessfulSaveReplacesTheFileAndLeavesNoBackup) {
    WriteFile(file, "[Old]\r\nk=0\r\n");
    // The stale copy bears the name that the save uses for its own safety copy; it must be gone
    // after a success as well.
    WriteFile(file + ".bak", "stale safety copy");
    auto root = ExampleTree();
    EXPECT_TRUE(Save(root.get()));
    EXPECT_EQ(Contents(file), kExampleBytes);
    EXPECT_EQ(Listing(folder.Path()), Names{"settings.ini"});
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(SettingsWriteTest, NoTreeTouchesNothingAndSaysNothing) {
    WriteFile(file, "old");
    WriteFile(file + ".bak", "older");
    // Without a tree the function returns before it looks at the file, so even the old .bak stays,
    // and the caller gets false without a message.
    EXPECT_FALSE(SaveSettingsFile(nullptr, file.c_str()));
    EXPECT_EQ(Contents(file), "old");
    EXPECT_EQ(Contents(file + ".bak"), "older");
    EXPECT_EQ(Listing(folder.Path()), (Names{"settings.ini", "settings.ini.bak"}));
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(SettingsWriteTest, TheNewFileKeepsThePermissionBitsOfTheOldOne) {
    const mode_t oldMask = umask(022);
    // 0666 is the row that the umask would spoil: a new file gets only 0644 under 022, so the mode
    // has to be set on its own. 0444 shows that a read-only file is still replaced.
    for (const unsigned mode : {0600u, 0666u, 0640u, 0444u}) {
        SCOPED_TRACE(mode);
        WriteFile(file, "old");
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
        auto root = ExampleTree();
        EXPECT_TRUE(Save(root.get()));
        EXPECT_EQ(Contents(file), kExampleBytes);
        EXPECT_EQ(ModeOf(file), mode);
        // Removed so that WriteFile can start anew; after the 0444 row an ordinary user could not
        // open the file for writing.
        fs::remove(file);
    }
    umask(oldMask);
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(SettingsWriteTest, ANewFileIsCreatedWithTheUsualModeLessTheUmask) {
    // The umask belongs to the whole process, so the old one returns before the first expectation.
    // 0666 without the bits of 027 leaves 0640.
    const mode_t oldMask = umask(027);
    auto root = ExampleTree();
    const bool saved = Save(root.get());
    umask(oldMask);
    EXPECT_TRUE(saved);
    EXPECT_EQ(ModeOf(file), 0640u);
}

TEST_F(SettingsWriteTest, TheOwnerIsKeptWhereTheProcessMaySetIt) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root may give a file to another user";
    }
    WriteFile(file, "old");
    // A file that root creates belongs to root, so the save has to hand the new one over to keep
    // this owner and group.
    ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
    auto root = ExampleTree();
    EXPECT_TRUE(Save(root.get()));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
}

TEST_F(SettingsWriteTest, AFileWithASecondHardLinkIsWrittenInPlace) {
    // A rename would give the name a new file and leave the old bytes under the other name.
    const std::string other = folder / "elsewhere.ini";
    WriteFile(file, "[Old]\r\nk=0\r\n");
    ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
    const auto inode = InodeOf(file);
    auto root = ExampleTree();
    EXPECT_TRUE(Save(root.get()));
    EXPECT_EQ(Contents(file), kExampleBytes);
    EXPECT_EQ(Contents(other), kExampleBytes);
    // The same inode and a link count of 2 show that both names still lead to one file.
    EXPECT_EQ(InodeOf(file), inode);
    EXPECT_EQ(fs::hard_link_count(file), 2u);
    EXPECT_EQ(Listing(folder.Path()), (Names{"elsewhere.ini", "settings.ini"}));
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(SettingsWriteTest, AWriteInPlaceThatFailsPutsThePreviousBytesBack) {
    // A file with a second link is written in place; when that write fails, the previous bytes
    // go back into the same file from the safety copy. Where even that fails, the copy stays.
    const std::string before = "[Old]\r\nk=0\r\n";
    const std::string other = folder / "elsewhere.ini";
    auto big = BigTree();
    {
        SCOPED_TRACE("a file-size limit stops the new bytes, the old ones fit");
        WriteFile(file, before);
        ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
        const auto inode = InodeOf(file);
        const ChildOutcome outcome = RunInChild(
            [] { return testing_shared::LimitFileSize(100000); }, [&] { return Save(big.get()); });
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.messages, std::vector<Message>{SaveFailure(file)});
        EXPECT_EQ(Contents(file), before);
        EXPECT_EQ(Contents(other), before);
        EXPECT_EQ(InodeOf(file), inode);
        EXPECT_EQ(Listing(folder.Path()), (Names{"elsewhere.ini", "settings.ini"}));
        fs::remove(other);
    }
    {
        SCOPED_TRACE("the disk fills while the new bytes are written and stays full");
        WriteFile(file, before);
        ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
        // The safety copy still fits, 10 bytes of the new contents too, then nothing.
        platform::SetWriteFailureAfter(static_cast<std::int64_t>(before.size()) + 10);
        EXPECT_FALSE(Save(big.get()));
        platform::SetWriteFailureAfter(-1);
        // The file holds what the failed attempt to restore it left; the copy holds the rest.
        EXPECT_EQ(Contents(file + ".bak"), before);
        EXPECT_EQ(Listing(folder.Path()),
                  (Names{"elsewhere.ini", "settings.ini", "settings.ini.bak"}));
        EXPECT_EQ(recorder.Reports(), std::vector<Message>{SaveFailure(file)});
    }
}

TEST_F(SettingsWriteTest, AclAndExtendedAttributesAreKept) {
    WriteFile(file, "old");
    if (setxattr(file.c_str(), "user.origin", "kept", 4, 0) != 0) {
        GTEST_SKIP() << "no user attributes on the file system of /tmp: " << strerror(errno);
    }
    const std::string acl = AclValue(kNobody, 0x04);
    if (setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
        GTEST_SKIP() << "no ACL on the file system of /tmp: " << strerror(errno);
    }
    // On a file with an ACL, chmod puts the group bits into the mask entry. 0640 gives the mask 4,
    // the value it already has, so the mode and the ACL agree.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    const Attributes before = AttributesOf(file);
    // Both attributes must really be on the file, or the comparison after the save would prove
    // nothing about them.
    ASSERT_EQ(before.size(), 2u);
    auto root = ExampleTree();
    EXPECT_TRUE(Save(root.get()));
    EXPECT_EQ(Contents(file), kExampleBytes);
    EXPECT_EQ(AttributesOf(file), before);
    EXPECT_EQ(ModeOf(file), 0640u);

    // A folder's default ACL would give the new file an ACL that the old one did not have.
    fs::remove(file);
    WriteFile(file, "old");
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    const std::string defaults = AclValue(kNobody, 0x07);
    // Set only after the file was written, since the file would otherwise have taken over the
    // default ACL itself and there would be no difference to see.
    ASSERT_EQ(setxattr(folder.Path().c_str(), "system.posix_acl_default", defaults.data(),
                       defaults.size(), 0),
              0);
    EXPECT_TRUE(Save(root.get()));
    EXPECT_EQ(AttributesOf(file), Attributes{});
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(Listing(folder.Path()), Names{"settings.ini"});
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(SettingsWriteTest, AnotherUsersFileKeepsItsOwnerOrIsLeftAlone) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root may give files to other users and become one";
    }
    // The saver (nobody) may not give a new file to the owner, so the file is written in place
    // where it may write it, and left alone where it may not.
    constexpr uid_t kOwner = 1234;
    struct Row {
        const char* sentence;
        unsigned folderMode;
        unsigned fileMode;
        bool saved;
    };
    // In the last row nobody could replace the file, because the folder is open to all, but the
    // new file would then belong to nobody. The save has to fail instead.
    const Row rows[] = {
        {"a writable file in a writable folder keeps its owner", 0777, 0666, true},
        {"a writable file in a sticky folder keeps its owner", 01777, 0666, true},
        {"a read-only file in a sticky folder is left alone, no safety copy stays", 01777, 0644,
         false},
        {"a read-only file in a writable folder is left alone", 0777, 0644, false},
    };
    const std::string before = "[Old]\r\nk=0\r\n";
    auto root = ExampleTree();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        fs::remove(file);
        // Writing needs access as root to a file that the row before gave to another user, hence
        // the fresh start with remove.
        WriteFile(file, before);
        ASSERT_EQ(chown(file.c_str(), kOwner, kOwner), 0);
        ASSERT_EQ(chmod(file.c_str(), row.fileMode), 0);
        ASSERT_EQ(chmod(folder.Path().c_str(), row.folderMode), 0);
        const auto inode = InodeOf(file);
        const ChildOutcome outcome = RunInChild(
            [] {
                // The order counts: once the user id is changed, the process may no longer change
                // its groups. All three ids are set, so there is no way back to root.
                return setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
                       setresuid(kNobody, kNobody, kNobody) == 0;
            },
            [&] { return Save(root.get()); });
        ASSERT_EQ(chmod(folder.Path().c_str(), 0700), 0);
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kOwner);
        EXPECT_EQ(st.st_gid, kOwner);
        EXPECT_EQ(st.st_mode & 07777, row.fileMode);
        // The inode is checked in the successful rows as well, where it shows that the file was
        // written in place.
        EXPECT_EQ(st.st_ino, inode);
        EXPECT_EQ(Listing(folder.Path()), Names{"settings.ini"});
        if (row.saved) {
            EXPECT_EQ(outcome.exitCode, 1);
            EXPECT_EQ(Contents(file), kExampleBytes);
            EXPECT_TRUE(outcome.messages.empty());
        } else {
            // Exit code 0 means that the save answered false; code 2, a failed change of user,
            // would pass as the same here.
            ExpectIntactAfterFailure(outcome.exitCode == 1, before, outcome.messages);
        }
    }
}

TEST_F(SettingsWriteTest, ASymbolicLinkIsSavedThroughToItsTargetAndStays) {
    fs::create_directory(folder / "real");
    const std::string target = folder / "real/target.ini";
    WriteFile(target, "old");
    // The target is given relative to the folder of the link, so the save has to resolve it from
    // there and not from the working directory.
    fs::create_symlink("real/target.ini", file);
    auto root = ExampleTree();
    EXPECT_TRUE(Save(root.get()));
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(fs::read_symlink(file).string(), "real/target.ini");
    EXPECT_EQ(Contents(target), kExampleBytes);
    EXPECT_EQ(Listing(folder.Path()), (Names{"real", "settings.ini"}));
    // No temporary file or safety copy stays beside the target either.
    EXPECT_EQ(Listing(folder / "real"), Names{"target.ini"});

    // A link whose target does not exist yet creates the target.
    fs::remove(target);
    EXPECT_TRUE(Save(root.get()));
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(Contents(target), kExampleBytes);
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(SettingsWriteTest, AFailingWriteKeepsThePreviousFile) {
    const std::string before = "[Old]\r\nk=0\r\n";
    struct Row {
        const char* sentence;
        std::int64_t budget;
    };
    // -1 is no budget but a mark for one byte less than the whole file, a size that is known only
    // after the first save below.
    const Row rows[] = {
        {"the very first write fails", 0},
        {"a write fails in the middle of a line", 7},
        {"a write fails after whole blocks went out", 3 * TSettingsOutput::kBufferSize + 10},
        {"only the last byte is missing", -1},
    };
    auto root = BigTree();
    ASSERT_TRUE(Save(root.get()));
    const std::int64_t total = static_cast<std::int64_t>(fs::file_size(file));
    // The third row needs a file of more than three blocks and 10 bytes; otherwise its budget
    // would never run out.
    ASSERT_GT(total, static_cast<std::int64_t>(4 * TSettingsOutput::kBufferSize));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        WriteFile(file, before);
        // The stale copy must not survive a failed save, nor be taken for the previous contents.
        WriteFile(file + ".bak", "stale");
        recorder.Clear();
        // The budget is taken off again before the checks, so that it limits the save alone.
        platform::SetWriteFailureAfter(row.budget >= 0 ? row.budget : total - 1);
        const bool result = Save(root.get());
        platform::SetWriteFailureAfter(-1);
        ExpectIntactAfterFailure(result, before, recorder.Reports());
    }
}

TEST_F(SettingsWriteTest, AFailedSaveOfANewFileLeavesNoFileBehind) {
    auto root = ExampleTree();
    platform::SetWriteFailureAfter(5);
    EXPECT_FALSE(Save(root.get()));
    // There was no file before, so a failure must leave an empty folder rather than the 5 bytes
    // that could be written.
    EXPECT_TRUE(Listing(folder.Path()).empty());
    EXPECT_EQ(recorder.Reports(), std::vector<Message>{SaveFailure(file)});
}

TEST_F(SettingsWriteTest, AFileSizeLimitStopsTheSavePartWayThrough) {
    const std::string before = "[Old]\r\nk=0\r\n";
    WriteFile(file, before);
    auto root = BigTree();
    const ChildOutcome outcome = RunInChild([] { return testing_shared::LimitFileSize(100000); },
                                            [&] { return Save(root.get()); });
    EXPECT_EQ(outcome.exitCode, 0);
    ExpectIntactAfterFailure(false, before, outcome.messages);
}

TEST_F(SettingsWriteTest, AFolderThatTheUserMayNotWriteKeepsThePreviousFile) {
    const std::string before = "[Old]\r\nk=0\r\n";
    WriteFile(file, before);
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    auto root = ExampleTree();
    std::function<bool()> prepare;
    if (geteuid() == 0) {
        // Root writes everywhere: the child becomes an ordinary user, for whom the folder and
        // the file are read-only.
        ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
        prepare = [] {
            return setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
                   setresuid(kNobody, kNobody, kNobody) == 0;
        };
    } else {
        // An ordinary user owns the file and could still write into it; what the folder forbids is
        // any new name beside it. The save is expected to fail even so.
        ASSERT_EQ(chmod(folder.Path().c_str(), 0555), 0);
        prepare = [] { return true; };
    }
    const ChildOutcome outcome = RunInChild(prepare, [&] { return Save(root.get()); });
    // Emptying the folder at the end needs write permission on it.
    ASSERT_EQ(chmod(folder.Path().c_str(), 0700), 0);
    EXPECT_EQ(outcome.exitCode, 0);
    ExpectIntactAfterFailure(false, before, outcome.messages);
}

// Between the load and the save another user swaps the name for a link to a private file of the
// saver: the save is refused with the save message, and the private file keeps its bytes.
TEST_F(SettingsWriteTest, ANameSwappedForALinkSinceTheLoadIsRefusedAndReported) {
    auto root = ExampleTree();
    const std::string before = "[Old]\r\nKey=1\r\n";
    WriteFile(file, before);
    const std::optional<FileIdentity> loaded = IdentifyFile(file.c_str());
    ASSERT_TRUE(loaded.has_value());
    const std::string secret = folder / "secret";
    WriteFile(secret, "private");
    fs::rename(file, folder / "moved.ini");
    fs::create_symlink(secret, file);

    EXPECT_FALSE(SaveSettingsFile(root.get(), file.c_str(), nullptr, loaded));
    EXPECT_EQ(Contents(secret), "private");
    EXPECT_EQ(Contents(folder / "moved.ini"), before);
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(Listing(folder.Path()), (Names{"moved.ini", "secret", "settings.ini"}));
    EXPECT_EQ(recorder.Reports(), std::vector<Message>{SaveFailure(file)});

    // The file as loaded, back under its name, saves.
    fs::remove(file);
    fs::rename(folder / "moved.ini", file);
    EXPECT_TRUE(SaveSettingsFile(root.get(), file.c_str(), nullptr, loaded));
    EXPECT_NE(Contents(file), before);
    EXPECT_EQ(recorder.Reports().size(), 1u);
}

TEST_F(SettingsWriteTest, NamesThatCannotBeSavedAreReportedAndLeftAlone) {
    auto root = ExampleTree();
    fs::create_directory(file);
    // The file inside shows whether the folder that bears the settings file's name was emptied or
    // replaced.
    WriteFile(file + "/inside", "kept");
    EXPECT_FALSE(Save(root.get()));
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(Listing(folder.Path()), Names{"settings.ini"});
    EXPECT_EQ(Contents(file + "/inside"), "kept");

    // The parent folder is missing, and the save has to report that without creating it.
    const std::string missing = folder / "no such folder/settings.ini";
    EXPECT_FALSE(SaveSettingsFile(root.get(), missing.c_str()));
    EXPECT_EQ(Listing(folder.Path()), Names{"settings.ini"});
    EXPECT_EQ(recorder.Reports(), (std::vector<Message>{SaveFailure(file), SaveFailure(missing)}));
}

}  // namespace
