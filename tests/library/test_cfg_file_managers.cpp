/*
 * Tests reading, changing and writing two text formats: the Tremix configuration, made of sections
 * with key=value lines, and the symbol name map, with three fields a line. Each test works in a
 * scratch directory, feeds in text or entries, and compares a printable dump, the written file or
 * the logged messages with literal expectations. Two capturing loggers append to one shared list,
 * so every look at the messages also checks that both received the same. That list grows through a
 * test unless the test clears it, so expected messages cover all calls made so far.
 */
#include "library/cfg_file_managers.h"

#include "support/capture.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

namespace fs = boost::filesystem;
using NComponent::SymNameMapManager;
using NComponent::TremixConfigManager;

namespace {

// Only read from; what the tests write goes to the scratch directory.
const std::string DATA_DIR = std::string(ORB_TEST_DATA_DIR) + "/converter_cfg";

using orb_test::readFile;

// "[name]: key=value | key=value" per section, "<" and ">" around each text
// so that blanks show.
std::vector<std::string> dump(const TremixConfigManager& config) {
    // Sections and entries keep their stored order and repeats, so a comparison also checks both:
    // two entries for "k" show as "[S]: <k>=<1> <k>=<2>".
    std::vector<std::string> lines;
    for (const TremixConfigManager::TSection& section : config.sections) {
        std::string line = section.name + ":";
        for (const auto& entry : section.entries)
            line += " <" + entry.first + ">=<" + entry.second + ">";
        lines.push_back(line);
    }
    return lines;
}

// An empty field shows as two bars side by side, as in "lib/a||A".
std::vector<std::string> dump(const SymNameMapManager& map) {
    std::vector<std::string> lines;
    for (const SymNameMapManager::TEntry& entry : map.getEntries())
        lines.push_back(entry.key + "|" + entry.value1 + "|" + entry.value2);
    return lines;
}

// Gives each test its own directory and an empty log, so tests do not depend on the order they run
// in.
class CfgFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each "%" becomes a random hexadecimal digit, which keeps test runs at the same time out
        // of each other's files.
        dir = fs::temp_directory_path() / fs::unique_path("orb-cfg-%%%%-%%%%");
        fs::create_directories(dir);
        first = orb_test::makeCapturingLogger("first", log);
        second = orb_test::makeCapturingLogger("second", log);
        // Built last, since it takes the two loggers made above.
        both.reset(new zon_common::log4zon::Log4Cxx(first, second));
    }
    void TearDown() override {
        boost::system::error_code error;
        // The overload with an error code does not throw, so a directory that cannot be removed
        // does not fail the test.
        fs::remove_all(dir, error);
    }
    fs::path write(const std::string& name, const std::string& content) {
        const fs::path file = dir / name;
        // Binary mode keeps "\r\n" and "\n" exactly as the test gives them. The stream closes on
        // return, so the content is on file before a reader opens it.
        std::ofstream out(file.string(), std::ios::binary);
        out << content;
        return file;
    }
    /// "LEVEL message" of the first logger, after checking that the second
    /// logger received the same messages.
    std::vector<std::string> messages() const {
        std::vector<std::string> ofFirst, ofSecond;
        for (const orb_test::TLogLine& line : log)
            (line.logger == "first" ? ofFirst : ofSecond)
                .push_back(line.level + " " + line.message);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(ofFirst, ofSecond);
        return ofFirst;
    }

    /// The adapter over both loggers, as a step hands it to the readers.
    zon_common::log4zon::ILogger& logger() { return *both; }

    fs::path dir;
    // Declared before the loggers that fill it, and so destroyed after them.
    std::vector<orb_test::TLogLine> log;
    log4cxx::LoggerPtr first, second;
    std::unique_ptr<zon_common::log4zon::Log4Cxx> both;
};

// ---- Tremix configuration -------------------------------------------------------------

