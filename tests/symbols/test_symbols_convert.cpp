// convert_symbols over the fake host and the scripted launcher: what each
// converter and vylib2qyc run receives when a run fails half-way, and the
// files the step leaves.

#include "symbols/symbols_convert.h"

#include "platform/posix/command_line.h"
#include "platform/process_fake.h"
#include "symbols/symbols_export.h"
#include "runtime/misc.h"
#include "runtime/run_program.h"
#include "support/fake_services.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = boost::filesystem;
using NPlatform::TFakeScript;

using orb_test::readFile;
using orb_test::writeFile;

// Runs convertSymbols with a launcher that only records runs and plays back outcomes. SetUp builds
// a tree in which the step succeeds; a test then adds symbols with list() and outcomes with
// launcher.scripts. Scripts are used in the order the runs start, converters and vylib2qyc alike,
// and a run beyond the last script succeeds.
class ConvertTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / fs::unique_path("orb-convert-%%%%%%");
        wdir = root / "w";
        nebHome = root / "neb";
        // An empty file will do: the step looks for the tool at this path, but the launcher never
        // executes it.
        writeFile(nebHome / "qy/win32/bin/vylib2qyc.exe", "");
        // The old value is copied into a string before setenv, which may invalidate the pointer
        // from getenv. The separate flag tells a variable that was unset from one that was empty,
        // so TearDown can restore either state.
        const char* previous = std::getenv("NEB_HOME");
        hadNebHome = previous != nullptr;
        if (previous)
            savedNebHome = previous;
        ::setenv("NEB_HOME", nebHome.string().c_str(), 1);
        fs::create_directories(wdir / "log");
        fs::create_directories(wdir / "neutral" / "symbol_lists");
        fs::create_directories(wdir / "Library" / "SymbolLibs" / "ana");
        fs::create_directories(wdir / "Library" / "SymbolLibs" / "dig");
        host.text["get wdir"] = wdir.string();
        host.text["get library location"] = (root / "lib").string();
        host.text["get zon install bin"] = "/opt/zon/bin";
        host.text["get korm installation path"] = "/opt/korm";
        host.text["get korm TVX_HOME dir name"] = "tvx";
        // With depth 1 the directory just above a symbol goes into its name: /l/a/s1 becomes a_s1.
        symbolData(1);
        writeFile(wdir / "config" / "excluded_symbols.caf", "");
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a value left behind would reach later
        // tests in the same program.
        if (hadNebHome)
            ::setenv("NEB_HOME", savedNebHome.c_str(), 1);
        else
            ::unsetenv("NEB_HOME");
        fs::remove_all(root);
        EXPECT_EQ(host.privateOpen, 0);
    }

    /// Partitions "ana" and "dig" without a mapping file: every symbol takes
    /// the default configuration and no neutral symbol file is read.
    void symbolData(int depth) {
        writeFile(wdir / "config" / "symbol_data.xml",
                  "<zon><symbol_data><common start=\"0\" stop=\"0\" depth=\"" +
                      std::to_string(depth) +
                      "\"/><default/><partition_data>"
                      "<partition name=\"a\" rename=\"ana\" file=\"none.xml\" id=\"default\"/>"
                      "<partition name=\"d\" rename=\"dig\" file=\"none.xml\" id=\"default\"/>"
                      "</partition_data></symbol_data></zon>\n");
    }
    // The list file is named after the partition's new name, "ana", and not after its name "a" in
    // the configuration.
    void list(const std::string& rename, const std::string& text) {
        writeFile(wdir / "neutral" / "symbol_lists" / (rename + ".sym_list.caf"), text);
    }
    std::vector<std::string> errors() const { return host.errors("translation"); }
    /// The tools started, in order: "divez2er" or the vylib2qyc partition.
    std::vector<std::string> started() const {
        // A run counts as vylib2qyc if its command line has -Partition=, which is 11 characters
        // long; the partition is the text from there to the next space. For "-Partition=ana
        // -LogFile=..." that gives "ana". A partition name with a space in it would be cut short
        // here.
        std::vector<std::string> result;
        for (const auto& run : launcher.runs) {
            const std::string::size_type partition = run.commandLine.find("-Partition=");
            if (partition == std::string::npos)
                result.push_back("divez2er");
            else
                result.push_back(
                    "vylib2qyc " +
                    run.commandLine.substr(partition + 11,
                                           run.commandLine.find(' ', partition) - partition - 11));
        }
        return result;
    }
    // Each line of this file holds a symbol's path, its partition and its converted name,
    // separated by tabs.
    fs::path nameMap() const { return wdir / "Library" / "TranslationData" / "symname_map.txt"; }

    orb_test::CFakeHost host;
    NPlatform::CFakeProcessLauncher launcher;
    fs::path root, wdir, nebHome;
    bool hadNebHome = false;
    std::string savedNebHome;
};

