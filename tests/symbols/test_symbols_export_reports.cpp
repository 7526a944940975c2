// verify_symbols, report_symbol_pin_spacing_map and
// create_default_symbol_data_mapping over the fake host: the edges of the
// walk (file names, directories in a file's place, nothing to report) and
// the default names and pin types.

#include "symbols/symbols_default_mapping.h"
#include "symbols/symbols_pin_spacing.h"
#include "symbols/symbols_verify.h"

#include "capture_appender.h"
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
using NComponent::NConfig::NSymbol::TDataMapping;

using orb_test::readFile;
using orb_test::writeFile;

// The match is on the whole line, level word and path included, so a message with one character
// more or less does not count. Position and repeats are not checked.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Round brackets pick the constructor that repeats a character, giving 79 dashes. Braces would
// make a two-character string from the codes 79 and '-'.
const std::string RULE(79, '-');

// Each test gets its own directory tree and its own host, so files, refusals and logged lines do
// not carry over from one test to the next.
class ReportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each percent sign becomes a random hexadecimal digit, which keeps test processes running
        // at the same time out of each other's tree.
        root = fs::temp_directory_path() / fs::unique_path("orb-reports-%%%%%%");
        wdir = root / "w";
        fs::create_directories(wdir / "log" / "reports");
        fs::create_directories(wdir / "neutral" / "symbol_lists");
        writeFile(wdir / "config" / "excluded_symbols.caf", "");
        // The two partitions keep their names, a and b. The list files a.sym_list.caf and
        // b.sym_list.caf correspond to them, while a list named c has no partition here.
        writeFile(wdir / "config" / "symbol_data.xml",
                  "<zon><symbol_data><common start=\"0\" stop=\"0\" depth=\"1\"/><default/>"
                  "<partition_data><partition name=\"a\" rename=\"a\"/><partition name=\"b\" "
                  "rename=\"b\"/></partition_data></symbol_data></zon>\n");
        // This line adds nothing to the report: the expected texts of verify_symbols.txt end right
        // after the head of the section on the convert tool.
        writeFile(wdir / "log" / "symbol_converter_initial.log", "Info: nothing\n");
        // Answers are keyed by the command text. A test that builds a second host has to copy this
        // map, or the steps would not find the tree.
        host.text["get wdir"] = wdir.string();
        host.text["get library location"] = root.string();
    }
    // This runs after a failed assertion too. Links are removed as links and a FIFO is unlinked
    // without being opened, so the special files some tests make cannot block it or lead it out of
    // the tree.
    void TearDown() override { fs::remove_all(root); }

    // The file name is given in full, suffix included, because the suffix and its case are
    // themselves under test.
    void list(const std::string& file, const std::string& text) {
        writeFile(wdir / "neutral" / "symbol_lists" / file, text);
    }
    // Gives the path a step derives from a listed symbol: the symbol's last directory and its name
    // count, so /l/x/s1 becomes neutral/symbols_1/x/s1.neut. Nothing is created here.
    fs::path neutral(const std::string& container, const std::string& name) const {
        return wdir / "neutral" / "symbols_1" / container / (name + ".neut");
    }
    std::string report(const std::string& name) const {
        return readFile(wdir / "log" / "reports" / name);
    }

    // The steps take no host argument; they are run while this object is alive, and their messages
    // are read back from its log.
    orb_test::CFakeHost host;
    fs::path root, wdir;
};

// With no symbols listed the report still has both heads, with the blank line that separates the
// sections.
TEST_F(ReportsTest, VerifyWithNoListFilesWritesBothSectionHeads) {
    ASSERT_TRUE(NComponent::verifySymbols(""));
    EXPECT_EQ(report("verify_symbols.txt"),
              RULE + "\n Problems related due to absence of neutral symbol data files\n" + RULE +
                  "\n\n" + RULE + "\n Problems found by the symbol_convert tool\n" + RULE + "\n");
}

