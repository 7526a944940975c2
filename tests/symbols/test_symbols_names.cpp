#include "symbols/symbols_names.h"

#include "runtime/misc.h"

#include <gtest/gtest.h>

#include <boost/regex.hpp>

#include <algorithm>
#include <string>
#include <vector>

using namespace NComponent;

namespace {

struct TLevelCase {
    const char* name;
    const char* path;
    int depth;
    const char* expected;
};

// Depth counts pieces from the end of the path: of C:, lib, comps and analog, depth 2 takes the
// last two and gives "comps_analog". Zero or less takes none, and more than there are takes them
// all.
TEST(SymbolNames, LevelNames) {
    const TLevelCase cases[] = {
        {"depth one", "C:/lib/comps/analog", 1, "analog"},
        {"depth two", "C:/lib/comps/analog", 2, "comps_analog"},
        {"all pieces", "C:/lib/comps/analog", 4, "C:_lib_comps_analog"},
        {"depth zero", "C:/lib/comps/analog", 0, ""},
        {"negative depth", "C:/lib/comps/analog", -3, ""},
        {"empty piece between slashes", "a//b", 2, "_b"},
        {"leading slash piece", "/a/b", 3, "_a_b"},
        {"deeper than the path takes every piece", "/a/b", 7, "_a_b"},
        {"empty path", "", 2, ""},
        {"trailing slash adds no piece", "a/b/", 1, "b"},
    };
    for (const TLevelCase& c : cases)
        EXPECT_EQ(c.expected, makeNameFromPathLevels(c.path, c.depth)) << c.name;
}

TEST(SymbolNames, PiecesAreThoseOfSplittingAtSlash) {
    const boost::regex slash("/");
    for (const char* path : {"", "/", "//", "a", "a/", "a//", "/a/b", "C:/lib//x/", "a/b/c"})
        EXPECT_EQ(NMisc::splitByRegex(path, slash), splitPathPieces(path)) << path;
}

// start and stop are zero-based piece indexes, both included: in "C:/lib/comps/analog/opamps" the
// range 3 to 4 is analog and opamps.
struct TPartitionCase {
    const char* name;
    const char* directory;
    int start, stop;
    bool exists;
    const char* expected;
};

TEST(SymbolNames, PartitionNames) {
    const TPartitionCase cases[] = {
        {"two pieces", "C:/lib/comps/analog/opamps", 3, 4, true, "analog_opamps"},
        {"one piece", "C:/lib/comps/analog/opamps", 3, 3, true, "analog"},
        {"beyond the pieces", "C:/lib/comps/analog", 4, 4, false, "unchanged"},
        {"stop beyond the pieces", "C:/lib/comps/analog", 2, 4, false, "unchanged"},
        {"start above stop", "C:/lib/comps/analog", 2, 1, true, ""},
        {"from the empty first piece", "/lib/comps", 0, 1, true, "_lib"},
    };
    for (const TPartitionCase& c : cases) {
        // The preset text shows that a failed call leaves the output alone, while a successful one
        // overwrites it even with an empty name, as when start is above stop.
        std::string name = "unchanged";
        EXPECT_EQ(c.exists, makePartitionNameFromPath(c.directory, c.start, c.stop, name))
            << c.name;
        EXPECT_EQ(c.expected, name) << c.name;
    }
}

// Both names are pieces of `splitPathPieces` joined with "_": every range of
// pieces of paths with empty pieces, runs of slashes and trailing slashes.
TEST(SymbolNames, NamesAreThePiecesJoined) {
    // Reference join over the half-open range [first, last), kept apart from the functions under
    // test.
    const auto joined = [](const std::vector<std::string>& pieces, std::size_t first,
                           std::size_t last) {
        std::string result;
        // The separator depends on the index and not on whether the result is still empty, so an
        // empty first piece counts: "", "a" and "b" give "_a_b".
        for (std::size_t i = first; i < last; ++i)
            result += (i == first ? "" : "_") + pieces[i];
        return result;
    };
    for (const char* path : {"", "/", "//", "a", "a/", "a//", "/a/b", "C:/lib//x/", "a/b/c",
                             "/libs/qo/group3", "x//y///z/"}) {
        const std::vector<std::string> pieces = splitPathPieces(path);
        const int count = static_cast<int>(pieces.size());
        // Goes one past the piece count to cover a depth larger than the path.
        for (int depth = 1; depth <= count + 1; ++depth) {
            // Limits the depth first, because the unsigned subtraction below would wrap around if
            // more pieces were taken than exist.
            const std::size_t taken = std::min<std::size_t>(depth, pieces.size());
            EXPECT_EQ(makeNameFromPathLevels(path, depth),
                      joined(pieces, pieces.size() - taken, pieces.size()))
                << path << " depth " << depth;
        }
        for (int start = 0; start <= count; ++start)
            for (int stop = start; stop <= count; ++stop) {
                std::string name = "unchanged";
                const bool exists = makePartitionNameFromPath(path, start, stop, name);
                // With start not above stop, stop alone decides: "a/b/c" has pieces 0 to 2, so
                // 0..2 exists and 0..3 does not.
                EXPECT_EQ(exists, stop < count) << path << " " << start << ".." << stop;
                // stop is included in the range but joined() excludes its end, hence the added
                // one.
                EXPECT_EQ(name, exists ? joined(pieces, start, stop + 1) : "unchanged")
                    << path << " " << start << ".." << stop;
            }
    }
}

// The separator before the symbol name stays even when depth 0 leaves the directory part empty,
// giving "_buffer". Dots survive in the target name and become underscores in makeVySymbolName.
TEST(SymbolNames, TargetAndVySymbolNames) {
    const std::string dir = "C:/lib/comps/analog/opamps";
    EXPECT_EQ("opamps_buffer", makeTargetSymbolName(dir, "buffer", 1));
    EXPECT_EQ("analog_opamps_buffer", makeTargetSymbolName(dir, "buffer", 2));
    EXPECT_EQ("_buffer", makeTargetSymbolName(dir, "buffer", 0));
    EXPECT_EQ("opamps_r.5", makeTargetSymbolName(dir, "r.5", 1));
    EXPECT_EQ("opamps_r_5", makeVySymbolName("opamps_r.5"));
}

TEST(SymbolNames, UsableNameComponents) {
    struct TCase {
        const char* name;
        // A std::string with an explicit length can hold the NUL case; a plain literal would end
        // at "a" and be accepted.
        std::string text;
        bool usable;
    };
    // A dot is refused just where the whole text is "." or "..", so "r.5" and "..." pass.
    const TCase cases[] = {
        {"plain", "analog_opamps", true},
        {"empty joins nothing", "", true},
        {"leading underscore", "_buffer", true},
        {"dots inside", "r.5", true},
        {"dot", ".", false},
        {"dot dot", "..", false},
        {"slash", "a/b", false},
        {"backslash", "a\\b", false},
        {"line feed", "a\nb", false},
        {"carriage return", "a\r", false},
        {"tab", "a\tb", false},
        {"NUL", std::string("a\0b", 3), false},
        {"DEL", "a\x7f", false},
        {"three dots", "...", true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.usable, isUsableNameComponent(c.text)) << c.name;
}

// A rename names a list file, a partition directory and a line of the
// converters' lists: what cannot stand there is refused with its reason.
TEST(SymbolNames, PartitionRenames) {
    const struct {
        const char* rename;
        bool usable;
    } cases[] = {
        {"digital_gates", true},
        {"a.b", true},
        {"a\xc3\xa9"
         "b",
         true},
        // The symbol configuration documents hold UTF-8 text only.
        {"a\xe9"
         "b",
         false},
        {"o'brien", true},
        {"1:x", true},
        {"ab:x", true},
        {"", false},
        {".", false},
        {"..", false},
        {"/abs", false},
        {"x/y", false},
        {"x\\y", false},
        {"a\"b", false},
        {"tab\there", false},
        {"a\rb", false},
        {"a\x1b"
         "b",
         false},
        {"a\x7f"
         "b",
         false},
        {"g:x", false},
        {"G:", false},
        {"z:\\x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.usable, partitionRenameReason(c.rename).empty()) << c.rename;
    EXPECT_EQ("it begins with a letter and \":\", which the converters read as a drive",
              partitionRenameReason("g:x"));
}

// Two target names are one VY name when they differ only where "." stands
// against "_"; the hash follows, so that a table finds them in one slot.
TEST(SymbolNames, VySymbolNamesMeet) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"gates_r.1", "gates_r_1", true},
        {"gates_r.1", "gates_r.1", true},
        {"t.x.y", "t_x.y", true},
        {"gates_r.1", "gates_r-1", false},
        {"gates_r.1", "gates_r.10", false},
        {"gates_R_1", "gates_r_1", false},
        {"", "", true},
        {"_", ".", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.same, sameVySymbolName(c.a, c.b)) << c.a << " " << c.b;
        EXPECT_EQ(c.same, makeVySymbolName(c.a) == makeVySymbolName(c.b)) << c.a << " " << c.b;
        if (c.same) {
            EXPECT_EQ(hashVySymbolName(c.a), hashVySymbolName(c.b)) << c.a << " " << c.b;
        }
    }
    EXPECT_NE(hashVySymbolName("gates_r_1"), hashVySymbolName("gates_r_2"));
}

TEST(SymbolNames, Directories) {
    EXPECT_EQ("/w/neutral/symbol_lists", getSymbolListsDir("/w/neutral").generic_string());
    EXPECT_EQ("/w/neutral/symbols_2", getSymbolsPartName("/w/neutral", 2).generic_string());
    EXPECT_EQ("symbols_0", getSymbolsPartName("", 0).generic_string());
}

TEST(SymbolNames, ListNameOfFile) {
    // The ending has to match in letter case and close the path. Just that ending is removed, so
    // "a.b" keeps its dot. Anything else gives an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"/n/symbol_lists/analog_opamps.sym_list.caf", "analog_opamps"},
        {"analog.sym_list.caf", "analog"},
        {"a.b.sym_list.caf", "a.b"},
        {".sym_list.caf", ""},
        {"analog.sym_list.caf.bak", ""},
        {"analog.SYM_LIST.CAF", ""},
        {"/n/analog.sym_list.caf/", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, getSymbolListNameFromFile(c.first)) << c.first;
}

TEST(SymbolNames, PathInList) {
    zon_common::symbol::CSymbolList list(nullptr);
    list.add("C:/lib/comps/analog", "opamp");
    list.add("/lib/x", "r");
    EXPECT_TRUE(isPathInList(list, "C:/lib/comps/analog/opamp"));
    // Backslashes and quotes in the path asked for are cleaned away before the lookup, while
    // letter case still counts.
    EXPECT_TRUE(isPathInList(list, "C:\\lib\\comps\\analog\\opamp"));
    EXPECT_TRUE(isPathInList(list, "'C:/lib/comps/analog/\"opamp\"'"));
    EXPECT_TRUE(isPathInList(list, "C:\\lib\\comps\\analog", "opamp"));
    EXPECT_FALSE(isPathInList(list, "C:/lib/comps/analog/OPAMP"));
    EXPECT_FALSE(isPathInList(list, "C:/lib/comps/analog", ""));
    EXPECT_FALSE(isPathInList(zon_common::symbol::CSymbolList(nullptr), "/lib/x/r"));
}

TEST(SymbolNames, ContainsOnAnyMappedType) {
    std::map<std::string, int> map{{"a", 1}};
    EXPECT_TRUE(NMisc::contains(map, "a"));
    EXPECT_FALSE(NMisc::contains(map, "A"));
}

}  // namespace
