// write_neutral_symbol_data over the fake host and the scripted launcher: the
// script and environment each converter run receives, and every way a run
// or a symbol can fail.

#include "symbols/symbols_export.h"

#include "platform/process_fake.h"
#include "runtime/run_program.h"
#include "support/fake_services.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = boost::filesystem;
using NPlatform::TFakeRun;
using NPlatform::TFakeScript;

using orb_test::readFile;
using orb_test::writeFile;

// Compares whole lines, so an expected text must be complete, including a severity word where the
// log lines carry one.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::size_t count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// Gives each test its own temporary working directory, a host with prepared answers and a launcher
// that records runs instead of starting the converter. The step takes neither the host nor the
// launcher as an argument; it works with the fakes that exist while it runs. A test usually writes
// a list, sets the launcher's scripts, calls the step and then reads the recorded runs, the logs
// and the files.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / fs::unique_path("orb-export-%%%%%%");
        wdir = root / "w";
        fs::create_directories(wdir / "log");
        fs::create_directories(wdir / "neutral" / "symbol_lists");
        host.text["get wdir"] = wdir.string();
        host.text["get library location"] = (root / "lib").string();
        host.text["get zon install bin"] = "/opt/zon/bin";
        host.text["get korm installation path"] = "/opt/korm";
        host.text["get korm TVX_HOME dir name"] = "tvx";
        // The old TVX_WD is there to be replaced: a run must see the step's own value and no
        // second one.
        launcher.environmentTexts = {"HOME=/home/u", "TVX_WD=/old"};
        // The default is one directory level per container and a single partition whose list is
        // ana.sym_list.caf.
        symbolData(1, {"ana"});
        // An empty exclusion file excludes nothing but has to exist, since a missing one adds
        // messages that would upset tests comparing all errors.
        writeFile(wdir / "config" / "excluded_symbols.caf", "");
    }
    void TearDown() override { fs::remove_all(root); }

    // Writes the configuration that ties the parts together: the depth sets the symbols_ directory
    // and how containers are named, and each rename is the base name of a list file. The values go
    // into the XML as they are, so they must not hold characters that need escaping.
    void symbolData(int depth, const std::vector<std::string>& renames) {
        std::string partitions;
        for (const std::string& rename : renames)
            partitions += "<partition name=\"p_" + rename + "\" rename=\"" + rename +
                          "\" file=\"\" id=\"default\"/>";
        writeFile(wdir / "config" / "symbol_data.xml",
                  "<zon><symbol_data><common start=\"0\" stop=\"0\" depth=\"" +
                      std::to_string(depth) + "\"/><default/><partition_data>" + partitions +
                      "</partition_data></symbol_data></zon>\n");
    }
    // The name must be one of the renames given to symbolData for the step to read the list. A
    // second call with the same name replaces the text.
    void list(const std::string& rename, const std::string& text) {
        writeFile(wdir / "neutral" / "symbol_lists" / (rename + ".sym_list.caf"), text);
    }
    // The directory is fixed to symbols_1, so this path fits tests that leave the depth at 1.
    fs::path neutral(const std::string& container, const std::string& name) const {
        return wdir / "neutral" / "symbols_1" / container / (name + ".neut");
    }
    // The lines come without their severity word, unlike those of host.lines, where an expected
    // text starts with ERROR, WARN, INFO or DEBUG.
    std::vector<std::string> errors() const { return host.errors("translation"); }

    orb_test::CFakeHost host;
    NPlatform::CFakeProcessLauncher launcher;
    fs::path root, wdir;
};