// None of upper, backup, gone and skip has a neutral file, so reading a list that should be
// ignored would show up as an extra error line. Only dir and gone may appear.
TEST_F(ReportsTest, VerifyLooksOnlyAtListedFilesAndRegularNeutralFiles) {
    list("a.sym_list.caf",
         ".QO_SYMBOL_PATH /l/x/dir\n.QO_SYMBOL_PATH /l/x/gone\n"
         ".QO_SYMBOL_PATH /l/x/ok\n.QO_SYMBOL_PATH /l/x/skip\n");
    list("A.SYM_LIST.CAF", ".QO_SYMBOL_PATH /l/x/upper\n");
    list("b.sym_list.caf.bak", ".QO_SYMBOL_PATH /l/x/backup\n");
    // A directory with a proper list name must be passed over, not opened as a list.
    fs::create_directories(wdir / "neutral" / "symbol_lists" / "b.sym_list.caf");
    // This makes a directory called dir.neut, which exists but is not a regular file and so is
    // reported as missing.
    fs::create_directories(neutral("x", "dir"));
    writeFile(neutral("x", "ok"), "SYMBOL ok\n");
    writeFile(wdir / "config" / "excluded_symbols.caf", ".QO_SYMBOL_PATH /l/x/skip\n");

    ASSERT_TRUE(NComponent::verifySymbols("any"));
    EXPECT_EQ(report("verify_symbols.txt"),
              RULE + "\n Problems related due to absence of neutral symbol data files\n" + RULE +
                  "\nERROR: neutral symbol file does not exist: " + neutral("x", "dir").string() +
                  "\nERROR: neutral symbol file does not exist: " + neutral("x", "gone").string() +
                  "\n\n" + RULE + "\n Problems found by the symbol_convert tool\n" + RULE + "\n");
    // Exclusion is visible in the log alone: skip has no neutral file, yet the report does not
    // mention it.
    EXPECT_TRUE(contains(host.lines("translation"),
                         "INFO Verifying symbol data:  following symbol will be excluded from "
                         "verification: /l/x/skip"));
}

// Each symbol is looked for in the neutral directory of its own directory,
// also where the directories of a list alternate and share names.
TEST_F(ReportsTest, VerifyLooksInEachSymbolsOwnDirectory) {
    // The name a occurs in x and in y but has a file in x only, so a lookup by name alone would
    // miss the error. The list then returns to x for c, which fails if the directory y is still in
    // use.
    list("a.sym_list.caf",
         ".QO_SYMBOL_PATH /l/x/a\n.QO_SYMBOL_PATH /l/x/b\n"
         ".QO_SYMBOL_PATH /l/y/a\n.QO_SYMBOL_PATH /l/x/c\n");
    // Empty files are enough, since verification asks whether the file is there and not what it
    // holds.
    for (const char* name : {"a", "b", "c"})
        writeFile(neutral("x", name), "");

    ASSERT_TRUE(NComponent::verifySymbols(""));
    EXPECT_EQ(report("verify_symbols.txt"),
              RULE + "\n Problems related due to absence of neutral symbol data files\n" + RULE +
                  "\nERROR: neutral symbol file does not exist: " + neutral("y", "a").string() +
                  "\n\n" + RULE + "\n Problems found by the symbol_convert tool\n" + RULE + "\n");
}

// Members are counted per listing and not per distinct symbol: s1 stands in both lists, so its
// group has 2 instances and two equal lines.
TEST_F(ReportsTest, PinSpacingKeysAndMembers) {
    // The same symbol in two lists is a member twice, in whichever order the
    // directory gives the lists; a file without either value has the key " ".
    list("a.sym_list.caf", ".QO_SYMBOL_PATH /l/x/s1\n.QO_SYMBOL_PATH /l/x/bare\n");
    list("b.sym_list.caf", ".QO_SYMBOL_PATH /l/x/s1\n");
    writeFile(neutral("x", "s1"), "PIN_SPACING 10\nUNIT_NAME mm\n");
    writeFile(neutral("x", "bare"), "SYMBOL bare\n");
    ASSERT_TRUE(NComponent::reportSymbolPinSpacingMap());
    // The key is the spacing, a space and the unit, which leaves a lone space when both are empty.
    // Groups come in key order, and the space sorts before the digit 1 of "10 mm".
    EXPECT_EQ(report("symbol_pin_spacing_report.txt"),
              "Pin spacing: \" \" - 1 instances\n/l/x\tbare\n\n"
              "Pin spacing: \"10 mm\" - 2 instances\n/l/x\ts1\n/l/x\ts1\n\n");
}