TEST_F(CfgFileTest, TremixFileReadsSectionsAndWarnsAboutLines) {
    const fs::path file = write("qo2vy.cfg",
                                "key=before any section\r\n"
                                "\r\n"
                                "  [General]   \r\n"
                                "a=b=c\r\n"
                                "key = value \r\n"
                                "   indented=kept from here\r\n"
                                "empty=\r\n"
                                "junk without equals\r\n"
                                "  [Broken] word=x\r\n"
                                "[General]\r\n"
                                "second=1\r\n");
    TremixConfigManager config;
    ASSERT_TRUE(config.read(file, logger()));
    // The last "=" divides a line, so "a=b=c" gives key "a=b" and value "c". Leading blanks are
    // dropped, but those around "=" and at the end stay. "[Broken] word=x" does not end in "]" and
    // is therefore an entry. The second "[General]" starts a section of its own instead of adding
    // to the first.
    EXPECT_EQ(dump(config),
              (std::vector<std::string>{"[General]: <a=b>=<c> <key >=< value > <indented>=<kept "
                                        "from here> <empty>=<> <[Broken] word>=<x>",
                                        "[General]: <second>=<1>"}));
    // Line numbers start at 1 and count blank lines, though these give no warning: the junk line
    // is the eighth of the file, after the blank second one.
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  "DEBUG Reading Tremix configuration file: " + file.string(),
                  "WARN Reading Tremix configuration file: line with following number exists "
                  "before first section, so will be skipped: 1",
                  "WARN Reading Tremix configuration file: the content of line with following "
                  "number seems to be improper, so will be skipped: 8"}));
}

TEST_F(CfgFileTest, TremixFileWrittenReadsBackTheSame) {
    TremixConfigManager config;
    ASSERT_TRUE(config.read(DATA_DIR + "/qo2vy_symbols_only.cfg", logger()));
    const fs::path file = dir / "out.cfg";
    ASSERT_TRUE(config.write(file, logger()));
    // Compares the whole text, so the data file must already have the writer's layout. A change to
    // that layout needs the data file changed with it.
    EXPECT_EQ(readFile(file), readFile(DATA_DIR + "/qo2vy_symbols_only.cfg"));
    TremixConfigManager again;
    ASSERT_TRUE(again.read(file, logger()));
    EXPECT_EQ(dump(again), dump(config));
}

TEST_F(CfgFileTest, TremixFindSectionAndSetValue) {
    TremixConfigManager config;
    ASSERT_TRUE(config.read(write("a.cfg", "[S]\nk=1\nk=2\n[S]\nk=3\n"), logger()));
    // Two sections share this name and the first is returned. `setValue` likewise changes only the
    // first "k", leaving <k>=<2> alone, and appends "new" because no such key exists.
    TremixConfigManager::TSection& section = config.findSection("[S]");
    config.setValue(section, "k", "changed");
    config.setValue(section, "new", "added");
    config.setValue(config.findSection("S"), "k", "nowhere");  // brackets belong to the name
    // A name that is not found yields a placeholder section outside the list. The value set on it
    // is lost: the next lookup gives an empty section again, and the dump shows no trace of it.
    config.setValue(config.findSection("[missing]"), "k", "nowhere");
    EXPECT_EQ(dump(config), (std::vector<std::string>{"[S]: <k>=<changed> <k>=<2> <new>=<added>",
                                                      "[S]: <k>=<3>"}));
    EXPECT_TRUE(config.findSection("[missing]").entries.empty());
    EXPECT_EQ(config.findSection("[missing]").name, "");

    // A copy has its own placeholder and sections.
    TremixConfigManager copy(config);
    // Were the lookup in the copy to lead back to the original's sections, the original would now
    // hold "copy" and the check below would fail.
    copy.setValue(copy.findSection("[S]"), "k", "copy");
    EXPECT_EQ(config.sections.front().entries.front().second, "changed");
}

