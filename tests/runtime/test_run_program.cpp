// The process starter over the scripted launcher: its environment list and
// block, its messages, and every path of the piped start.

#include "runtime/run_program.h"

#include "platform/process_fake.h"
#include "support/capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using NPlatform::CFakeProcessLauncher;
using NPlatform::EWait;
using NPlatform::TFakeScript;
using NPlatform::TStartResult;
using TEntries = std::vector<std::pair<std::string, std::string>>;

// Sets up a launcher, a log and a logger for each test. A CRunProgram is given only the logger,
// yet its starts land in launcher.runs and follow launcher.scripts, so the launcher has to live as
// long as the starters do.
class RunProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Trace is the lowest level used, so the dump of the environment is captured together with
        // the other messages.
        logger = orb_test::makeCapturingLogger("starter", log, log4cxx::Level::getTrace());
    }

    // Copies the list in its own order, because that order is part of what the tests compare.
    TEntries entries(const NMisc::CRunProgram& run) const {
        return TEntries(run.environment().begin(), run.environment().end());
    }
    // Puts the level before each message, for tests that check the whole course of a call.
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        for (const auto& line : log)
            result.push_back(line.level + " " + line.message);
        return result;
    }
    // Picks the messages of one level and leaves the level name out of them.
    std::vector<std::string> lines(const std::string& level) const {
        std::vector<std::string> result;
        for (const auto& line : log)
            if (line.level == level)
                result.push_back(line.message);
        return result;
    }

    CFakeProcessLauncher launcher;
    // Declared before the logger that writes into it, and so destroyed after the logger pointer.
    std::vector<orb_test::TLogLine> log;
    log4cxx::LoggerPtr logger;
};

// ---- the environment list ---------------------------------------------------------

TEST_F(RunProgramTest, CurrentEnvironmentSkipsTextsWithoutAName) {
    // The first equals sign splits a text: "B=x=y" is B with the value "x=y", and "EMPTY=" is a
    // variable with an empty value. A text that starts with the sign or has none is left out with
    // a warning, and the call still succeeds.
    launcher.environmentTexts = {"A=1",   "=C:=C:\\w", "NOEQUALS", "Path=/bin:/usr/bin",
                                 "B=x=y", "EMPTY="};
    NMisc::CRunProgram run(logger);
    // Reading the host's environment starts a new list and does not add to the old one, so this
    // entry must be gone afterwards. Its own message is cleared from the log to leave only those
    // of the reading.
    run.replaceVariable("OLD", "gone");
    log.clear();
    ASSERT_TRUE(run.obtainCurrentEnvironment());
    EXPECT_EQ(entries(run),
              (TEntries{{"A", "1"}, {"Path", "/bin:/usr/bin"}, {"B", "x=y"}, {"EMPTY", ""}}));
    EXPECT_EQ(
        lines(),
        (std::vector<std::string>{
            "DEBUG Process starter: obtaining current environment: ",
            "WARN Variable name is invalid (key/val separator is the first character) for the "
            "following variable definition: '=C:=C:\\w'.",
            "WARN The key/val separator not found for the following variable definition: "
            "'NOEQUALS'."}));
}

TEST_F(RunProgramTest, UnreadableEnvironmentLeavesTheListEmpty) {
    launcher.environmentFails = true;
    NMisc::CRunProgram run(logger);
    // The failure has to empty the list too. If this entry stayed, a later start would hand the
    // child an old list as if it were the current one.
    run.replaceVariable("OLD", "gone");
    EXPECT_FALSE(run.obtainCurrentEnvironment());
    EXPECT_TRUE(run.environment().empty());
    EXPECT_EQ(lines("ERROR"), std::vector<std::string>{
                                  "Process starter: environment cannot be loaded. System error: 5 "
                                  "(Input/output error)."});
}