// The step succeeds with no groups to write, so an empty file is a valid result and not a sign of
// failure.
TEST_F(ReportsTest, PinSpacingWithNothingListedIsAnEmptyReport) {
    list("c.sym_list.caf", ".QO_SYMBOL_PATH /l/x/s1\n");  // no partition renamed c
    // Old content makes the check meaningful: the report has to be emptied even though nothing is
    // written to it.
    writeFile(wdir / "log" / "reports" / "symbol_pin_spacing_report.txt", "old\n");
    ASSERT_TRUE(NComponent::reportSymbolPinSpacingMap());
    EXPECT_EQ(report("symbol_pin_spacing_report.txt"), "");
}

// Opening a directory for writing fails for every user, root included, whereas permission bits
// would not stop root.
TEST_F(ReportsTest, ADirectoryInAReportsPlaceCannotBeOpened) {
    const struct {
        // A plain function pointer holds both steps. verifySymbols takes an argument, so it is
        // wrapped in a lambda without captures, which converts to this type.
        bool (*step)();
        const char* report;
        // The two texts differ at the end: the first has a space after the colon and the second
        // has none, so there the path follows the colon directly.
        const char* error;  // followed by the report's path
    } cases[] = {
        {[] { return NComponent::verifySymbols(""); }, "verify_symbols.txt",
         "ERROR Verifying symbol data: cannot open report file for writing: "},
        {NComponent::reportSymbolPinSpacingMap, "symbol_pin_spacing_report.txt",
         "ERROR Reporting symbol pin spacing map: cannot open report file for writing:"},
    };
    for (const auto& c : cases) {
        const fs::path place = wdir / "log" / "reports" / c.report;
        fs::create_directories(place);
        // Both cases share one host. Without clearing, the last line could be left from the case
        // before.
        host.log.clear();
        EXPECT_FALSE(c.step()) << c.report;
        const std::vector<std::string> lines = host.lines("translation");
        // This has to stop the test, because calling back() on an empty vector is undefined.
        ASSERT_FALSE(lines.empty()) << c.report;
        EXPECT_EQ(lines.back(), c.error + place.string()) << c.report;
        // A failed step must leave what it found in place and not remove or replace it.
        EXPECT_TRUE(fs::is_directory(place)) << c.report;
    }
}