// An entry whose line the file's own syntax would read as something else
// (another key and value, a section) is reported and left out; every other
// entry reads back as it was set, those that come after it included.
TEST_F(CfgFileTest, TremixEntriesThatWouldReadBackAsSomethingElseAreSkipped) {
    // `kept` tells whether the line "key=value", once written, is read back as the same key and
    // value.
    const struct {
        const char* key;
        const char* value;
        bool kept;
    } cases[] = {
        {"REF", "Ref=Designator", false},  // read as key "REF=Ref"
        {"[X", "Y]", false},               // read as the section "[X=Y]"
        {"[X", "Y]  ", false},             // blanks after "]" change nothing
        {" lead", "v", false},             // the reader drops leading blanks
        {"", "v", false},                  // no key at all
        {"a=b", "c", true},                // the key ends at the last "="
        {"[X", "Y", true},                 // no "]" at the end: an entry
        {"X", "[Y]", true},                // a line that begins with "X"
        {"key", "trailing ", true},
    };
    for (const auto& c : cases) {
        TremixConfigManager config;
        config.sections.emplace_back("[PACKAGE ATTRIBUTES]");
        TremixConfigManager::TSection& section = config.sections.back();
        config.setValue(section, c.key, c.value);
        config.setValue(section, "after", "1");
        // The same file serves every round, so each write must replace what the round before left
        // there.
        const fs::path file = dir / "entries.cfg";
        ASSERT_TRUE(config.write(file, logger()));
        TremixConfigManager again;
        ASSERT_TRUE(again.read(file, logger()));
        // Ends in a blank because it is put in front of "<after>=<1>". For "a=b" and "c" the dump
        // is "[PACKAGE ATTRIBUTES]: <a=b>=<c> <after>=<1>"; for a skipped entry it is "[PACKAGE
        // ATTRIBUTES]: <after>=<1>".
        const std::string entry = std::string("<") + c.key + ">=<" + c.value + "> ";
        EXPECT_EQ(dump(again),
                  (std::vector<std::string>{
                      "[PACKAGE ATTRIBUTES]: " + (c.kept ? entry : std::string()) + "<after>=<1>"}))
            << c.key << "=" << c.value;
        const std::string warning = std::string(
                                        "WARN Writing Tremix configuration file:  entry "
                                        "would be read back as another entry or as a "
                                        "section, so will be skipped: ") +
                                    c.key + "=" + c.value;
        const std::vector<std::string> logged = messages();
        // The log holds the messages of earlier rounds too, so the exact text is counted instead
        // of comparing the whole list. This works because no two cases form the same "key=value"
        // text; a new case must keep that so.
        EXPECT_EQ(std::count(logged.begin(), logged.end(), warning), c.kept ? 0 : 1)
            << c.key << "=" << c.value;
    }
}

TEST_F(CfgFileTest, TremixFileWithoutSectionsIsWrittenEmpty) {
    const fs::path file = write("empty.cfg", "old content\n");
    // Having nothing to write is a warning, not a failure: the call returns true and the old
    // content is gone.
    ASSERT_TRUE(TremixConfigManager().write(file, logger()));
    EXPECT_EQ(readFile(file), "");
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  "DEBUG Writing Tremix configuration file: " + file.string(),
                  "WARN Writing Tremix configuration file:  no data, so the file will be empty: " +
                      file.string()}));
}

TEST_F(CfgFileTest, TremixFilesThatCannotBeOpened) {
    // The parent directory does not exist either, so opening fails for writing as well as for
    // reading; the writer does not create directories.
    const fs::path missing = dir / "missing" / "x.cfg";
    TremixConfigManager config;
    EXPECT_FALSE(config.read(missing, logger()));
    // With a section present, the warning about having no data has no place among the messages
    // expected below.
    config.sections.emplace_back("[S]");
    EXPECT_FALSE(config.write(missing, logger()));
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  "DEBUG Reading Tremix configuration file: " + missing.string(),
                  "ERROR Reading Tremix configuration file: cannot open file for reading: " +
                      missing.string(),
                  "DEBUG Writing Tremix configuration file: " + missing.string(),
                  "ERROR Writing Tremix configuration file:  cannot open file for writing: " +
                      missing.string()}));
}

TEST_F(CfgFileTest, TremixValueWithALineBreakIsNotWritten) {
    TremixConfigManager config;
    config.sections.emplace_back("[S]");
    config.setValue(config.sections.back(), "good", "1");
    // Written as it stands, this value would end its line after "2" and add a section "[Injected]"
    // with an entry of its own on reading.
    config.setValue(config.sections.back(), "bad", "2\n[Injected]\nx=y");
    // A carriage return alone counts as a line break too, here in a section name.
    config.sections.emplace_back("[T]\r");
    const fs::path file = dir / "x.cfg";
    ASSERT_TRUE(config.write(file, logger()));
    // A bad entry costs only itself, a bad section name the whole section. The blank line after
    // "good=1" ends the section.
    EXPECT_EQ(readFile(file), "[S]\ngood=1\n\n");
    const std::vector<std::string> lines = messages();
    // One message for the start of the write and one warning for each skipped item. ASSERT,
    // because the lines below index into the list.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1],
              "WARN Writing Tremix configuration file:  entry holds a line break, so "
              "will be skipped: bad");
    // The carriage return is logged as the visible text "\x0d", not as the character itself.
    EXPECT_EQ(lines[2],
              "WARN Writing Tremix configuration file:  section name holds a line "
              "break, so the section will be skipped: [T]\\x0d");
}