TEST_F(ExportTest, ScriptCommandLineAndEnvironmentOfOneRun) {
    // Three uses: no postfix (no block), postfix without pin map, postfix
    // with pin maps, one of them repeating a QO pin and one without VY pin.
    list("ana",
         ".QO_SYMBOL_PATH /src/my lib/analog/opamp\n"
         "..CATALOG c\n...TVX_PART p0\n....TVX_COMP u\n.....TVX_SYMBOL opamp\n"
         "...TVX_PART p1\n....TVX_COMP u\n.....TVX_SYMBOL opamp\n......NAME_POSTFIX _1\n"
         "...TVX_PART p2\n....TVX_COMP u\n.....TVX_SYMBOL opamp\n......NAME_POSTFIX _2\n"
         "......LOGIC_PIN_MAP\n.......QO_PIN B\n.......VY_PIN IN0\n"
         "......LOGIC_PIN_MAP\n.......QO_PIN A\n.......VY_PIN IN1\n"
         "......LOGIC_PIN_MAP\n.......QO_PIN B\n.......VY_PIN IN2\n"
         "......LOGIC_PIN_MAP\n.......QO_PIN C\n");
    // The spaces and the line end around the location map are there to be cut off, while the space
    // inside it has to survive.
    ASSERT_TRUE(NComponent::writeNeutralSymbolData("  /src/location map \n", false));

    // Stops the test before the first run is looked at when there is none.
    ASSERT_EQ(launcher.runs.size(), 1u);
    const TFakeRun& run = launcher.runs[0];
    const std::string w = wdir.string();
    // The converter's output is appended by the shell to the same log to which the step adds its
    // line ends.
    EXPECT_EQ(run.commandLine, "ksh -c \"/opt/zon/bin/divez2er.exe -nostart >> " + w +
                                   "/log/symbol_converter_initial.log 2>&1\"");
    const std::string n = w + "/neutral/symbols_1/analog/opamp.neut";
    // The first block is for the symbol itself and one more follows for each postfix, which is put
    // behind the .neut ending. The source path is quoted because of its space. Pins come sorted by
    // QO pin, the later VY pin wins for the repeated B, and C is dropped for want of a VY pin,
    // which leaves A IN1 and B IN2.
    EXPECT_EQ(run.input, "\nwrite_symbol off\ntremix_cfg_file " + w +
                             "/config/qo2vy_symbols_only.cfg\n"
                             "symbol begin\nqo_symbol_path \"/src/my lib/analog/opamp\"\n"
                             "vy_symbol_neutral_path " +
                             n +
                             "\nsymbol end\n"
                             "symbol begin\nqo_symbol_path \"/src/my lib/analog/opamp\"\n"
                             "vy_symbol_neutral_path " +
                             n +
                             "_1\nsymbol end\n"
                             "symbol begin\nqo_symbol_path \"/src/my lib/analog/opamp\"\n"
                             "vy_symbol_neutral_path " +
                             n +
                             "_2\n"
                             "pin_map A IN1\npin_map B IN2\nsymbol end\n"
                             "run\nexit\n");
    EXPECT_TRUE(run.inputClosed);
    // A single wait without a time limit: a converter may take as long as it needs once it has its
    // script.
    EXPECT_EQ(run.waits, std::vector<std::uint32_t>{NMisc::INFINITE_WAIT});
    // Makes sure that the entry before the last exists. The inherited HOME stays in front and the
    // two variables of the step come at the end.
    ASSERT_GE(run.environment.size(), 3u);
    EXPECT_EQ(run.environment.front(), "HOME=/home/u");
    EXPECT_EQ(run.environment[run.environment.size() - 2],
              "TVX_LOCATION_MAP=\"/src/location map\"");
    EXPECT_EQ(run.environment.back(), "TVX_WD=" + w + "/neutral");
    // The inherited TVX_WD=/old must be gone, not just followed by the new value. The seven
    // characters compared are the name with its equals sign.
    EXPECT_EQ(std::count_if(run.environment.begin(), run.environment.end(),
                            [](const std::string& e) { return e.compare(0, 7, "TVX_WD=") == 0; }),
              1);
    // The container has to be there for the converter to write into, and the fake writes nothing,
    // so the step made it.
    EXPECT_TRUE(fs::is_directory(wdir / "neutral" / "symbols_1" / "analog"));
    // The fake prints nothing, so this one line end is what the step adds after a run.
    EXPECT_EQ(readFile(wdir / "log" / "symbol_converter_initial.log"), "\n");
}