// Each row spoils one or two things, runs one step and compares the whole error text. Where two
// things are wrong, the error that appears tells which check comes first.
TEST_F(ReportsTest, SetUpFailuresInEachStepsOwnWordsAndOrder) {
    // The three steps ask for different directories and check the symbol
    // lists directory before (pin spacing, mapping) or after (verify) the
    // symbol configuration.
    enum EStep { VERIFY, PIN_SPACING, MAPPING };
    const char* const names[] = {"Verifying symbol data", "Reporting symbol pin spacing map",
                                 "Creating default symbol data mapping file"};
    const std::string lists = (wdir / "neutral" / "symbol_lists").string();
    // This text carries no step name because it comes from loading the configuration, and it is
    // the same for the three steps.
    const std::string noData =
        "Loading symbols configuration file: symbol data file does not exist: " +
        (wdir / "config" / "symbol_data.xml").string();
    // With both gone, verify is expected to report the symbol data, while the other two steps
    // report the lists directory.
    const auto neither = [](orb_test::CFakeHost&, const fs::path& w) {
        fs::remove_all(w / "neutral" / "symbol_lists");
        fs::remove(w / "config" / "symbol_data.xml");
    };
    const struct {
        const char* name;
        EStep step;
        void (*prepare)(orb_test::CFakeHost&, const fs::path& wdir);
        std::string error;  // the last error of the translation logger; "" for none
    } cases[] = {
        {"configuration name empty", VERIFY,
         [](orb_test::CFakeHost& h, const fs::path&) { h.text["get config"] = ""; },
         "Verifying symbol data: cannot obtain path to the configuration directory."},
        {"configuration name empty", PIN_SPACING,
         [](orb_test::CFakeHost& h, const fs::path&) { h.text["get config"] = ""; },
         "Reporting symbol pin spacing map: cannot obtain path to the configuration directory."},
        {"configuration name empty", MAPPING,
         [](orb_test::CFakeHost& h, const fs::path&) { h.text["get config"] = ""; },
         "Creating default symbol data mapping file: cannot obtain path to the configuration "
         "directory."},
        {"log refused", VERIFY,
         [](orb_test::CFakeHost& h, const fs::path&) { h.refused.insert("get log"); },
         "Verifying symbol data: cannot obtain path to the log directory: "},
        {"log refused", PIN_SPACING,
         [](orb_test::CFakeHost& h, const fs::path&) { h.refused.insert("get log"); },
         "Reporting symbol pin spacing map: cannot obtain path to the log directory."},
        {"log refused (not asked for)", MAPPING,
         [](orb_test::CFakeHost& h, const fs::path&) { h.refused.insert("get log"); }, ""},
        {"neutral refused", VERIFY,
         [](orb_test::CFakeHost& h, const fs::path&) { h.refused.insert("get neutral"); },
         "Verifying symbol data: cannot obtain path to the neutral directory: "},
        {"neutral refused", PIN_SPACING,
         [](orb_test::CFakeHost& h, const fs::path&) { h.refused.insert("get neutral"); },
         "Reporting symbol pin spacing map: cannot obtain path to the neutral directory: "},
        {"neutral refused", MAPPING,
         [](orb_test::CFakeHost& h, const fs::path&) { h.refused.insert("get neutral"); },
         "Creating default symbol data mapping file: cannot obtain path to the neutral "
         "directory: "},
        {"no symbol lists", VERIFY,
         [](orb_test::CFakeHost&, const fs::path& w) {
             // The symbol data stays in place here, so verify gets past that check and reaches the
             // one for the lists directory.
             fs::remove_all(w / "neutral" / "symbol_lists");
         },
         "Verifying symbol data: symbol list directory does not exist: " + lists},
        {"no symbol lists, no symbol data", VERIFY, neither, noData},
        {"no symbol lists, no symbol data", PIN_SPACING, neither,
         "Reporting symbol pin spacing map: cannot find symbol lists directory: " + lists},
        {"no symbol lists, no symbol data", MAPPING, neither,
         "Creating default symbol data mapping file: cannot find symbol lists directory: " + lists},
        {"no symbol data", PIN_SPACING,
         [](orb_test::CFakeHost&, const fs::path& w) {
             // The lists directory stays, so the step passes its first check and fails on the
             // configuration.
             fs::remove(w / "config" / "symbol_data.xml");
         },
         noData},
        {"no symbol data", MAPPING,
         [](orb_test::CFakeHost&, const fs::path& w) {
             fs::remove(w / "config" / "symbol_data.xml");
         },
         noData},
    };
    // Some rows delete this file, so its text is kept before the loop to put it back after each
    // row.
    const std::string symbolData = readFile(wdir / "config" / "symbol_data.xml");
    for (const auto& c : cases) {
        const std::string label = std::string(names[c.step]) + ": " + c.name;
        // A new host for each row starts without refusals or logged lines, so the error count
        // below belongs to this row. The answers are copied, and a row that changes one changes
        // only the copy.
        orb_test::CFakeHost fresh;
        fresh.text = host.text;
        c.prepare(fresh, wdir);
        const bool result = c.step == VERIFY        ? NComponent::verifySymbols("")
                            : c.step == PIN_SPACING ? NComponent::reportSymbolPinSpacingMap()
                                                    : NComponent::createDefaultSymbolDataMapping();
        // A step returns true exactly when the row expects no error, as for the mapping step with
        // the log directory refused.
        EXPECT_EQ(result, c.error.empty()) << label;
        const std::vector<std::string> errors = fresh.errors("translation");
        EXPECT_EQ(errors.empty() ? std::string() : errors.back(), c.error) << label;
        // A failing step logs one error and stops: a row with two things missing still gives one.
        EXPECT_EQ(errors.size(), c.error.empty() ? 0u : 1u) << label;
        // Both are restored after each row, whether or not it removed them, so the order of the
        // rows does not matter.
        fs::create_directories(wdir / "neutral" / "symbol_lists");
        writeFile(wdir / "config" / "symbol_data.xml", symbolData);
    }
}

// Without symbols the mapping is still complete: the three property sections are present but
// empty, and the seven default pin types are listed in key order.
TEST_F(ReportsTest, DefaultMappingWithoutSymbols) {
    ASSERT_TRUE(NComponent::createDefaultSymbolDataMapping());
    EXPECT_EQ(readFile(wdir / "config" / "symbol_data_mapping.xml"),
              "<?xml version=\"1.0\"?>\n<zon>\n  <symbol_data>\n    <data_map id=\"default\">\n"
              "      <scaling />\n      <body_properties />\n      <pin_properties />\n"
              "      <pin_types>\n"
              "        <type qo=\"ANA\" vy=\"ANALOG\" />\n        <type qo=\"ENA\" vy=\"IN\" />\n"
              "        <type qo=\"IN\" vy=\"IN\" />\n        <type qo=\"IO\" vy=\"BI\" />\n"
              "        <type qo=\"IXO\" vy=\"BI\" />\n        <type qo=\"OUT\" vy=\"OUT\" />\n"
              "        <type qo=\"PWR\" vy=\"BI\" />\n      </pin_types>\n    </data_map>\n"
              "  </symbol_data>\n</zon>\n");
}