// ---- symbol name map ------------------------------------------------------------------------

TEST_F(CfgFileTest, NameMapReadsThreeFieldsALine) {
    const fs::path file = write("symname_map.txt",
                                "lib/a\tpart1\tA_1\r\n"
                                "\r\n"
                                "  lib/b\tpart1\tB_1  \r\n"
                                "lib/c\tpart2\r\n"
                                "lib/d\tpart2\tD_1\textra\r\n");
    SymNameMapManager map;
    ASSERT_TRUE(map.read(file, logger(), "\t"));
    // The blank line is passed over and blanks around a line are trimmed. "lib/c" has two fields
    // and is dropped, while "lib/d" has four and keeps its first three.
    EXPECT_EQ(dump(map),
              (std::vector<std::string>{"lib/a|part1|A_1", "lib/b|part1|B_1", "lib/d|part2|D_1"}));
    // The lines are quoted without their "\r", as they stand after trimming.
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  "DEBUG Reading symbol name mapping file: " + file.string(),
                  "WARN Reading symbol name mapping file:  following line contains not enough "
                  "data, so will be skipped: lib/c\tpart2",
                  "WARN Reading symbol name mapping file:  following line contains some extra "
                  "data. This extra data will be skipped: lib/d\tpart2\tD_1\textra"}));
}

TEST_F(CfgFileTest, NameMapSetEntryAndRoundTrip) {
    SymNameMapManager map;
    // The separator is given as a regular expression here; the other tests pass it as plain text.
    ASSERT_TRUE(map.read(DATA_DIR + "/symname_map.txt", logger(), boost::regex("\t")));
    map.setEntry("lib/qo/b", "part9", "B_9");  // in place
    // An unknown key goes to the end, whereas "lib/qo/b" above keeps its second place with new
    // values.
    map.setEntry("lib/qo/new", "part1", "NEW_1");
    const fs::path file = dir / "symname_map.txt";
    ASSERT_TRUE(map.write(file, logger(), "\t"));
    EXPECT_EQ(readFile(file),
              "lib/qo/a\tpart1\tA_1\n"
              "lib/qo/b\tpart9\tB_9\n"
              "lib/qo/c\tpart2\tC_1\n"
              "lib/qo/new\tpart1\tNEW_1\n");
    SymNameMapManager again;
    ASSERT_TRUE(again.read(file, logger(), "\t"));
    EXPECT_EQ(dump(again), dump(map));
}

TEST_F(CfgFileTest, NameMapRecordWithAnEmptyLastFieldIsSkippedOnReading) {
    // The line is trimmed before it is split, so the tab in front of an empty
    // last field goes with the trimming and two fields are left.
    const fs::path file = write("symname_map.txt", "lib/a\tpart1\t\nlib/b\tpart1\tB_1\n");
    SymNameMapManager again;
    ASSERT_TRUE(again.read(file, logger(), "\t"));
    // The short line costs only itself; the record after it is still read.
    EXPECT_EQ(dump(again), std::vector<std::string>{"lib/b|part1|B_1"});
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  "DEBUG Reading symbol name mapping file: " + file.string(),
                  "WARN Reading symbol name mapping file:  following line contains not enough "
                  "data, so will be skipped: lib/a\tpart1"}));
}