// Setting removes every entry whose name matches without regard to case and appends one with the
// new spelling. Pushing changes each matching entry where it stands and keeps its spelling;
// without a match it appends the bare value. The value brings its own separator, as "/t/bin:"
// before "/bin" shows, and nothing is put between them.
TEST_F(RunProgramTest, SettingAndPushingKeepTheListOrder) {
    struct {
        const char* name;
        TEntries start;
        void (*change)(NMisc::CRunProgram&);
        TEntries expected;
    } cases[] = {
        {"set: another case replaces and moves to the end",
         {{"tvx_home", "/a"}, {"Path", "/bin"}},
         [](NMisc::CRunProgram& r) { r.replaceVariable("TVX_HOME", "/b"); },
         {{"Path", "/bin"}, {"TVX_HOME", "/b"}}},
        {"set: every case of the name goes",
         {{"tvx_home", "/a"}, {"TVX_HOME", "/old"}, {"Z", "z"}},
         [](NMisc::CRunProgram& r) { r.replaceVariable("TVX_HOME", "/b"); },
         {{"Z", "z"}, {"TVX_HOME", "/b"}}},
        {"front: every case of the name gets the value",
         {{"Path", "/bin"}, {"PATH", "/usr/bin"}},
         [](NMisc::CRunProgram& r) { r.pushValueFront("PATH", "/t/bin:"); },
         {{"Path", "/t/bin:/bin"}, {"PATH", "/t/bin:/usr/bin"}}},
        {"set: a new name is appended",
         {{"A", "1"}},
         [](NMisc::CRunProgram& r) { r.replaceVariable("B", "2"); },
         {{"A", "1"}, {"B", "2"}}},
        {"front: prefixes in place and keeps the name",
         {{"Path", "/bin"}, {"Z", "z"}},
         [](NMisc::CRunProgram& r) { r.pushValueFront("PATH", "/t/bin:"); },
         {{"Path", "/t/bin:/bin"}, {"Z", "z"}}},
        {"front: without the variable appends the value alone",
         {{"Z", "z"}},
         [](NMisc::CRunProgram& r) { r.pushValueFront("PATH", "/t/bin:"); },
         {{"Z", "z"}, {"PATH", "/t/bin:"}}},
        {"front: two pushes end in reverse order",
         {{"PATH", "/bin"}},
         [](NMisc::CRunProgram& r) {
             // Each push goes before the one made earlier: "/bin" becomes "/first:/bin" and then
             // "/second:/first:/bin". The directory that is to be searched first has to be pushed
             // last.
             r.pushValueFront("PATH", "/first:");
             r.pushValueFront("PATH", "/second:");
         },
         {{"PATH", "/second:/first:/bin"}}},
    };
    for (const auto& c : cases) {
        // The start list goes in through the launcher's texts, since only that way can two
        // spellings of one name stand side by side. Building it with replaceVariable would let the
        // second spelling remove the first.
        launcher.environmentTexts.clear();
        for (const auto& entry : c.start)
            launcher.environmentTexts.push_back(entry.first + "=" + entry.second);
        NMisc::CRunProgram run(logger);
        ASSERT_TRUE(run.obtainCurrentEnvironment());
        c.change(run);
        EXPECT_EQ(entries(run), c.expected) << c.name;
    }
}

TEST_F(RunProgramTest, SettersLogWhatTheyDo) {
    NMisc::CRunProgram run(logger);
    run.replaceVariable("TVX_HOME", "/k/TVX");
    run.pushValueFront("PATH", "/k/TVX/bin:");
    // "$PATH" in the message is a notation for the former value. It is written here although the
    // starter has no PATH at that time.
    EXPECT_EQ(lines(),
              (std::vector<std::string>{"DEBUG Process starter: setting variable: TVX_HOME=/k/TVX",
                                        "DEBUG Process starter: pushing value to front: "
                                        "PATH=/k/TVX/bin:$PATH"}));
}

TEST_F(RunProgramTest, FindVariableIgnoresCase) {
    NMisc::CRunProgram run(logger);
    // A name that begins another one is not that one: neither replaced
    // with it nor found for it.
    run.replaceVariable("Pa", "short");
    // Must leave "Pa" in the list; a comparison over the length of the shorter name would remove
    // it.
    run.replaceVariable("Path", "/bin");
    run.replaceVariable("OTHER", "x");
    // An assertion that stops the test, because the next check reads through the iterator.
    ASSERT_NE(run.findVariable("PATH"), run.environment().end());
    EXPECT_EQ(run.findVariable("pAtH")->first, "Path");
    // "PAT" is longer than "Pa" and shorter than "Path", so it must find neither.
    EXPECT_EQ(run.findVariable("PAT"), run.environment().end());
    ASSERT_NE(run.findVariable("pa"), run.environment().end());
    EXPECT_EQ(run.findVariable("pa")->second, "short");
}

TEST_F(RunProgramTest, EnvironmentBlock) {
    NMisc::CRunProgram run(logger);
    // An empty list gives no block at all, which is different from a block without variables.
    EXPECT_FALSE(run.createEnvironmentBlock());
    run.replaceVariable("Z", "last");
    run.replaceVariable("A", "");
    run.replaceVariable("Path", "/bin");
    const auto block = run.createEnvironmentBlock();
    ASSERT_TRUE(block);
    // The length has to be given, since the text contains NULs. It is made of 7 bytes for Z, 3 for
    // A, 10 for Path and 1 closing NUL. The entries stand in the order in which they were set, not
    // sorted.
    const std::string expected("Z=last\0A=\0Path=/bin\0\0", 21);
    EXPECT_EQ(std::string(block->begin(), block->end()), expected);
    // Each variable takes its name, its value and two more bytes, for the equals sign and the NUL;
    // the last 1 is the NUL that closes the block.
    EXPECT_EQ(block->size(), (1 + 4 + 2) + (1 + 0 + 2) + (4 + 4 + 2) + 1u);
}