TEST_F(ConvertTest, ScriptNotTakenInFullLeavesThePartition) {
    list("ana", ".QO_SYMBOL_PATH /l/a/s1\n.QO_SYMBOL_PATH /l/a/s2\n.QO_SYMBOL_PATH /l/a/s3\n");
    TFakeScript fine, shortWrite;
    // Limits how much of its input the third run accepts. That run is the converter of s2, since
    // s1 has already used one script for its converter and one for vylib2qyc.
    shortWrite.writeLimit = 4;
    launcher.scripts = {fine, fine, shortWrite};
    ASSERT_TRUE(NComponent::convertSymbols("/m"));
    // The failure ends the work on this partition: s2 gets no vylib2qyc run and s3 no run at all,
    // yet convertSymbols still returns true.
    EXPECT_EQ(started(), (std::vector<std::string>{"divez2er", "vylib2qyc ana", "divez2er"}));
    // The converter whose script was cut short was still closed and waited for.
    EXPECT_TRUE(launcher.runs.at(2).inputClosed);
    EXPECT_EQ(launcher.runs.at(2).waits, std::vector<std::uint32_t>{NMisc::INFINITE_WAIT});
    EXPECT_EQ(errors(), std::vector<std::string>{"divez2er cannot process commands passed to it."});
    // The second symbol has its record, the third was not reached.
    EXPECT_EQ(readFile(nameMap()), "/l/a/s1\tana\ta_s1\n/l/a/s2\tana\ta_s2\n");
}

TEST_F(ConvertTest, ConverterThatCannotStartGetsNoUpdateAndIsNotRejected) {
    list("ana", ".QO_SYMBOL_PATH /l/a/s1\n.QO_SYMBOL_PATH /l/a/s2\n");
    TFakeScript fails, rejects;
    fails.startFails = true;
    rejects.exitCode = 3;
    launcher.scripts = {fails, rejects};
    ASSERT_TRUE(NComponent::convertSymbols("/m"));
    // s1 has no vylib2qyc run because its converter never started. s2 has one although its
    // converter returned 3, so a nonzero code alone does not hold back the update.
    EXPECT_EQ(started(), (std::vector<std::string>{"divez2er", "divez2er", "vylib2qyc ana"}));
    EXPECT_EQ(errors(), (std::vector<std::string>{
                            "divez2er cannot be loaded.",
                            "divez2er found problem(s) during converting symbol: /l/a/s2"}));
    // Only s2 is listed: a symbol is recorded as rejected when its converter ran and returned a
    // nonzero code, not when the converter failed to start.
    EXPECT_EQ(readFile(wdir / "log" / "rejected_symbols.caf"), ".QO_SYMBOL_PATH /l/a/s2\n");
}