TEST_F(ExportTest, RejectedSymbolsAccumulateInListOrder) {
    // A symbol rejected earlier must stay in front of the ones added now.
    writeFile(wdir / "log" / "rejected_symbols.caf", ".QO_SYMBOL_PATH /old/x/y\n");
    list("ana", ".QO_SYMBOL_PATH /l/a/s1\n.QO_SYMBOL_PATH /l/a/s2\n.QO_SYMBOL_PATH /l/a/s3\n");
    TFakeScript three;
    three.exitCode = 3;
    // The scripts serve the runs in order: s1 and s3 end with 3 and are rejected, while s2 ends
    // well and stays out of the list. A rejection does not stop the step or turn its result to
    // false.
    launcher.scripts = {three, TFakeScript(), three};
    ASSERT_TRUE(NComponent::writeNeutralSymbolData("/m", false));
    EXPECT_EQ(readFile(wdir / "log" / "rejected_symbols.caf"),
              ".QO_SYMBOL_PATH /old/x/y\n.QO_SYMBOL_PATH /l/a/s1\n.QO_SYMBOL_PATH /l/a/s3\n");
    EXPECT_EQ(errors(),
              (std::vector<std::string>{
                  "Writing neutral symbol data: divez2er found problem(s) during obtaining "
                  "data from symbol: /l/a/s1",
                  "Writing neutral symbol data: divez2er found problem(s) during obtaining "
                  "data from symbol: /l/a/s3"}));
}

TEST_F(ExportTest, UnreadableRejectedListIsReportedPerSymbolAndLeftAlone) {
    // An entry line with no symbol path before it makes the list unreadable. New rejections then
    // cannot be added to it.
    const std::string broken = "..CATALOG without its symbol path\n";
    writeFile(wdir / "log" / "rejected_symbols.caf", broken);
    list("ana", ".QO_SYMBOL_PATH /l/a/s1\n.QO_SYMBOL_PATH /l/a/s2\n");
    TFakeScript three;
    three.exitCode = 3;
    launcher.scripts = {three, three};
    ASSERT_TRUE(NComponent::writeNeutralSymbolData("/m", false));
    EXPECT_EQ(launcher.runs.size(), 2u);
    // Both symbols are rejected and each tries the file anew, so the message comes twice while the
    // step goes on.
    EXPECT_EQ(count(errors(), "Unable to open rejected symbols file for append: " + wdir.string() +
                                  "/log/rejected_symbols.caf"),
              2u);
    // The text must be unchanged: writing a new list over it would lose what it held.
    EXPECT_EQ(readFile(wdir / "log" / "rejected_symbols.caf"), broken);
}

TEST_F(ExportTest, ConverterThatCannotStartOrGetReady) {
    list("ana", ".QO_SYMBOL_PATH /l/a/s1\n.QO_SYMBOL_PATH /l/a/s2\n");
    TFakeScript missing;
    missing.startFails = true;
    TFakeScript slow;
    slow.initialization = NPlatform::EWait::TimedOut;
    // The exit code would mean a rejection if it were judged. It is set to show that a converter
    // which never got ready is not judged by its code.
    slow.exitCode = 3;
    launcher.scripts = {missing, slow};
    ASSERT_TRUE(NComponent::writeNeutralSymbolData("/m", false));
    // The failed start of the first converter does not keep the second symbol from being tried.
    ASSERT_EQ(launcher.runs.size(), 2u);
    EXPECT_EQ(count(errors(), "divez2er cannot be loaded."), 2u);
    // The converter that never got ready was not fed, but closed and ended.
    EXPECT_EQ(launcher.runs[1].input, "");
    EXPECT_TRUE(launcher.runs[1].inputClosed);
    EXPECT_TRUE(contains(host.lines("private"),
                         "ERROR Piped process starter: process has not finished its "
                         "initialization after: 10000 milliseconds."));
    // Neither is rejected, and no run got a line end in the converter log.
    EXPECT_EQ(readFile(wdir / "log" / "rejected_symbols.caf"), "");
    EXPECT_FALSE(fs::exists(wdir / "log" / "symbol_converter_initial.log"));
}

TEST_F(ExportTest, ScriptNotTakenInFullEndsThePartitionButNotTheConverter) {
    list("ana", ".QO_SYMBOL_PATH /l/a/s1\n.QO_SYMBOL_PATH /l/a/s2\n");
    TFakeScript shortWrite;
    // Four characters go through, the line end and "wri", so the script breaks off inside its
    // first command.
    shortWrite.writeLimit = 4;
    shortWrite.exitCode = 3;
    launcher.scripts = {shortWrite};
    ASSERT_TRUE(NComponent::writeNeutralSymbolData("/m", false));
    // The second symbol gets no run, although the step as a whole still succeeds.
    ASSERT_EQ(launcher.runs.size(), 1u);
    EXPECT_EQ(launcher.runs[0].input, "\nwri");
    EXPECT_TRUE(launcher.runs[0].inputClosed);
    // The converter is waited for even though its script is incomplete, so it is not left running
    // behind the step.
    EXPECT_EQ(launcher.runs[0].waits, std::vector<std::uint32_t>{NMisc::INFINITE_WAIT});
    EXPECT_EQ(errors(), std::vector<std::string>{"divez2er cannot process commands passed to it."});
    // The exit code 3 is not judged, because a converter with half a script says nothing about the
    // symbol.
    EXPECT_EQ(readFile(wdir / "log" / "rejected_symbols.caf"), "");
}