TEST_F(RunProgramTest, ChildGetsTheListOrTheHostEnvironment) {
    // A starter whose list was never filled passes the host's environment on.
    NMisc::CRunProgram inherit(logger);
    ASSERT_TRUE(inherit.runProgram("cmd /c tool.exe", true, NMisc::CREATE_NO_WINDOW));
    NMisc::CRunProgram own(logger);
    own.replaceVariable("Z", "1");
    own.replaceVariable("A", "2");
    ASSERT_TRUE(own.runProgram("cmd /c tool.exe", true, NMisc::CREATE_NO_WINDOW));
    ASSERT_EQ(launcher.runs.size(), 2u);
    EXPECT_TRUE(launcher.runs[0].inheritEnvironment);
    EXPECT_FALSE(launcher.runs[1].inheritEnvironment);
    // A list of its own replaces the host's environment and is not merged with it: the child sees
    // these two texts and no others, in list order.
    EXPECT_EQ(launcher.runs[1].environment, (std::vector<std::string>{"Z=1", "A=2"}));
}

// Five starts with changes between some of them. The second start repeats the first without a
// change, so an environment kept from one start to the next is used there, and each later change
// has to show in spite of it.
TEST_F(RunProgramTest, EveryChangeReachesTheNextChild) {
    NMisc::CRunProgram run(logger);
    run.replaceVariable("A", "1");
    ASSERT_TRUE(run.runProgram("cmd /c tool.exe", true, 0));
    ASSERT_TRUE(run.runProgram("cmd /c tool.exe", true, 0));
    run.replaceVariable("b", "2");
    ASSERT_TRUE(run.runProgram("cmd /c tool.exe", true, 0));
    // The entry keeps its spelling "b", so the child gets "b=0;2".
    run.pushValueFront("B", "0;");
    // The piped start is mixed in, as it has to pass on the same list as the other one.
    ASSERT_TRUE(run.createProcess("cmd /c tool.exe", 1000));
    // This writes to the entry through the iterator and calls no setter. A block kept from an
    // earlier start must not outlive the call to findVariable, or the child would still get A=1.
    run.findVariable("a")->second = "changed";
    ASSERT_TRUE(run.runProgram("cmd /c tool.exe", true, 0));
    ASSERT_EQ(launcher.runs.size(), 5u);
    const std::vector<std::vector<std::string>> expected = {
        {"A=1"}, {"A=1"}, {"A=1", "b=2"}, {"A=1", "b=0;2"}, {"A=changed", "b=0;2"}};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(launcher.runs[i].environment, expected[i]) << i;
    // A value holding a NUL ends its text there, and the rest becomes a
    // text of its own, as the block reads.
    run.replaceVariable("N", std::string("x\0Y=z", 5));
    ASSERT_TRUE(run.runProgram("cmd /c tool.exe", true, 0));
    EXPECT_EQ(launcher.runs.back().environment,
              (std::vector<std::string>{"A=changed", "b=0;2", "N=x", "Y=z"}));
}

// A prepared environment goes to another starter whole, its block shared,
// and the other starter logs what making it logged; a change after that is
// the other starter's own.
TEST_F(RunProgramTest, AdoptedEnvironmentTellsOfItsMaking) {
    launcher.environmentTexts = {"A=1", "NOEQUALS"};
    NMisc::CRunProgram first(logger);
    // Set before recording starts and dropped when the environment is read, so neither the
    // variable nor its message may reach the second starter.
    first.replaceVariable("BEFORE", "not kept");
    // From here on the starter keeps its messages next to logging them, so that prepared() can
    // hand them on.
    first.record();
    ASSERT_TRUE(first.obtainCurrentEnvironment());
    first.replaceVariable("TVX_WD", "/w");
    first.pushValueFront("A", "0:");
    // Five messages: the one for BEFORE and the four made while recording. Only those four are
    // expected from the second starter.
    const std::vector<std::string> making = lines();
    const auto prepared = first.prepared();
    ASSERT_TRUE(prepared->block);

    log.clear();
    // If adopting read the host's environment again, this value would show up; the second starter
    // must still have A as "0:1".
    launcher.environmentTexts = {"A=changed"};
    NMisc::CRunProgram second(logger);
    second.adopt(*prepared);
    EXPECT_EQ(lines(), std::vector<std::string>(making.end() - 4, making.end()));
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "DEBUG Process starter: obtaining current environment: ",
                           "WARN The key/val separator not found for the following variable "
                           "definition: 'NOEQUALS'.",
                           "DEBUG Process starter: setting variable: TVX_WD=/w",
                           "DEBUG Process starter: pushing value to front: A=0:$A"}));
    EXPECT_EQ(entries(second), (TEntries{{"A", "0:1"}, {"TVX_WD", "/w"}}));
    ASSERT_TRUE(second.runProgram("cmd /c tool.exe", true, 0));
    // A change after a start with the adopted block: the next child must see B, and the first
    // starter's list, checked at the end, must not.
    second.replaceVariable("B", "2");
    ASSERT_TRUE(second.runProgram("cmd /c tool.exe", true, 0));
    ASSERT_EQ(launcher.runs.size(), 2u);
    EXPECT_EQ(launcher.runs[0].environment, (std::vector<std::string>{"A=0:1", "TVX_WD=/w"}));
    EXPECT_EQ(launcher.runs[1].environment,
              (std::vector<std::string>{"A=0:1", "TVX_WD=/w", "B=2"}));
    EXPECT_EQ(entries(first), (TEntries{{"A", "0:1"}, {"TVX_WD", "/w"}}));
}