TEST_F(ConvertTest, VylibThatCannotStartIsAnErrorPerSymbol) {
    list("ana", ".QO_SYMBOL_PATH /l/a/s1\n.QO_SYMBOL_PATH /l/a/s2\n");
    TFakeScript fine, fails, problem;
    fails.startFails = true;
    problem.exitCode = 2;
    // Converter and vylib2qyc take turns: for s1 the tool fails to start, for s2 it runs and
    // returns 2. Neither outcome stops the symbols that follow.
    launcher.scripts = {fine, fails, fine, problem};
    ASSERT_TRUE(NComponent::convertSymbols("/m"));
    EXPECT_EQ(started(),
              (std::vector<std::string>{"divez2er", "vylib2qyc ana", "divez2er", "vylib2qyc ana"}));
    EXPECT_EQ(errors(), std::vector<std::string>{(nebHome / "qy/win32/bin/vylib2qyc.exe").string() +
                                                 " cannot be loaded."});
    // A nonzero code from vylib2qyc is only a warning, which errors() leaves out, so the whole
    // translation log is searched for it.
    const std::vector<std::string> translation = host.lines("translation");
    EXPECT_NE(
        std::find(translation.begin(), translation.end(),
                  "WARN vylib2qyc found problem(s) during updating following symbol partition: "
                  "ana. Returned code: 2"),
        translation.end());
    // vylib2qyc inherits the host's environment: no block of its own.
    EXPECT_TRUE(launcher.runs.at(1).inheritEnvironment);
    EXPECT_FALSE(launcher.runs.at(0).inheritEnvironment);
}

// vylib2qyc is looked for anew for each symbol: its directory removed while
// the converter of one symbol runs, and made again during the next, is what
// each symbol finds.
TEST_F(ConvertTest, VylibIsFoundAsItIsAfterEachSymbolsConverter) {
    list("ana", ".QO_SYMBOL_PATH /l/a/s1\n.QO_SYMBOL_PATH /l/a/s2\n.QO_SYMBOL_PATH /l/a/s3\n");
    const fs::path bin = nebHome / "qy/win32/bin";
    TFakeScript removes, remakes, fine;
    // An effect runs as part of the fake run, so the change is in place before the step looks for
    // vylib2qyc for the same symbol.
    removes.effect = [&](const NPlatform::TFakeRun&) { fs::remove_all(bin); };
    remakes.effect = [&](const NPlatform::TFakeRun&) { writeFile(bin / "vylib2qyc.exe", ""); };
    launcher.scripts = {removes, remakes, fine, fine, fine};
    ASSERT_TRUE(NComponent::convertSymbols("/m"));
    // s1 finds no tool and gets only its converter; s2 finds the one its own converter put back,
    // and s3 finds it still there. Five runs in all, with a single error, for s1.
    EXPECT_EQ(started(), (std::vector<std::string>{"divez2er", "divez2er", "vylib2qyc ana",
                                                   "divez2er", "vylib2qyc ana"}));
    EXPECT_EQ(errors(), std::vector<std::string>{"Converting symbols: vylib2qyc tool does not "
                                                 "exist at: " +
                                                 (bin / "vylib2qyc.exe").string()});
}