TEST_F(ExportTest, InputCloseAndEndFailuresAreReportedAndTheCodeStillJudged) {
    list("ana", ".QO_SYMBOL_PATH /l/a/s1\n");
    TFakeScript troubled;
    troubled.closeInputFails = true;
    // The wait for the end fails as well, so the converter has to be terminated and gets its exit
    // code from that.
    troubled.end = NPlatform::EWait::TimedOut;
    launcher.scripts = {troubled};
    ASSERT_TRUE(NComponent::writeNeutralSymbolData("/m", false));
    // The child that had to be terminated ends with 1: a rejected symbol.
    EXPECT_EQ(
        errors(),
        (std::vector<std::string>{
            "divez2er cannot process commands passed to it.", "divez2er cannot be closed properly.",
            "Writing neutral symbol data: divez2er found problem(s) during obtaining "
            "data from symbol: /l/a/s1"}));
    EXPECT_EQ(launcher.runs.at(0).terminationCode, 1u);
}

TEST_F(ExportTest, EnvironmentFailures) {
    list("ana", ".QO_SYMBOL_PATH /l/a/s1\n.QO_SYMBOL_PATH /l/a/s2\n");
    // A missing environment is reported for each symbol, but the runs are still started.
    launcher.environmentFails = true;
    ASSERT_TRUE(NComponent::writeNeutralSymbolData("/m", false));
    EXPECT_EQ(count(errors(),
                    "Writing neutral symbol data: cannot obtain the environment for "
                    "current process."),
              2u);
    EXPECT_EQ(launcher.runs.size(), 2u);

    // Without the source system's home the step ends at the first symbol.
    launcher.runs.clear();
    // The environment can be read again, so the failure below comes from the refused installation
    // path alone.
    launcher.environmentFails = false;
    host.refused.insert("get korm installation path");
    EXPECT_FALSE(NComponent::writeNeutralSymbolData("/m", false));
    EXPECT_TRUE(launcher.runs.empty());
    // The errors of the first call are still in the log, so the new message is looked for among
    // them instead of comparing the whole list.
    EXPECT_TRUE(contains(errors(), "Cannot obtain KORM's TVX_HOME directory."));
}

// The environment is made for the step's first run and handed to the others
// as it was; each run still logs its making, message for message.
TEST_F(ExportTest, OneEnvironmentForEveryRunOfTheStep) {
    list("ana", ".QO_SYMBOL_PATH /l/a/s1\n.QO_SYMBOL_PATH /l/a/s2\n.QO_SYMBOL_PATH /l/a/s3\n");
    TFakeScript changing;
    // The first run changes what the launcher would report as the current environment. A step that
    // read it again for the second run would pass on HOME=/elsewhere.
    changing.effect = [this](const TFakeRun&) { launcher.environmentTexts = {"HOME=/elsewhere"}; };
    launcher.scripts = {changing};
    ASSERT_TRUE(NComponent::writeNeutralSymbolData("/m", false));
    ASSERT_EQ(launcher.runs.size(), 3u);
    EXPECT_EQ(launcher.runs[1].environment, launcher.runs[0].environment);
    EXPECT_EQ(launcher.runs[2].environment, launcher.runs[0].environment);

    // Cuts the private log into one section per run, from the line that starts the making of the
    // environment to the one that creates the process. Lines between the sections are left out,
    // since they differ from run to run.
    std::vector<std::vector<std::string>> making;  // per run, up to its start
    bool inside = false;
    for (const std::string& line : host.lines("private")) {
        if (line == "DEBUG Process starter: obtaining current environment: ") {
            making.emplace_back();
            inside = true;
        }
        if (line.find("Piped process starter: creating process") != std::string::npos)
            inside = false;
        // A section is always open here, because inside is set only after making has received a
        // new entry.
        if (inside)
            making.back().push_back(line);
    }
    ASSERT_EQ(making.size(), 3u);
    // Shows that the sections have content; three empty ones would also be equal to each other.
    EXPECT_TRUE(contains(making[0], "DEBUG Process starter: setting variable: TVX_WD=" +
                                        (wdir / "neutral").string()));
    EXPECT_EQ(making[1], making[0]);
    EXPECT_EQ(making[2], making[0]);
}