// No symbols are listed, so the step has nothing to fail on before it writes the file.
TEST_F(ReportsTest, DefaultMappingThatCannotBeWrittenKeepsTheOldFile) {
    fs::create_directories(wdir / "config" / "symbol_data_mapping.xml");
    EXPECT_FALSE(NComponent::createDefaultSymbolDataMapping());
    EXPECT_TRUE(contains(host.lines("translation"),
                         "ERROR Creating default symbol data mapping file: cannot write file: " +
                             (wdir / "config" / "symbol_data_mapping.xml").string()));
    EXPECT_TRUE(fs::is_directory(wdir / "config" / "symbol_data_mapping.xml"));
}

// ---- the neutral files as each symbol comes up ------------------------------------

/// Calls `react` with each message of the translation logger as it is
/// logged, before the step goes on to its next symbol.
void onEachMessage(orb_test::CFakeHost& host, std::function<void(const std::string&)> react) {
    // The callback runs inside the logging call, so the step waits while react changes the tree.
    // The lambda keeps its own copy of react, but whatever react refers to must live until the
    // last step that logs.
    host.translationLogger->addAppender(std::make_shared<orb2ruk_host::CCallbackAppender>(
        [react](const std::string&, const std::string&, const std::string& message) {
            react(message);
        }));
}

// What stands in a neutral file's place is what each step sees: only a
// regular file (through a link too) is read, anything else does not exist.
TEST_F(ReportsTest, OnlyARegularFileInANeutralFilesPlaceIsRead) {
    // The list order matters: verify reports missing files in this order, and the names in missing
    // below follow it.
    list("a.sym_list.caf",
         ".QO_SYMBOL_PATH /l/x/file\n.QO_SYMBOL_PATH /l/x/link\n.QO_SYMBOL_PATH /l/x/dangling\n"
         ".QO_SYMBOL_PATH /l/x/fifo\n.QO_SYMBOL_PATH /l/x/dir\n.QO_SYMBOL_PATH /l/x/loop\n");
    // This write also creates the directory x, which the link and FIFO calls below need and do not
    // create.
    writeFile(neutral("x", "file"), "PIN_SPACING 10\nUNIT_NAME mm\n");
    writeFile(wdir / "elsewhere.neut", "PIN_SPACING 20\nUNIT_NAME mm\n");
    fs::create_symlink(wdir / "elsewhere.neut", neutral("x", "link"));
    // A relative target is resolved from the link's own directory, where there is no none.neut, so
    // the link leads nowhere.
    fs::create_symlink("none.neut", neutral("x", "dangling"));
    // Opening a FIFO for reading blocks until a writer appears, so a step that opened the file
    // before checking its type would hang here.
    ASSERT_EQ(::mkfifo(neutral("x", "fifo").c_str(), 0600), 0);
    fs::create_directories(neutral("x", "dir"));
    // The link points to itself, so following it ends in an error and not in a file.
    fs::create_symlink("loop.neut", neutral("x", "loop"));
    const std::vector<std::string> missing = {"dangling", "fifo", "dir", "loop"};

    ASSERT_TRUE(NComponent::reportSymbolPinSpacingMap());
    EXPECT_EQ(report("symbol_pin_spacing_report.txt"),
              "Pin spacing: \"10 mm\" - 1 instances\n/l/x\tfile\n\n"
              "Pin spacing: \"20 mm\" - 1 instances\n/l/x\tlink\n\n");
    ASSERT_TRUE(NComponent::createDefaultSymbolDataMapping());
    // The two entries stand next to each other, in order of spacing and with an empty factor, so
    // the four missing names add nothing between them.
    EXPECT_NE(readFile(wdir / "config" / "symbol_data_mapping.xml")
                  .find("<pin_spacing val=\"10\" unit=\"mm\" factor=\"\" />\n"
                        "        <pin_spacing val=\"20\" unit=\"mm\" factor=\"\" />\n"),
              std::string::npos);
    // Both steps have logged to the same host by now. The step name in the text tells their
    // warnings apart.
    for (const char* step :
         {"Reporting symbol pin spacing map", "Creating default symbol data mapping file"})
        for (const std::string& name : missing)
            EXPECT_TRUE(contains(host.lines("translation"),
                                 std::string("WARN ") + step +
                                     ": following file referenced by symbol list file does not "
                                     "exist: " +
                                     neutral("x", name).string()))
                << step << ": " << name;

    ASSERT_TRUE(NComponent::verifySymbols(""));
    std::string expected =
        RULE + "\n Problems related due to absence of neutral symbol data files\n" + RULE + "\n";
    for (const std::string& name : missing)
        expected +=
            "ERROR: neutral symbol file does not exist: " + neutral("x", name).string() + "\n";
    EXPECT_EQ(
        report("verify_symbols.txt"),
        expected + "\n" + RULE + "\n Problems found by the symbol_convert tool\n" + RULE + "\n");
}