// An adopted environment's messages reach the logger as each level is taken,
// in their order, and a recording starter keeps them all, whatever the level.
TEST_F(RunProgramTest, AdoptedMessagesFollowTheLoggersLevel) {
    using log4cxx::Level;
    // Levels are mixed on purpose of the order check: replaying level by level would put w1 behind
    // d2. The neighbours d2 and d3 have the same level, so a level asked for once may serve a run
    // of messages.
    auto made = std::make_shared<NMisc::CRunProgram::TPrepared>();
    made->messages = {{Level::getDebug(), "d1"}, {Level::getWarn(), "w1"},
                      {Level::getDebug(), "d2"}, {Level::getDebug(), "d3"},
                      {Level::getError(), "e1"}, {Level::getWarn(), "w2"}};
    struct {
        const char* name;
        log4cxx::LevelPtr level;
        std::vector<std::string> logged;
    } cases[] = {
        {"trace",
         Level::getTrace(),
         {"DEBUG d1", "WARN w1", "DEBUG d2", "DEBUG d3", "ERROR e1", "WARN w2"}},
        {"debug",
         Level::getDebug(),
         {"DEBUG d1", "WARN w1", "DEBUG d2", "DEBUG d3", "ERROR e1", "WARN w2"}},
        {"info", Level::getInfo(), {"WARN w1", "ERROR e1", "WARN w2"}},
        {"warn", Level::getWarn(), {"WARN w1", "ERROR e1", "WARN w2"}},
        {"error", Level::getError(), {"ERROR e1"}},
        {"off", Level::getOff(), {}},
    };
    for (const auto& c : cases) {
        // adopt takes either a shared pointer or a plain reference; both have to log and keep the
        // same messages.
        for (const bool shared : {true, false}) {
            log.clear();
            // Set before adopting, because the messages are sent to the logger during that call
            // and a later change of level would come too late.
            logger->setLevel(c.level);
            NMisc::CRunProgram starter(logger);
            // Without recording, the adopted messages would be logged but would not be sure to
            // reach prepared() below.
            starter.record();
            if (shared)
                starter.adopt(std::shared_ptr<const NMisc::CRunProgram::TPrepared>(made));
            else
                starter.adopt(*made);
            EXPECT_EQ(lines(), c.logged) << c.name << (shared ? ", shared" : ", copied");
            std::vector<std::string> kept;
            const auto again = starter.prepared();
            for (const auto& message : again->messages)
                kept.push_back(message.text);
            // What is kept does not depend on the level: at "off" nothing is logged and still all
            // six messages are there for the next starter to adopt.
            EXPECT_EQ(kept, (std::vector<std::string>{"d1", "w1", "d2", "d3", "e1", "w2"}))
                << c.name;
        }
    }
    // The braces matter. With round brackets the line would declare a function and not create a
    // starter.
    NMisc::CRunProgram none{log4cxx::LoggerPtr()};
    none.adopt(*made);  // no logger: nothing to ask, nothing logged
}