TEST_F(ExportTest, ExistingNeutralFilesExclusionsAndOverwrite) {
    // The three symbols stand for the three outcomes: done has a neutral file already, skip is
    // excluded, and Skip differs from it in case only and so goes to the converter.
    list("ana",
         ".QO_SYMBOL_PATH /l/analog/done\n.QO_SYMBOL_PATH /l/analog/skip\n"
         ".QO_SYMBOL_PATH /l/analog/Skip\n");
    writeFile(wdir / "config" / "excluded_symbols.caf", ".QO_SYMBOL_PATH /l/analog/skip\n");
    writeFile(neutral("analog", "done"), "SYMBOL done\n");
    writeFile(wdir / "log" / "symbol_converter_initial.log", "earlier\n");

    ASSERT_TRUE(NComponent::writeNeutralSymbolData("/m", false));
    ASSERT_EQ(launcher.runs.size(), 1u);  // only Skip: the exclusion is exact
    EXPECT_NE(launcher.runs[0].input.find("qo_symbol_path /l/analog/Skip\n"), std::string::npos);
    const std::vector<std::string> lines = host.lines("translation");
    EXPECT_TRUE(contains(lines,
                         "DEBUG Writing neutral symbol data:  following neutral symbol file "
                         "does exist and will not be overwritten: " +
                             neutral("analog", "done").string()));
    EXPECT_TRUE(contains(lines,
                         "INFO Writing neutral symbol data: following symbol will be "
                         "excluded from translation: /l/analog/skip"));
    // Without overwriting, the earlier text of the log is kept and the one run adds its line end
    // behind it.
    EXPECT_EQ(readFile(wdir / "log" / "symbol_converter_initial.log"), "earlier\n\n");

    launcher.runs.clear();
    // Overwriting lifts the protection of done but not the exclusion of skip, which leaves two
    // runs.
    ASSERT_TRUE(NComponent::writeNeutralSymbolData("/m", true));
    EXPECT_EQ(launcher.runs.size(), 2u);
    EXPECT_FALSE(fs::exists(neutral("analog", "done")));  // removed; the fake writes none
    // The earlier text is gone: when overwriting, the step starts the converter log anew, and the
    // two runs add one line end each.
    EXPECT_EQ(readFile(wdir / "log" / "symbol_converter_initial.log"), "\n\n");
}

// Each symbol finds its neutral file, its container and the converter log as
// the converter before it left them: the symbols' directory removed and made
// again, a FIFO where a neutral file was, a file made for a later symbol,
// and a link in the log's place (never written through).
TEST_F(ExportTest, EachSymbolSeesTheFilesAsTheRunBeforeItLeftThem) {
    list("ana", ".QO_SYMBOL_PATH /l/a/s1\n.QO_SYMBOL_PATH /l/a/s2\n.QO_SYMBOL_PATH /l/b/s3\n");
    // The file exists when the step begins, so a list of files read once at the start would
    // wrongly pass over s2.
    writeFile(neutral("a", "s2"), "SYMBOL s2\n");
    const fs::path log = wdir / "log" / "symbol_converter_initial.log";
    const fs::path outside = root / "outside.log";
    writeFile(outside, "not the log\n");
    TFakeScript first;
    // Runs as part of the converter for s1. Afterwards s2's place is taken by a FIFO, which is no
    // neutral file and would block a plain open for reading, and the log's name is a link to a
    // file outside.
    first.effect = [&](const TFakeRun&) {
        fs::remove_all(wdir / "neutral" / "symbols_1");
        fs::create_directories(wdir / "neutral" / "symbols_1" / "a");
        ::mkfifo(neutral("a", "s2").c_str(), 0600);
        fs::remove(log);
        fs::create_symlink(outside, log);
    };
    TFakeScript second;
    // The converter for s2 writes the file of s3, so s3 needs no run any more.
    second.effect = [&](const TFakeRun&) { writeFile(neutral("b", "s3"), "SYMBOL s3\n"); };
    launcher.scripts = {first, second};

    ASSERT_TRUE(NComponent::writeNeutralSymbolData("/m", false));
    // Two runs for three symbols: s2 is converted in spite of the FIFO, and s3 is passed over
    // because of the file just made.
    ASSERT_EQ(launcher.runs.size(), 2u);
    EXPECT_NE(launcher.runs[0].input.find("qo_symbol_path /l/a/s1\n"), std::string::npos);
    EXPECT_NE(launcher.runs[1].input.find("qo_symbol_path /l/a/s2\n"), std::string::npos);
    EXPECT_TRUE(contains(host.lines("translation"),
                         "DEBUG Writing neutral symbol data:  following neutral symbol file "
                         "does exist and will not be overwritten: " +
                             neutral("b", "s3").string()));
    // The link is neither followed nor replaced, so no line end reaches the outside file.
    EXPECT_TRUE(fs::is_symlink(log));
    EXPECT_EQ(readFile(outside), "not the log\n");
}