// A file made, replaced or removed while a step is at an earlier symbol of
// the list, and the symbols' directory removed and made again, are seen as
// they are when the step comes to the symbol (from the next directory of
// symbols on, for the symbols' directory).
TEST_F(ReportsTest, NeutralFilesAreSeenAsTheyAreWhenTheirSymbolComesUp) {
    // The symbol a is alone in x, so the change made after it falls before the steps enter y and
    // z.
    list("a.sym_list.caf",
         ".QO_SYMBOL_PATH /l/x/a\n.QO_SYMBOL_PATH /l/y/b\n"
         ".QO_SYMBOL_PATH /l/y/c\n.QO_SYMBOL_PATH /l/z/d\n");
    const fs::path symbols = wdir / "neutral" / "symbols_1";
    // The setup is repeated for the second step, since the first run leaves the changed files
    // behind. A failed assertion in here leaves the lambda only, and the test goes on.
    const auto setUp = [&] {
        fs::remove_all(symbols);
        writeFile(neutral("y", "b"), "PIN_SPACING 1\nUNIT_NAME mm\n");
        // As a FIFO, c would count as missing. It must be read once it is a regular file, which
        // fails if its earlier type was remembered.
        ASSERT_EQ(::mkfifo(neutral("y", "c").c_str(), 0600), 0);
        writeFile(neutral("z", "d"), "PIN_SPACING 4\nUNIT_NAME mm\n");
    };
    // Once the step is past /l/x/a: everything goes, and b and c come back
    // as other files.
    const auto change = [&] {
        // Removal comes first: writing c while the FIFO still stood there would block for want of
        // a reader. The file d is not made again, so it must be reported as missing.
        fs::remove_all(symbols);
        writeFile(neutral("y", "b"), "PIN_SPACING 2\nUNIT_NAME mm\n");
        writeFile(neutral("y", "c"), "PIN_SPACING 3\nUNIT_NAME mm\n");
    };
    // No file is made for a, so the warning about it ends with this path, and that warning is the
    // signal for the change.
    const std::string pastA = neutral("x", "a").string();
    bool changed = false;
    onEachMessage(host, [&](const std::string& message) {
        // The length check keeps the subtraction from wrapping round, which would make compare
        // throw on a message shorter than the path. The flag limits the change to one per step.
        if (!changed && message.size() >= pastA.size() &&
            message.compare(message.size() - pastA.size(), pastA.size(), pastA) == 0) {
            changed = true;
            change();
        }
    });

    setUp();
    ASSERT_TRUE(NComponent::reportSymbolPinSpacingMap());
    ASSERT_TRUE(changed);
    // The values 2 and 3 come from the changed files. A 1 or a 4 would mean that files were looked
    // at before their turn.
    EXPECT_EQ(report("symbol_pin_spacing_report.txt"),
              "Pin spacing: \"2 mm\" - 1 instances\n/l/y\tb\n\n"
              "Pin spacing: \"3 mm\" - 1 instances\n/l/y\tc\n\n");
    EXPECT_TRUE(contains(host.lines("translation"),
                         "WARN Reporting symbol pin spacing map: following file referenced by "
                         "symbol list file does not exist: " +
                             neutral("z", "d").string()));

    setUp();
    // The callback stays attached from the first step, so resetting the flag is enough to arm it
    // again.
    changed = false;
    ASSERT_TRUE(NComponent::createDefaultSymbolDataMapping());
    ASSERT_TRUE(changed);
    const std::string mapping = readFile(wdir / "config" / "symbol_data_mapping.xml");
    // The closing tag is part of the searched text, which shows that no entry for d follows the
    // one with 3.
    EXPECT_NE(mapping.find("<pin_spacing val=\"2\" unit=\"mm\" factor=\"\" />\n"
                           "        <pin_spacing val=\"3\" unit=\"mm\" factor=\"\" />\n"
                           "      </scaling>"),
              std::string::npos)
        << mapping;
}