// A shared environment is read in place; the first change makes the list
// the starter's own, and neither the prepared list nor its block changes.
TEST_F(RunProgramTest, SharedEnvironmentIsCopiedOnChange) {
    launcher.environmentTexts = {"A=1", "PATH=/bin"};
    NMisc::CRunProgram first(logger);
    // Recording comes before the reading, so both messages, the reading and the setting, belong to
    // the prepared environment.
    first.record();
    ASSERT_TRUE(first.obtainCurrentEnvironment());
    first.replaceVariable("TVX_WD", "/w");
    const std::shared_ptr<const NMisc::CRunProgram::TPrepared> prepared = first.prepared();
    const std::vector<std::string> making = lines();

    // change is one way to alter the list, and after is what the next child must get. The three
    // rows cover both setters and a write through the iterator.
    struct TCase {
        const char* name;
        std::function<void(NMisc::CRunProgram&)> change;
        std::vector<std::string> after;
    };
    const TCase cases[] = {
        {"replaced",
         [](NMisc::CRunProgram& run) { run.replaceVariable("a", "2"); },
         {"PATH=/bin", "TVX_WD=/w", "a=2"}},
        {"pushed",
         [](NMisc::CRunProgram& run) { run.pushValueFront("PATH", "/x:"); },
         {"A=1", "PATH=/x:/bin", "TVX_WD=/w"}},
        {"found and changed",
         [](NMisc::CRunProgram& run) { run.findVariable("tvx_wd")->second = "/v"; },
         {"A=1", "PATH=/bin", "TVX_WD=/v"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Emptied for each row, so that runs 0 and 1 are the starts before and after this row's
        // change.
        launcher.runs.clear();
        NMisc::CRunProgram second(logger);
        // Passes the shared pointer itself, so the starter can read the list where it is without
        // copying it.
        second.adopt(prepared);
        EXPECT_EQ(lines(), std::vector<std::string>(making.end() - 2, making.end()));
        EXPECT_EQ(entries(second), (TEntries{{"A", "1"}, {"PATH", "/bin"}, {"TVX_WD", "/w"}}));
        // The start before the change takes the shared block as it is. It also puts the starter in
        // the state where a block is at hand, which the change then has to replace.
        ASSERT_TRUE(second.runProgram("cmd /c tool.exe", true, 0));
        c.change(second);
        ASSERT_TRUE(second.runProgram("cmd /c tool.exe", true, 0));
        ASSERT_EQ(launcher.runs.size(), 2u);
        EXPECT_EQ(launcher.runs[0].environment,
                  (std::vector<std::string>{"A=1", "PATH=/bin", "TVX_WD=/w"}));
        EXPECT_EQ(launcher.runs[1].environment, c.after);
        // All rows use the same prepared environment, so a change that leaked into it would fail
        // here and spoil the start of the next row as well.
        EXPECT_EQ(prepared->variables, (NMisc::CRunProgram::TEnvironment{
                                           {"A", "1"}, {"PATH", "/bin"}, {"TVX_WD", "/w"}}));
        // The block is checked apart from the list: a copied list with a block altered in place
        // would pass the check above.
        EXPECT_EQ(prepared->block->texts(),
                  (std::vector<std::string>{"A=1", "PATH=/bin", "TVX_WD=/w"}));
    }
}

// The dump is sorted without regard to case: "path" stands before "TVX_HOME", though by its bytes
// it would come last. A value is masked when the name has a telling part such as KEY, TOKEN or
// Password, in capitals or not; the name itself is still shown.
TEST_F(RunProgramTest, TraceDumpSortsAndMasksSecrets) {
    NMisc::CRunProgram run(logger);
    for (const auto& entry : TEntries{{"path", "/bin"},
                                      {"API_KEY", "k-123"},
                                      {"Db_Password", "hunter2"},
                                      {"GITHUB_TOKEN", "t"},
                                      {"MY_SECRET", "s"},
                                      {"AWS_CREDENTIALS", "c"},
                                      {"TVX_HOME", "/k/TVX"}})
        run.replaceVariable(entry.first, entry.second);
    // Removes the messages of the setters, so that the log holds only what the start writes.
    log.clear();
    ASSERT_TRUE(run.runProgram("cmd /c tool.exe", true, 0));
    EXPECT_EQ(lines("TRACE"),
              (std::vector<std::string>{
                  "Environment passed for creating process:", "    Variable: API_KEY=***",
                  "    Variable: AWS_CREDENTIALS=***", "    Variable: Db_Password=***",
                  "    Variable: GITHUB_TOKEN=***", "    Variable: MY_SECRET=***",
                  "    Variable: path=/bin", "    Variable: TVX_HOME=/k/TVX"}));
}

TEST_F(RunProgramTest, TraceDumpKeepsTheOrderOfEqualNames) {
    // b and B are equal for the sort, so they must stay as the list has them, "b=2" first. A
    // comparison by bytes, or a sort that is not stable, could turn them round.
    launcher.environmentTexts = {"b=2", "B=1", "a=0"};
    NMisc::CRunProgram run(logger);
    ASSERT_TRUE(run.obtainCurrentEnvironment());
    log.clear();
    ASSERT_TRUE(run.runProgram("cmd /c tool.exe", true, 0));
    EXPECT_EQ(lines("TRACE"), (std::vector<std::string>{
                                  "Environment passed for creating process:", "    Variable: a=0",
                                  "    Variable: b=2", "    Variable: B=1"}));
}

// ---- the synchronous start ----------------------------------------------------------

TEST_F(RunProgramTest, SynchronousStartMessages) {
    // The scripted exit code comes back through run.exitCode; the call itself returns true
    // although the code is not zero, since it reports on the start and the wait and not on the
    // tool's success.
    TFakeScript script;
    script.exitCode = 3;
    launcher.scripts.push_back(script);
    NMisc::CRunProgram run(logger);
    ASSERT_TRUE(run.runProgram("cmd /c tool.exe -x", true, NMisc::CREATE_NO_WINDOW));
    EXPECT_EQ(run.exitCode, 3u);
    EXPECT_EQ(launcher.runs.at(0).commandLine, "cmd /c tool.exe -x");
    // The whole course in order. The heading of the environment dump is written even when the list
    // is empty and no variable follows it.
    EXPECT_EQ(
        lines(),
        (std::vector<std::string>{
            "DEBUG Process starter: creating process: 'cmd /c tool.exe -x'",
            "TRACE Environment passed for creating process:",
            "DEBUG Create process: cmd /c tool.exe -x",
            "DEBUG Process starter: process created successfully; waiting until child process "
            "exits...",
            "DEBUG Process starter: cleanup.", "DEBUG Process starter: all done."}));
}

TEST_F(RunProgramTest, SynchronousStartFailures) {
    // Each row replaces the launcher's script and starts with a new CRunProgram. A process that
    // ran but whose exit code cannot be read counts as a failure too, since the caller could not
    // tell how it ended.
    struct {
        const char* name;
        std::string command;
        TFakeScript script;
        bool result;
        std::vector<std::string> errors;
    } cases[] = {
        {"empty command",
         "",
         TFakeScript(),
         false,
         {"Process starter: process cannot be created - empty command"}},
        {"not started",
         "cmd /c missing.exe",
         [] {
             TFakeScript s;
             s.startFails = true;
             return s;
         }(),
         false,
         {"Process starter: process cannot be created. System error: 2 (No such file or "
          "directory)."}},
        {"exit code unknown",
         "cmd /c tool.exe",
         [] {
             TFakeScript s;
             s.exitCodeFails = true;
             return s;
         }(),
         false,
         {"Process starter: process exited, but return code cannot be obtained. Reason: System "
          "error: 5 (Input/output error)."}},
    };
    for (const auto& c : cases) {
        launcher.scripts = {c.script};
        log.clear();
        NMisc::CRunProgram run(logger);
        // A value no row expects, so that the 0 checked below proves that the call resets the
        // field, also when it gives up on an empty command.
        run.exitCode = 42;
        EXPECT_EQ(run.runProgram(c.command, true, 0), c.result) << c.name;
        EXPECT_EQ(run.exitCode, 0u) << c.name;
        EXPECT_EQ(lines("ERROR"), c.errors) << c.name;
    }
    // Three rows and two runs: the launcher notes the start that failed, but the empty command is
    // turned away before it is asked.
    EXPECT_EQ(launcher.runs.size(), 2u) << "an empty command starts nothing";
}

// ---- the piped start --------------------------------------------------------------------

TEST_F(RunProgramTest, PipedRunWritesTheScriptAndCloses) {
    // The normal course of a piped child: create, write, close the input, then wait for the end.
    // The input is closed before the wait because a child that reads up to the end of its input
    // would otherwise not finish.
    TFakeScript script;
    script.exitCode = 5;
    launcher.scripts.push_back(script);
    NMisc::CRunProgram run(logger);
    auto process = run.createProcess("ksh -c \"/t/divez2er.exe -nostart\"", 10000);
    ASSERT_TRUE(process);
    const std::string text = "\nrun\nexit\n";
    unsigned long written = 0;
    EXPECT_TRUE(run.writeToProcess(process.get(), text.data(), text.size(), &written));
    // The count has to be compared as well, since a write can succeed with fewer bytes than asked
    // for.
    EXPECT_EQ(written, text.size());
    EXPECT_TRUE(run.closeProcessInput(process.get()));
    EXPECT_TRUE(run.closeProcess(process.get(), NMisc::INFINITE_WAIT, 1));
    EXPECT_EQ(run.exitCode, 5u);
    const auto& child = launcher.runs.at(0);
    EXPECT_TRUE(child.piped);
    EXPECT_EQ(child.input, text);
    EXPECT_TRUE(child.inputClosed);
    // The unlimited wait reaches the launcher as 0xFFFFFFFF. It is the only one listed, so the
    // wait for the initialization in createProcess is not counted among these.
    EXPECT_EQ(child.waits, std::vector<std::uint32_t>{0xFFFFFFFFu});
    // The code 1 given to closeProcess is for a termination; a child that ends by itself keeps its
    // own code, 5 here.
    EXPECT_FALSE(child.terminated);
    EXPECT_EQ(
        lines(),
        (std::vector<std::string>{
            "DEBUG Piped process starter: creating process: 'ksh -c \"/t/divez2er.exe -nostart\"'",
            "TRACE Environment passed for creating process:",
            "DEBUG Piped process starter: process created successfully; waiting until it has "
            "finished its initialization, up to 10000 milliseconds...",
            "DEBUG Piped process starter: restoring Std handles.",
            "DEBUG Piped process close: waiting until child process exits...",
            "DEBUG Piped process close: cleanup.", "DEBUG Piped process close: all done."}));
}

TEST_F(RunProgramTest, InitializationTimeOutIsBounded) {
    // A child that does not get ready in time has already been started, so createProcess must shut
    // it down before it returns nothing: it closes the input, waits once more and terminates the
    // child if that wait runs out too.
    struct {
        const char* name;
        EWait end;  // what the child does once its input is closed
        bool terminated;
    } cases[] = {{"child ends once its input is closed", EWait::Ready, false},
                 {"child that never ends is terminated", EWait::TimedOut, true}};
    for (const auto& c : cases) {
        TFakeScript script;
        script.initialization = EWait::TimedOut;
        script.end = c.end;
        launcher.scripts = {script};
        // Emptied so that at(0) below is the child of this row.
        launcher.runs.clear();
        log.clear();
        NMisc::CRunProgram run(logger);
        // The limit of 10000 serves twice, for the initialization and then for the end of the
        // child.
        EXPECT_FALSE(run.createProcess("ksh -c \"/t/divez2er.exe\"", 10000)) << c.name;
        const auto& child = launcher.runs.at(0);
        EXPECT_TRUE(child.inputClosed) << c.name;
        // Never an unlimited wait: the host's thread must come back.
        EXPECT_EQ(child.waits, std::vector<std::uint32_t>{10000u}) << c.name;
        EXPECT_EQ(child.terminated, c.terminated) << c.name;
        if (c.terminated) {
            // A child ended by the starter itself gets the code 1; there is no caller's code to
            // use at this point.
            EXPECT_EQ(child.terminationCode, 1u);
        }
        const std::vector<std::string> errors = lines("ERROR");
        ASSERT_FALSE(errors.empty()) << c.name;
        EXPECT_EQ(errors[0],
                  "Piped process starter: process has not finished its initialization after: 10000 "
                  "milliseconds.");
        // The first error tells of the initialization. A second one appears only when the child
        // also fails to end and has to be terminated.
        EXPECT_EQ(errors.size(), c.terminated ? 2u : 1u) << c.name;
    }
}

TEST_F(RunProgramTest, FailedInitializationWaitStillStarts) {
    // A wait that fails is treated unlike one that runs out: the child is kept and returned to the
    // caller. An error is logged only if there is a system text to show; with an empty one the
    // start goes on silently.
    struct {
        const char* name;
        std::string systemText;
        std::vector<std::string> errors;
    } cases[] = {
        {"with a system error",
         "System error: 6 (No such device or address).",
         {"Piped process starter: process initialization failed. Reason: System error: 6 (No such "
          "device or "
          "address)."}},
        {"without one", "", {}},
    };
    for (const auto& c : cases) {
        TFakeScript script;
        script.initialization = EWait::Failed;
        script.initializationError = c.systemText;
        launcher.scripts = {script};
        log.clear();
        NMisc::CRunProgram run(logger);
        auto process = run.createProcess("ksh -c \"/t/divez2er.exe\"", 10000);
        EXPECT_TRUE(process) << c.name;
        EXPECT_EQ(lines("ERROR"), c.errors) << c.name;
        // The child is usable in the normal way and still has to be closed by the caller.
        EXPECT_TRUE(run.closeProcess(process.get(), NMisc::INFINITE_WAIT, 1)) << c.name;
    }
}

// Each row stops the start at another stage, chosen by the script's pipedFailure, and has its own
// message. The row with the empty command fails on the command itself.
TEST_F(RunProgramTest, PipedStartFailures) {
    struct {
        const char* name;
        std::string command;
        TStartResult::EFailure failure;
        std::string error;
    } cases[] = {
        {"empty command", "", TStartResult::PROCESS,
         "Piped process starter: process cannot be created - empty command"},
        {"input pipe", "ksh -c \"/t/x\"", TStartResult::INPUT_PIPE,
         "Piped process starter: cannot create reading pipe."},
        {"output pipe", "ksh -c \"/t/x\"", TStartResult::OUTPUT_PIPE,
         "Piped process starter: cannot create writing pipe."},
        {"process", "ksh -c \"/t/x\"", TStartResult::PROCESS,
         "Piped process starter: process cannot be created. Reason: System error: 2 (No such file "
         "or directory)."},
    };
    for (const auto& c : cases) {
        TFakeScript script;
        script.startFails = true;
        script.pipedFailure = c.failure;
        launcher.scripts = {script};
        log.clear();
        NMisc::CRunProgram run(logger);
        EXPECT_FALSE(run.createProcess(c.command, 10000)) << c.name;
        // Exactly one error for each failure: a stage that fails must not be reported again by the
        // steps around it.
        EXPECT_EQ(lines("ERROR"), std::vector<std::string>{c.error}) << c.name;
    }
}

TEST_F(RunProgramTest, WriteFailureAndShortWrite) {
    TFakeScript broken;
    broken.writeFails = true;
    TFakeScript slow;
    slow.writeLimit = 3;
    // The scripts are used in the order of the starts, so the first child refuses its input and
    // the second takes three bytes at most.
    launcher.scripts = {broken, slow};
    NMisc::CRunProgram run(logger);
    auto first = run.createProcess("ksh -c \"/t/x\"", 10000);
    auto second = run.createProcess("ksh -c \"/t/x\"", 10000);
    ASSERT_TRUE(first && second);
    // Set to a value that no write here gives, so the 0 below shows that a failed write sets the
    // count too.
    unsigned long written = 99;
    EXPECT_FALSE(run.writeToProcess(first.get(), "script", 6, &written));
    EXPECT_EQ(written, 0u);
    // A short write is a success: 3 of the 6 bytes are taken and the rest is not sent again. The
    // caller has to compare the count with the size and go on from there.
    EXPECT_TRUE(run.writeToProcess(second.get(), "script", 6, &written));
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(launcher.runs.at(1).input, "scr");
    // A failed write does not spoil the child; it can still be closed and its end awaited.
    EXPECT_TRUE(run.closeProcess(first.get(), NMisc::INFINITE_WAIT, 1));
    EXPECT_TRUE(run.closeProcess(second.get(), NMisc::INFINITE_WAIT, 1));
    EXPECT_FALSE(run.writeToProcess(second.get(), "x", 1, &written))
        << "a closed child takes nothing";
}

TEST_F(RunProgramTest, CloseFailures) {
    // In every row closeProcess returns false, but the exit code tells the cases apart: the
    // caller's own 9 after a termination, or 0 when the code cannot be read. A wait that fails is
    // handled and reported like one that runs out, so the child is terminated in that case too.
    struct {
        const char* name;
        TFakeScript script;
        std::uint32_t exitCode;
        std::vector<std::string> errors;
    } cases[] = {
        {"time-out: terminated with the code",
         [] {
             TFakeScript s;
             s.end = EWait::TimedOut;
             return s;
         }(),
         9u,
         {"Piped process close: time-out interval elapsed: 250 milliseconds."}},
        {"failed wait counts as a time-out",
         [] {
             TFakeScript s;
             s.end = EWait::Failed;
             return s;
         }(),
         9u,
         {"Piped process close: time-out interval elapsed: 250 milliseconds."}},
        {"termination fails",
         [] {
             TFakeScript s;
             s.end = EWait::TimedOut;
             // The child outlives the attempt to end it, so a second error is logged, and the exit
             // code is not the 9 that was asked for.
             s.terminateFails = true;
             return s;
         }(),
         259u,
         {"Piped process close: time-out interval elapsed: 250 milliseconds.",
          "Piped process close: process cannot be terminated. Reason: System error: 5 "
          "(Input/output error)."}},
        {"exit code unknown",
         [] {
             TFakeScript s;
             s.exitCodeFails = true;
             return s;
         }(),
         0u,
         {"Piped process close: process exited, but return code cannot be obtained. Reason: System "
          "error: 5 "
          "(Input/output error)."}},
    };
    for (const auto& c : cases) {
        launcher.scripts = {c.script};
        NMisc::CRunProgram run(logger);
        auto process = run.createProcess("ksh -c \"/t/x\"", 10000);
        ASSERT_TRUE(process) << c.name;
        // Cleared after the start, so the errors compared below come from the closing alone.
        log.clear();
        // Waits up to 250 milliseconds and uses 9 as the code for a termination.
        EXPECT_FALSE(run.closeProcess(process.get(), 250, 9)) << c.name;
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(lines("ERROR"), c.errors) << c.name;
        // The child is let go on the failing paths as well, so a caller has nothing left to close
        // and cannot try a second time with the same process.
        EXPECT_FALSE(process->child) << c.name << ": nothing of the child is left";
    }
}

}  // namespace