// The symbols' directory changed by one symbol's converter, within a run of
// symbols of one directory, is the one the next symbol's file is looked for
// in: made again (or another renamed into its place) with the next symbol's
// file in it, that file is kept; the old one renamed away, with its files,
// is no longer looked in, and the converter log goes where its name leads.
TEST_F(ExportTest, SymbolsDirectoryChangedByAConverterIsLookedInAsItIsNow) {
    const fs::path symbols = wdir / "neutral" / "symbols_1";
    const fs::path away = wdir / "neutral" / "away";
    const fs::path log = wdir / "log" / "symbol_converter_initial.log";
    // One change made while the converter for s1 runs, together with what the step should then
    // find for s2.
    struct TCase {
        const char* name;
        std::function<void()> change;
        bool kept;  // s2's file found, so no converter for it
    };
    const TCase cases[] = {
        {"removed and made again with the next file",
         [&] {
             fs::remove_all(symbols);
             writeFile(neutral("a", "s2"), "SYMBOL s2\n");
         },
         true},
        {"another renamed into its place with the next file",
         [&] {
             // The new tree is built aside and renamed into place. Its path is the same as before
             // but the directory is another one, so a step that held on to the old directory would
             // look in the tree renamed away and miss the file.
             writeFile(wdir / "neutral" / "new" / "a" / "s2.neut", "SYMBOL s2\n");
             fs::rename(symbols, away);
             fs::rename(wdir / "neutral" / "new", symbols);
         },
         true},
        {"renamed away with the next file, an empty one in its place",
         [&] {
             // The reverse of the case before: the file exists only in the tree renamed away, so
             // finding it would mean that the old directory is still in use.
             writeFile(neutral("a", "s2"), "SYMBOL s2\n");
             fs::rename(symbols, away);
             fs::create_directories(symbols / "a");
         },
         false},
        {"the log's directory renamed away, another in its place",
         [&] {
             // The change happens before the line end of the first run is written. Both line ends
             // must be in the new log; a log held open from before would take at least the first
             // one away with it.
             fs::rename(wdir / "log", root / "log.away");
             fs::create_directories(wdir / "log");
         },
         false},
    };
    list("ana", ".QO_SYMBOL_PATH /l/a/s1\n.QO_SYMBOL_PATH /l/a/s2\n");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left behind. The trees renamed away have to go as well,
        // since a rename onto a directory that is not empty fails.
        fs::remove_all(wdir / "neutral" / "symbols_1");
        fs::remove_all(away);
        fs::remove_all(root / "log.away");
        fs::remove(log);
        fs::create_directories(symbols / "a");
        // The launcher and the host collect over all cases, so each case is judged by what it
        // added to the counts.
        const std::size_t runsBefore = launcher.runs.size();
        const std::string keptLine =
            "DEBUG Writing neutral symbol data:  following neutral symbol file does exist and "
            "will not be overwritten: " +
            neutral("a", "s2").string();
        const std::size_t keptBefore = count(host.lines("translation"), keptLine);
        TFakeScript first;
        first.effect = [&](const TFakeRun&) { c.change(); };
        // Where s2's file is kept the second script stays unused, and the next case replaces the
        // whole list of scripts.
        launcher.scripts = {first, TFakeScript()};

        ASSERT_TRUE(NComponent::writeNeutralSymbolData("/m", false));
        EXPECT_EQ(launcher.runs.size() - runsBefore, c.kept ? 1u : 2u);
        EXPECT_EQ(count(host.lines("translation"), keptLine) - keptBefore, c.kept ? 1u : 0u);
        // One line end after each run, in the log its name holds now.
        EXPECT_EQ(readFile(log), c.kept ? "\n" : "\n\n");
    }
}