// A directory the step holds for a partition's symbols renamed away by one
// symbol's converter, another in its place: what follows is looked for and
// written where the paths lead now, as the converter and vylib2qyc are told
// them. The neutral symbols' directory (the next symbol's configuration file,
// which its script names) and vylib2qyc's (looked for after the converter of
// the same symbol).
TEST_F(ConvertTest, DirectoryRenamedAwayByAConverterIsLeftForTheOneNowInItsPlace) {
    // Replaces the fixture's configuration with one whose partition names a mapping file that
    // exists. This makes the step read the neutral symbol files and write a configuration file for
    // each symbol.
    writeFile(wdir / "config" / "symbol_data.xml",
              "<zon><symbol_data><common start=\"0\" stop=\"0\" depth=\"1\"/><default/>"
              "<partition_data><partition name=\"a\" rename=\"ana\" file=\"map.xml\" "
              "id=\"default\"/></partition_data></symbol_data></zon>\n");
    // The mapping gives a factor of 0.5 for a pin spacing of 0.1 inch. The neutral symbols below
    // have just that spacing and unit, so the template's Scale=1 becomes Scale=0.5 in the file
    // written for each symbol.
    writeFile(wdir / "config" / "map.xml",
              "<zon><symbol_data><data_map id=\"default\"><scaling><pin_spacing val=\"0.1\" "
              "unit=\"inch\" factor=\"0.5\"/></scaling><body_properties/><pin_properties/>"
              "<pin_types/></data_map></symbol_data></zon>\n");
    writeFile(wdir / "config" / "qo2vy_symbols_only.cfg", "[DESIGN SCALING]\nScale=1\n");
    list("ana", ".QO_SYMBOL_PATH /l/a/s1\n.QO_SYMBOL_PATH /l/a/s2\n");
    const fs::path symbols = wdir / "neutral" / "symbols_1";
    const fs::path bin = nebHome / "qy/win32/bin";
    const std::string neutralText = "SYMBOL s\nPIN_SPACING 0.1\nUNIT_NAME inch\n";
    const std::string configText = "[DESIGN SCALING]\nScale=0.5\n\n";
    const std::string missingTool =
        "Converting symbols: vylib2qyc tool does not exist at: " + (bin / "vylib2qyc.exe").string();

    struct TCase {
        const char* name;
        fs::path held;  // the directory renamed away and made again
        std::vector<std::string> started;
        std::vector<std::string> errors;
    };
    // In the first case all four runs take place without an error. In the second the directory
    // made in place of the old one is empty, so both symbols miss vylib2qyc and the same error
    // comes twice.
    const TCase cases[] = {
        {"neutral symbols",
         symbols,
         {"divez2er", "vylib2qyc ana", "divez2er", "vylib2qyc ana"},
         {}},
        {"vylib2qyc", bin, {"divez2er", "divez2er"}, {missingTool, missingTool}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left: a directory cannot be renamed onto one that still
        // has files in it.
        fs::remove_all(symbols);
        fs::remove_all(root / "away");
        writeFile(symbols / "a" / "s1.neut", neutralText);
        writeFile(symbols / "a" / "s2.neut", neutralText);
        launcher.runs.clear();
        // The log is not cleared between cases, so the count taken here marks where this case's
        // errors begin.
        const std::size_t errorsBefore = errors().size();
        TFakeScript first;
        // Only the first run has this effect, so the swap happens once, while s1 is being
        // converted. The neutral file is made again for s2 alone, because s1's has been read by
        // then. The lambda refers to c and to local paths, which outlive the call that uses it.
        first.effect = [&](const NPlatform::TFakeRun&) {
            fs::rename(c.held, root / "away");
            fs::create_directories(c.held);
            if (c.held == symbols)
                writeFile(symbols / "a" / "s2.neut", neutralText);
        };
        launcher.scripts = {first};

        ASSERT_TRUE(NComponent::convertSymbols("/m"));
        EXPECT_EQ(started(), c.started);
        const std::vector<std::string> all = errors();
        EXPECT_EQ(
            std::vector<std::string>(all.begin() + static_cast<long>(errorsBefore), all.end()),
            c.errors);
        const fs::path s2Config = symbols / "a" / "s2_qo2vy_symbols_only.cfg";
        EXPECT_EQ(readFile(s2Config), configText);
        ASSERT_GE(launcher.runs.size(), 2u);
        // Finds the converter run of s2: index 2 when vylib2qyc ran for s1 in between, index 1
        // when it did not.
        const std::string& script = launcher.runs[c.held == symbols ? 2 : 1].input;
        EXPECT_NE(script.find("tremix_cfg_file " + s2Config.string() + "\n"), std::string::npos)
            << script;
        // For the neutral symbols this shows that the file for s2 did not land in the directory
        // that was moved away.
        EXPECT_FALSE(fs::exists(root / "away" / "a" / "s2_qo2vy_symbols_only.cfg"));
        // Puts back the directory that holds the tool, so that a case added after this one starts
        // from the same tree.
        if (c.held == bin) {
            fs::remove_all(bin);
            fs::rename(root / "away", bin);
        }
    }
}

TEST_F(ConvertTest, SourceSystemVariablesEndTheStepWithoutTheNameMap) {
    list("ana", ".QO_SYMBOL_PATH /l/a/s1\n");
    writeFile(nameMap(), "/l/old/x\tana\told_x\n");
    // The fake host fails each service named in this set, here one the step needs before it can
    // start a tool.
    host.refused.insert("get korm installation path");
    EXPECT_FALSE(NComponent::convertSymbols("/m"));
    EXPECT_TRUE(launcher.runs.empty());
    // The step ends before it writes the name map, so the records of an earlier run stay as they
    // were.
    EXPECT_EQ(readFile(nameMap()), "/l/old/x\tana\told_x\n");
}

TEST_F(ConvertTest, EnvironmentThatCannotBeReadIsReportedAndTheRunGoesOn) {
    list("ana", ".QO_SYMBOL_PATH /l/a/s1\n");
    // The failure is logged once, but the symbol still goes through both its converter and
    // vylib2qyc.
    launcher.environmentFails = true;
    ASSERT_TRUE(NComponent::convertSymbols("/m"));
    EXPECT_EQ(errors(),
              std::vector<std::string>{"Cannot obtain the environment for current process."});
    EXPECT_EQ(started(), (std::vector<std::string>{"divez2er", "vylib2qyc ana"}));
}

TEST_F(ConvertTest, NameMapKeepsEarlierRecordsAndUpdatesInPlace) {
    list("ana", ".QO_SYMBOL_PATH /l/a/s1\n.QO_SYMBOL_PATH /l/a/new\n");
    // The record for s1 is found by its path, so its partition and name are replaced where it
    // stands. The unrelated first record is kept, and the new symbol goes to the end.
    writeFile(nameMap(), "/l/old/x\tdig\told_x\n/l/a/s1\tdig\tstale\n");
    ASSERT_TRUE(NComponent::convertSymbols("/m"));
    EXPECT_EQ(readFile(nameMap()),
              "/l/old/x\tdig\told_x\n/l/a/s1\tana\ta_s1\n/l/a/new\tana\ta_new\n");
}

TEST_F(ConvertTest, DepthZeroGivesAnEmptyKey) {
    // At depth 0 no directory goes into the name, but the underscore that follows the key stays.
    // The dot is replaced as well, so /l/d/and.2 becomes _and_2.
    symbolData(0);
    list("dig", ".QO_SYMBOL_PATH /l/d/and.2\n");
    ASSERT_TRUE(NComponent::convertSymbols("/m"));
    EXPECT_EQ(readFile(nameMap()), "/l/d/and.2\tdig\t_and_2\n");
    ASSERT_FALSE(launcher.runs.empty());
    // The script has to carry the same name as the map. The line ends on both sides make sure that
    // the whole line matches and not just a part of it.
    EXPECT_NE(launcher.runs[0].input.find("\nvy_symbol_name _and_2\n"), std::string::npos);
}

TEST_F(ConvertTest, NoListFilesWritesTheMapAndSucceeds) {
    ASSERT_TRUE(NComponent::convertSymbols("/m"));
    EXPECT_TRUE(launcher.runs.empty());
    // Checked separately from the contents, because empty text alone need not prove that a file
    // was written.
    EXPECT_TRUE(fs::is_regular_file(nameMap()));
    EXPECT_EQ(readFile(nameMap()), "");
}

TEST_F(ConvertTest, UnreadableRejectedListIsReportedPerSymbolAndLeftAlone) {
    list("ana", ".QO_SYMBOL_PATH /l/a/s1\n.QO_SYMBOL_PATH /l/a/s2\n");
    writeFile(wdir / "log" / "rejected_symbols.caf", "..QO_SYMBOL_PATH broken\n");
    TFakeScript rejects;
    rejects.exitCode = 3;
    // s1's converter is rejected, its vylib2qyc run succeeds, and s2's converter is rejected too;
    // the last vylib2qyc run has no script and succeeds.
    launcher.scripts = {rejects, TFakeScript(), rejects};
    ASSERT_TRUE(NComponent::convertSymbols("/m"));
    const std::vector<std::string> found = errors();
    // Each rejected symbol also logs its converter's own error, so this message is counted instead
    // of comparing the whole list. Two rejected symbols give two messages.
    EXPECT_EQ(std::count(found.begin(), found.end(),
                         "Unable to open rejected symbols file for append: " +
                             (wdir / "log" / "rejected_symbols.caf").string()),
              2);
    EXPECT_EQ(readFile(wdir / "log" / "rejected_symbols.caf"), "..QO_SYMBOL_PATH broken\n");
}

TEST_F(ConvertTest, SetUpFailuresEndTheStepBeforeAnythingRuns) {
    list("ana", ".QO_SYMBOL_PATH /l/a/s1\n");
    const std::string translationData = (wdir / "Library" / "TranslationData").string();
    // Each case breaks one thing the step needs. The last one breaks the symbol data, and for it
    // only the false result and the absence of runs are checked.
    struct TCase {
        const char* name;
        std::string refused;          // a host service to refuse
        bool translationDataIsAFile;  // a file where "TranslationData" goes
        bool brokenSymbolData;
        std::string error;  // the last error logged; "" for none of its own
    };
    const TCase cases[] = {
        {"no configuration directory", "get config", false, false,
         "Converting symbols: cannot obtain path to the configuration directory."},
        {"no log directory", "get log", false, false,
         "Converting symbols:  cannot obtain path to the log directory: "},
        {"no neutral directory", "get neutral", false, false,
         "Converting symbols: cannot obtain path to the neutral directory: "},
        {"no library location", "get library location", false, false,
         "Source library location has not been set."},
        {"TranslationData cannot be made", "", true, false,
         "Converting symbols: cannot create directory: " + translationData},
        {"symbol data that does not parse", "", false, true, ""},
    };
    for (const TCase& c : cases) {
        // Log and refusals start afresh for each case, so that one case's failure cannot account
        // for the next one's.
        host.log.clear();
        host.refused.clear();
        if (!c.refused.empty())
            host.refused.insert(c.refused);
        // A plain file at this path keeps a directory of the same name from being created.
        if (c.translationDataIsAFile)
            writeFile(translationData, "");
        if (c.brokenSymbolData)
            writeFile(wdir / "config" / "symbol_data.xml", "<zon><symbol_data>");
        EXPECT_FALSE(NComponent::convertSymbols("/m")) << c.name;
        EXPECT_TRUE(launcher.runs.empty()) << c.name;
        if (!c.error.empty()) {
            ASSERT_FALSE(errors().empty()) << c.name;
            // Only the last error is compared, since a service that fails may log a message of its
            // own before the step does.
            EXPECT_EQ(errors().back(), c.error) << c.name;
        }
        // Removes the blocking file, or an empty directory if the step made one, and does nothing
        // if neither is there. Together with the rewritten symbol data this undoes the case.
        fs::remove(translationData);
        symbolData(1);
    }
}

TEST_F(ConvertTest, DirectoryNameWithALineEndNeverReachesAScript) {
    // The configuration or neutral directory the host names, with all the
    // step needs below it: only the line end stops it.
    for (const std::string service : {"get config", "get neutral"}) {
        host.log.clear();
        const std::string name = service == "get config" ? "config\nrun" : "neutral\nrun";
        // The host gives these directories as names below the working directory, which is why the
        // files are written under wdir / name.
        host.text[service] = name;
        if (service == "get config")
            writeFile(wdir / name / "symbol_data.xml",
                      readFile(wdir / "config" / "symbol_data.xml"));
        else
            writeFile(wdir / name / "symbol_lists" / "ana.sym_list.caf",
                      ".QO_SYMBOL_PATH /l/a/s1\n");
        // The name is refused where the step takes it from the host; the
        // message shows the line end as its byte.
        const std::string shown = service == "get config" ? "config\\x0arun" : "neutral\\x0arun";
        EXPECT_FALSE(NComponent::convertSymbols("/m")) << service;
        EXPECT_TRUE(launcher.runs.empty()) << service;
        // Two errors are expected, in this order: the reason the name was refused, then the step's
        // own message that it has no such directory.
        EXPECT_EQ(errors(),
                  (std::vector<std::string>{
                      "The host's \"" + service +
                          "\" does not name a directory inside the working directory (it holds a "
                          "double quote or a line end, which no converter line can carry): " +
                          shown,
                      service == "get config"
                          ? "Converting symbols: cannot obtain path to the configuration directory."
                          : "Converting symbols: cannot obtain path to the neutral directory: "}))
            << service;
        // Restores the usual name, so that in the second pass only the neutral directory can be
        // the cause of the failure.
        host.text[service] = service == "get config" ? "config" : "neutral";
    }
}

TEST_F(ConvertTest, VylibLineQuotesOnlyOperandsThatWouldSplit) {
    // The tool's path and both log paths are written with backslashes, while the library path
    // keeps its forward slashes. Nothing here contains a space, so the only quotes are the pair
    // around everything after cmd /c.
    EXPECT_EQ(NComponent::makeVylib2qycCommandLine(
                  "/n/qy/win32/bin/vylib2qyc.exe", "/w/Library/Library.qyc", "gates",
                  "/w/log/vylib2qyc.log", "/w/log/symbol_converter.log"),
              "cmd /c \"\\n\\qy\\win32\\bin\\vylib2qyc.exe -CentralLib=/w/Library/Library.qyc "
              "-Partition=gates -LogFile=\\w\\log\\vylib2qyc.log >> \\w\\log\\symbol_converter.log "
              "2>&1\"");
    // Each operand with a space gets its own quotes inside the outer pair, and the tool's path,
    // which has none, stays bare. For the options the quotes go around the value only, after the
    // equals sign.
    EXPECT_EQ(
        NComponent::makeVylib2qycCommandLine("/n/vylib2qyc.exe", "/my w/Library/Library.qyc",
                                             "my gates", "/my w/log/v.log", "/my w/log/c.log"),
        "cmd /c \"\\n\\vylib2qyc.exe -CentralLib=\"/my w/Library/Library.qyc\" "
        "-Partition=\"my gates\" -LogFile=\"\\my w\\log\\v.log\" >> \"\\my w\\log\\c.log\" 2>&1\"");
}

TEST_F(ConvertTest, ToolLineOperandsWithAnOperatorOrATabStayOneWord) {
    // Both lines as the process layer reads them: what each tool receives.
    const auto read = [](const std::string& line) {
        // Splits a line into the words the tool gets and the files its output goes to. The files
        // are added after the words, marked with ">> ", so that one list can be compared for both.
        const auto result =
            NPlatform::NPosix::readCommandLine(line, [](const std::string&) { return false; });
        EXPECT_TRUE(result.ok) << line << ": " << result.errorText;
        std::vector<std::string> words = result.command.words;
        for (const auto& file : result.command.files)
            words.push_back(">> " + file.path);
        return words;
    };
    // The characters |, <, > and ^ have a meaning of their own to cmd, and a tab separates words.
    // Without quotes a path such as /w|x would end one command and begin another, so each
    // directory must come back whole, as part of a single word.
    for (const std::string dir : {"/w|x", "/w<x>", "/w^x", "/w\tx"}) {
        const fs::path d = dir;
        EXPECT_EQ(read(NComponent::makeVylib2qycCommandLine(d / "vylib2qyc.exe", d / "Library.qyc",
                                                            "p|q", d / "v.log", d / "c.log")),
                  (std::vector<std::string>{dir + "/vylib2qyc.exe",
                                            "-CentralLib=" + dir + "/Library.qyc", "-Partition=p|q",
                                            "-LogFile=" + dir + "/v.log", ">> " + dir + "/c.log"}))
            << zon_common::log4zon::shown(dir);
        EXPECT_EQ(
            read(NComponent::makeDivezCommandLine(d / "divez2er.exe", d / "c.log")),
            (std::vector<std::string>{dir + "/divez2er.exe", "-nostart", ">> " + dir + "/c.log"}))
            << zon_common::log4zon::shown(dir);
    }
}

}  // namespace