// The same for verify_symbols, which looks only at whether each file is
// there: an excluded symbol ahead of the others is the moment of change.
TEST_F(ReportsTest, VerifySeesNeutralFilesAsTheyAreWhenTheirSymbolComesUp) {
    // Verify logs a message for an excluded symbol, which gives the callback its moment before b
    // is looked at.
    writeFile(wdir / "config" / "excluded_symbols.caf", ".QO_SYMBOL_PATH /l/x/a\n");
    list("a.sym_list.caf",
         ".QO_SYMBOL_PATH /l/x/a\n.QO_SYMBOL_PATH /l/x/b\n"
         ".QO_SYMBOL_PATH /l/x/c\n.QO_SYMBOL_PATH /l/y/d\n");
    const fs::path symbols = wdir / "neutral" / "symbols_1";
    // The comma expression creates the directory x first, because mkfifo fails without it, and
    // then yields the path.
    ASSERT_EQ(::mkfifo((fs::create_directories(symbols / "x"), neutral("x", "b")).c_str(), 0600),
              0);
    writeFile(neutral("x", "c"), "");
    writeFile(neutral("y", "d"), "");
    onEachMessage(host, [&](const std::string& message) {
        if (message.find("excluded from verification: /l/x/a") != std::string::npos) {
            fs::remove_all(symbols);
            // Only b comes back, now as a regular file, so it drops out of the report. The files c
            // and d were there at the start but are gone by their turn, so both are reported.
            writeFile(neutral("x", "b"), "");
        }
    });
    ASSERT_TRUE(NComponent::verifySymbols(""));
    EXPECT_EQ(report("verify_symbols.txt"),
              RULE + "\n Problems related due to absence of neutral symbol data files\n" + RULE +
                  "\nERROR: neutral symbol file does not exist: " + neutral("x", "c").string() +
                  "\nERROR: neutral symbol file does not exist: " + neutral("y", "d").string() +
                  "\n\n" + RULE + "\n Problems found by the symbol_convert tool\n" + RULE + "\n");
}

// These functions work on a mapping in memory, so the test needs neither the tree nor the host.
TEST(DefaultNames, TableNamesReplaceOnlyKnownKeysAndPinTypesOnlyTheirOwn) {
    TDataMapping mapping;
    // Keys are compared with case: REF changes from "mine" to REFDES, while ref stays empty and
    // OWN keeps its value.
    mapping.bodyProperties = {{"REF", "mine"}, {"ref", ""}, {"OWN", "X"}};
    // An empty value is filled as well: PIN_NO becomes "#", while PIN_SWAP keeps S.
    mapping.pinProperties = {{"PIN_NO", ""}, {"PIN_SWAP", "S"}};
    mapping.pinTypes = {{"IN", "custom"}, {"TRI", "TRI"}};
    // This replaces values of keys already present and adds none: both property maps keep the size
    // they had.
    NComponent::applyDefaultPropertyNames(mapping);
    // This one does add keys. IN loses its custom value, the other six defaults are inserted and
    // TRI is left alone, which makes eight entries.
    NComponent::setDefaultPinTypes(mapping);
    EXPECT_EQ(mapping.bodyProperties,
              (std::map<std::string, std::string>{{"OWN", "X"}, {"REF", "REFDES"}, {"ref", ""}}));
    EXPECT_EQ(mapping.pinProperties,
              (std::map<std::string, std::string>{{"PIN_NO", "#"}, {"PIN_SWAP", "S"}}));
    EXPECT_EQ(mapping.pinTypes, (std::map<std::string, std::string>{{"ANA", "ANALOG"},
                                                                    {"ENA", "IN"},
                                                                    {"IN", "IN"},
                                                                    {"IO", "BI"},
                                                                    {"IXO", "BI"},
                                                                    {"OUT", "OUT"},
                                                                    {"PWR", "BI"},
                                                                    {"TRI", "TRI"}}));
}

}  // namespace