TEST_F(CfgFileTest, NameMapWriterRefusesRecordsThatWouldNotReadBack) {
    // A record is refused when its joined line, trimmed and split again, would not give the same
    // three fields. "A " loses its last blank to trimming. An empty key leaves a tab in front,
    // which is trimmed away, so two fields remain. With "," as separator, "p,1" would turn three
    // fields into four.
    const struct {
        const char* name;
        std::string separator;
        SymNameMapManager::TEntry entry;
    } refused[] = {
        {"empty last field", "\t", {"lib/a", "part1", ""}},
        {"last field ending in a blank", "\t", {"lib/a", "part1", "A "}},
        {"key beginning with a blank", "\t", {" lib/a", "part1", "A"}},
        {"empty key", "\t", {"", "part1", "A"}},
        {"separator inside a field", ",", {"lib/a", "p,1", "A"}},
        {"empty middle field of a blank separator", " ", {"lib/a", " ", "A"}},
    };
    for (const auto& c : refused) {
        SymNameMapManager map;
        map.setEntry(c.entry.key, c.entry.value1, c.entry.value2);
        // A good entry after the refused one shows that the writer goes on; it is the only line
        // expected in the file.
        map.setEntry("lib/b", "part1", "B_1");
        const fs::path file = dir / "symname_map.txt";
        // Emptied each round, since the message list is compared as a whole below.
        log.clear();
        ASSERT_TRUE(map.write(file, logger(), c.separator)) << c.name;
        EXPECT_EQ(readFile(file), "lib/b" + c.separator + "part1" + c.separator + "B_1\n")
            << c.name;
        EXPECT_EQ(messages(),
                  (std::vector<std::string>{
                      "DEBUG Writing symbol name mapping file: " + file.string(),
                      "WARN Writing symbol name mapping file:  following entry would not be read "
                      "back as written, so will be skipped: " +
                          c.entry.key}))
            << c.name;
    }
    // An empty middle field stays: it reads back as it was written.
    SymNameMapManager map;
    // Trimming touches only the ends of a line, so the two tabs in "lib/a\t\tA" survive, and
    // splitting keeps the empty field between them.
    map.setEntry("lib/a", "", "A");
    const fs::path file = dir / "symname_map.txt";
    ASSERT_TRUE(map.write(file, logger(), "\t"));
    SymNameMapManager again;
    ASSERT_TRUE(again.read(file, logger(), "\t"));
    EXPECT_EQ(dump(again), std::vector<std::string>{"lib/a||A"});
}

TEST_F(CfgFileTest, NameMapSetEntryOnManyKeys) {
    SymNameMapManager map;
    // Round 0 adds 50000 keys and round 1 sets each of them again. Searching the whole list on
    // every call would cost about 2.5 billion key comparisons, so a lookup that slow shows in the
    // running time, though no limit is checked.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 50000; ++i)
            map.setEntry("lib/s" + std::to_string(i), "part" + std::to_string(round), "S");
    // 50000 and not 100000: the second round replaced values instead of adding entries. The size
    // must hold before the last entry is indexed.
    ASSERT_EQ(map.getEntries().size(), 50000u);
    // Entries stay in the order their keys were first set, so the last key of round 0 is still
    // last, now with the value from round 1.
    EXPECT_EQ(map.getEntries()[49999].key, "lib/s49999");
    EXPECT_EQ(map.getEntries()[49999].value1, "part1");
}

TEST_F(CfgFileTest, NameMapEmptyMissingAndLineBreaks) {
    const fs::path file = write("map.txt", "old\n");
    SymNameMapManager map;
    ASSERT_TRUE(map.write(file, logger(), "\t"));
    EXPECT_EQ(readFile(file), "");
    // A line break in any field would split the record over two lines. The entry is skipped, and
    // "lib/b" after it is still written.
    map.setEntry("lib/a", "p\n", "A");
    map.setEntry("lib/b", "p", "B");
    ASSERT_TRUE(map.write(file, logger(), "\t"));
    EXPECT_EQ(readFile(file), "lib/b\tp\tB\n");
    const fs::path missing = dir / "missing" / "map.txt";
    // These overloads take the two loggers directly instead of the adapter; both loggers must
    // still receive the same messages.
    EXPECT_FALSE(map.read(missing, first, second, "\t"));
    EXPECT_FALSE(map.write(missing, first, second, "\t"));
    // Covers all four reads and writes of this test in order. The last message includes the
    // system's own error text, so this expectation depends on the platform's wording for error 2.
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  "DEBUG Writing symbol name mapping file: " + file.string(),
                  "WARN Writing symbol name mapping file:  no data, so the file will be empty: " +
                      file.string(),
                  "DEBUG Writing symbol name mapping file: " + file.string(),
                  "WARN Writing symbol name mapping file:  following entry holds a line break, "
                  "so will be skipped: lib/a",
                  "DEBUG Reading symbol name mapping file: " + missing.string(),
                  "ERROR Reading symbol name mapping file:  cannot open file for reading: " +
                      missing.string(),
                  "DEBUG Writing symbol name mapping file: " + missing.string(),
                  "ERROR Writing symbol name mapping file:  cannot open file for writing: " +
                      missing.string() + ". System error: 2 (No such file or directory)."}));
}

}  // namespace