TEST_F(ExportTest, MissingExclusionFileIsAWarning) {
    // Undoes the empty file from SetUp, which separates a missing exclusion list from an empty
    // one.
    fs::remove(wdir / "config" / "excluded_symbols.caf");
    list("ana", ".QO_SYMBOL_PATH /l/a/s1\n");
    ASSERT_TRUE(NComponent::writeNeutralSymbolData("/m", false));
    const std::string file = wdir.string() + "/config/excluded_symbols.caf";
    const std::vector<std::string> lines = host.lines("translation");
    // Two messages belong together here: the reader's error about the file, and the step's warning
    // that it goes on without exclusions.
    EXPECT_TRUE(
        contains(lines, "ERROR Cannot open the following symbol list file for reading: " + file));
    EXPECT_TRUE(contains(lines,
                         "WARN Writing neutral symbol data: cannot read excluded symbols "
                         "file, no symbol is excluded: " +
                             file));
    EXPECT_EQ(launcher.runs.size(), 1u);
}

TEST_F(ExportTest, ContainerThatCannotBeMadeEndsTheStep) {
    list("ana", ".QO_SYMBOL_PATH /l/a/s1\n.QO_SYMBOL_PATH /l/b/s2\n");
    // A plain file holds the name of the first container, so the directory cannot be made.
    writeFile(wdir / "neutral" / "symbols_1" / "a", "a file where the container goes\n");
    // Unlike a rejected symbol this ends the whole step: s2 has a container of its own, b, but is
    // not tried.
    EXPECT_FALSE(NComponent::writeNeutralSymbolData("/m", false));
    EXPECT_TRUE(launcher.runs.empty());
    EXPECT_EQ(errors(), std::vector<std::string>{
                            "Writing neutral symbol data: cannot create neutral symbol container "
                            "directory: " +
                            wdir.string() + "/neutral/symbols_1/a"});
}

TEST_F(ExportTest, RefusedSymbols) {
    // A NUL inside a pin name would end the converter's command early; a
    // container named ".." would put the neutral file outside the symbols.
    list("ana",
         ".QO_SYMBOL_PATH /l/a/s1\n..CATALOG c\n...TVX_PART p\n....TVX_COMP u\n"
         ".....TVX_SYMBOL s1\n......NAME_POSTFIX _1\n......LOGIC_PIN_MAP\n"
         ".......QO_PIN A\n.......VY_PIN I" +
             std::string(1, '\0') +
             "N\n"
             ".QO_SYMBOL_PATH /l/../s2\n.QO_SYMBOL_PATH /l/a/s3\n");
    // Both refusals concern one symbol each, so the step still reaches s3 and succeeds.
    ASSERT_TRUE(NComponent::writeNeutralSymbolData("/m", false));
    ASSERT_EQ(launcher.runs.size(), 1u);
    EXPECT_NE(launcher.runs[0].input.find("/l/a/s3"), std::string::npos);
    EXPECT_EQ(errors(),
              (std::vector<std::string>{
                  "Writing neutral symbol data: symbol not passed to divez2er, a value of "
                  "its command script holds a line end or NUL character: /l/a/s1",
                  "Writing neutral symbol data: neutral symbol container name would lead "
                  "out of its directory: .. (symbol /l/../s2)"}));
    // From symbols_1 the container ".." would lead to the neutral directory itself, and this is
    // where the file would have landed.
    EXPECT_FALSE(fs::exists(wdir / "neutral" / "s2.neut"));
}

// A symbol name holding backslashes and ".." would, joined onto its
// container, name a file outside the neutral directory, which an overwriting
// export removes before the converter writes it anew.
TEST_F(ExportTest, NameLeadingOutOfItsContainerIsRefused) {
    const fs::path canary = wdir / "canary.neut";
    writeFile(canary, "outside\n");
    list("ana",
         ".QO_SYMBOL_PATH /l/a/..\\..\\..\\canary\n.QO_SYMBOL_PATH /l/a/..\n"
         ".QO_SYMBOL_PATH /l/a/s1\n");
    ASSERT_TRUE(NComponent::writeNeutralSymbolData("/m", true));
    EXPECT_EQ("outside\n", readFile(canary));
    ASSERT_EQ(launcher.runs.size(), 1u);
    EXPECT_NE(launcher.runs[0].input.find("/l/a/s1"), std::string::npos);
    EXPECT_EQ(errors(),
              (std::vector<std::string>{
                  "Writing neutral symbol data: neutral symbol file name would lead out of its "
                  "directory: ..\\..\\..\\canary (symbol /l/a/..\\..\\..\\canary)",
                  "Writing neutral symbol data: neutral symbol file name would lead out of its "
                  "directory: .. (symbol /l/a/..)"}));
}

// With no directory level there is no container part, so the file lies directly in symbols_0 and
// symbols of different directories are no longer kept apart by it.
TEST_F(ExportTest, DepthZeroPutsEveryFileInTheRoot) {
    symbolData(0, {"ana"});
    list("ana", ".QO_SYMBOL_PATH /l/a/s1\n");
    ASSERT_TRUE(NComponent::writeNeutralSymbolData("/m", false));
    ASSERT_EQ(launcher.runs.size(), 1u);
    EXPECT_NE(launcher.runs[0].input.find("vy_symbol_neutral_path " + wdir.string() +
                                          "/neutral/symbols_0/s1.neut\n"),
              std::string::npos);
}

TEST_F(ExportTest, SetUpFailures) {
    // The preparations are plain function pointers, so their lambdas capture nothing and are
    // handed the host and the working directory. A null error stands for the message about the
    // symbol list directory, which needs the real path and is put together in the loop.
    struct TCase {
        const char* name;
        void (*prepare)(orb_test::CFakeHost&, const fs::path& wdir);
        const char* error;  // "" when the check reports in its own words
    } cases[] = {
        {"configuration name empty",
         [](orb_test::CFakeHost& h, const fs::path&) { h.text["get config"] = ""; },
         "Writing neutral symbol data: cannot obtain path to the configuration directory."},
        {"log refused",
         [](orb_test::CFakeHost& h, const fs::path&) { h.refused.insert("get log"); },
         "Writing neutral symbol data: cannot obtain path to the log directory: "},
        {"neutral refused",
         [](orb_test::CFakeHost& h, const fs::path&) { h.refused.insert("get neutral"); },
         "Writing neutral symbol data: cannot obtain path to the neutral directory: "},
        {"no symbol lists",
         [](orb_test::CFakeHost&, const fs::path& w) { fs::remove_all(w / "neutral"); }, nullptr},
        {"quote in the tool directory",
         [](orb_test::CFakeHost& h, const fs::path&) {
             // The command is wrapped in double quotes for ksh -c, so a quote in the path would
             // end it early. The step refuses instead of starting a changed command.
             h.text["get zon install bin"] = "/opt/\"zon";
         },
         "Writing neutral symbol data: a double quote, line end or NUL cannot go into the divez2er "
         "command line: /opt/\"zon/divez2er.exe"},
    };
    for (const TCase& c : cases) {
        // A host of its own for each case takes the place of the fixture's while it lives. A
        // refusal or changed answer cannot reach the next case, and its log holds the messages of
        // this case alone.
        orb_test::CFakeHost fresh;
        fresh.text = host.text;
        // Written anew each time, because the case without symbol lists removes the whole neutral
        // directory.
        list("ana", ".QO_SYMBOL_PATH /l/a/s1\n");
        c.prepare(fresh, wdir);
        launcher.runs.clear();
        EXPECT_FALSE(NComponent::writeNeutralSymbolData("/m", false)) << c.name;
        // All these failures must be found before the first converter is started.
        EXPECT_TRUE(launcher.runs.empty()) << c.name;
        const std::string expected = c.error ? c.error
                                             : "Writing neutral symbol data: symbol list directory "
                                               "does not exist: " +
                                                   wdir.string() + "/neutral/symbol_lists";
        const std::vector<std::string> lines = fresh.lines("translation");
        EXPECT_TRUE(contains(lines, "ERROR " + expected)) << c.name;
        // Puts back the directory that one case removed, so the next one fails for its own reason.
        fs::create_directories(wdir / "neutral" / "symbol_lists");
    }
}

}  // namespace
