/*
 * Checks how the symbol list of a component library is built, either from the directory tree or
 * from the symbol list files of the catalogs, with the setting "catalog symbols only" choosing
 * between them. Most of the work enters through build(), which goes by library name; key
 * collection, root normalisation, the directory walk, the list file reader and CSymbolList::assign
 * are also called directly. The fixture supplies the directories, the host's settings and
 * refusals, and the log. That log grows during a test, so a test with several builds clears it or
 * remembers where a pass began.
 */
#include "symbols/symbols_source.h"

#include "library/symbol_list_files.h"
#include "runtime/misc.h"
#include "platform/log_message.h"
#include "symbols_fixture.h"
#include "support/capture.h"

#include <boost/regex.hpp>

#include <algorithm>

namespace fs = boost::filesystem;
using namespace NOrb2RukHelpers;
using zon_common::symbol::CSymbolList;

namespace {

// The list's own order is kept, so comparisons with the result check the order as well.
std::vector<std::string> paths(const CSymbolList& list) {
    std::vector<std::string> out;
    for (const auto& entry : list)
        out.push_back(entry.getPath());
    return out;
}

// The written form shows the catalog, part and component lines below a path, which paths() leaves
// out.
std::string text(const CSymbolList& list) {
    std::ostringstream out;
    list.write(out);
    return out.str();
}

class SymbolSourceTest : public orb_test::SymbolLibraryTest {
protected:
    // Goes by library name, so the component directory is looked up on the way. Tests that want to
    // give the directory themselves call buildSymbolList.
    bool build(CSymbolList& list) {
        return buildSymbolListAux(list, "One", mapFile, root.string());
    }
    // The file holds one catalog name per line, and an empty line is an empty name.
    void catalogs(const std::string& lines) { write(wdir / "config/catalog.list", lines); }
    // An empty name is allowed and gives the file ".sym_list.caf".
    void catalogList(const std::string& name, const std::string& content) {
        write(wdir / "neutral/catalogs" / (name + ".sym_list.caf"), content);
    }
};

// Ten files give three entries. The endings _1 and _2 of a/opamp share one key; a wrong ending, a
// space or upper-case letters in the ending rule a file out, and so does lying directly in the
// component directory, as top.smbl_1 does. Byte order puts "Z" before "a".
TEST_F(SymbolSourceTest, TreeGivesOneEntryPerSymbolInByteOrder) {
    for (const char* file :
         {"a/opamp.smbl_1", "a/opamp.smbl_2", "a/opamp.txt", "a/opamp.smbl_", "a/opamp.smbl_1a",
          "a/op amp.smbl_1", "a/opamp.SMBL_1", "a/b/deep.smbl_12", "Z/up.smbl_1", "top.smbl_1"})
        symbol(file);
    fs::create_directories(comps / "a/dir.smbl_1");  // a directory is no symbol
    CSymbolList list(nullptr);
    // A successful build replaces what the list held, so this entry must be gone afterwards.
    list.add("/old", "entry");
    ASSERT_TRUE(build(list));
    const std::string c = comps.string();
    EXPECT_EQ((std::vector<std::string>{c + "/Z/up", c + "/a/b/deep", c + "/a/opamp"}),
              paths(list));
    EXPECT_TRUE(errors().empty());
}

// The names the tree takes as symbols and their keys are those of the
// expressions "\S+\.smbl_\d+$" (the whole name) and "\.smbl_\d+$" (the
// ending removed from the path).
TEST_F(SymbolSourceTest, SymbolNamesAndKeysAsTheExpressionsSay) {
    // The names sit at the edges of the expressions: nothing before the ending, several kinds of
    // white space, bytes above ASCII, more digits than an integer holds, and ":", the character
    // right after "9". "x.smbl_1.smbl_2" loses just its last ending and becomes "x.smbl_1".
    const std::vector<std::string> names = {".smbl_1",          "x.smbl_1",
                                            "x.smbl_01",        "x.smbl_1.smbl_2",
                                            "x.smbl_2x.smbl_3", "x.smbl_1 ",
                                            "a\tb.smbl_1",      "a\vb.smbl_1",
                                            "a\rb.smbl_1",      "\xc3\xa9t\xc3\xa9.smbl_7",
                                            "x.smbl_",          "x.smbl_1a",
                                            "x-y.smbl_1",       "x.smbl_12345678901234567890",
                                            "x..smbl_1",        "x.SMBL_1",
                                            " x.smbl_1",        "n9.smbl_9",
                                            "n0.smbl_0",        "nc.smbl_:"};
    // The expected keys are computed with the expressions themselves, so the test compares two
    // implementations and not a list written by hand.
    const boost::regex file("\\S+\\.smbl_\\d+$"), suffix("\\.smbl_\\d+$");
    std::vector<std::string> expected;
    for (const std::string& name : names) {
        symbol("d/" + name);
        if (boost::regex_match(name, file))
            expected.push_back(boost::regex_replace(comps.string() + "/d/" + name, suffix, ""));
    }
    // A directory whose name holds a line end: "$" also matches before it.
    symbol("e.smbl_1\nf/g.smbl_2");
    // regex_replace removes every match, so both endings go, the one before the line end and the
    // last one: the key ends in "e", a line end, then "f/g".
    expected.push_back(boost::regex_replace(comps.string() + "/e.smbl_1\nf/g.smbl_2", suffix, ""));
    // Sorting has to come first, because std::unique drops only neighbours that are equal. It is
    // needed since x.smbl_1 and x.smbl_01, among others, give the same key.
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    std::vector<std::string> keys;
    NPlatform::TListingError error;
    ASSERT_TRUE(collectSymbolKeys(keys, comps, error));
    EXPECT_EQ(expected, keys);
}

// Both links lead back to "a", one by a relative and one by an absolute target. Going on through
// either would find the symbol again as a/b/up/b/deep or a/b/again/b/deep, and without end.
TEST_F(SymbolSourceTest, TreeWalkEndsAtALinkToAParent) {
    symbol("a/b/deep.smbl_1");
    fs::create_directory_symlink("..", comps / "a/b/up");
    fs::create_directory_symlink(comps / "a", comps / "a/b/again");
    CSymbolList list(nullptr);
    ASSERT_TRUE(build(list));
    EXPECT_EQ(std::vector<std::string>{comps.string() + "/a/b/deep"}, paths(list));
}

// What the walk cannot examine is passed by.
TEST_F(SymbolSourceTest, TreeWithLinksThatCannotBeExamined) {
    symbol("pkg/res.smbl_1");
    // These two links name each other, so resolving either fails. The third below is named like a
    // symbol but its target does not exist, so it gives no entry.
    fs::create_symlink("b", comps / "pkg/a");
    fs::create_symlink("a", comps / "pkg/b");
    fs::create_symlink("nowhere", comps / "pkg/gone.smbl_1");
    CSymbolList list(nullptr);
    ASSERT_TRUE(build(list));
    EXPECT_EQ(1u, list.size());
    EXPECT_TRUE(list.hasPath(comps.string() + "/pkg/res"));
    EXPECT_TRUE(errors().empty());
}

// A name of the tree is carried as the file system gives it, or, where no
// later step could carry it, reported once where the list is made and left
// out: a backslash would become a "/" in every path made of it, a double
// quote ends a converter's operand, a control character ends a line, "." and
// ".." name a directory, and a directory that begins like a drive would name
// one where a partition name begins with it.
TEST_F(SymbolSourceTest, TreeNamesNoStepCanCarryAreReportedAndLeftOut) {
    const std::string backslash =
        "it holds a backslash, which every later path reads as a directory separator";
    const std::string quote = "it holds a double quote, which no converter line can carry";
    const std::string control =
        "it holds a control character, which no line file or converter script can carry";
    const std::string dots =
        "it holds a \".\" or \"..\" element, which every later path reads as a directory";
    const std::string drive =
        "a directory of it begins with a letter and \":\", which the converters read as a drive";
    const std::string notText =
        "a directory of it is not UTF-8 text, which the symbol configuration cannot hold";
    struct TCase {
        std::string symbol;  // below the component directory, without the ending
        std::string what;    // "" when carried
        std::string name;    // below the component directory
        std::string reason;
    };
    // A fault in a directory is reported once with the full directory that holds the symbol,
    // "bad\dir/sub" and not "bad\dir"; a fault in the file name is reported with the file and its
    // ending. "gates/c:x" is carried because the drive rule looks at directories, and there "c:x"
    // is the file. "f/." becomes the file "f/..smbl_1", whose key would again end in ".".
    const std::vector<TCase> cases{
        {"o'brien/res", "", "", ""},
        {"`x`/d", "", "", ""},
        {"latin\xc3\xa9/r", "", "", ""},
        {"latin\xe9/r", "Symbol directory", "latin\xe9", notText},
        {"gates/c:x", "", "", ""},
        {"gates/r.1", "", "", ""},
        {"back\\slash/cap", "Symbol directory", "back\\slash", backslash},
        {"bad\\dir/sub/s", "Symbol directory", "bad\\dir/sub", backslash},
        {"say \"hi\"/ind", "Symbol directory", "say \"hi\"", quote},
        {"esc\x1b/e", "Symbol directory", "esc\x1b", control},
        {"del\x7f/e", "Symbol directory", "del\x7f", control},
        {"cr\r/e", "Symbol directory", "cr\r", control},
        {"lf\n/e", "Symbol directory", "lf\n", control},
        {"c:x/gates/g", "Symbol directory", "c:x/gates", drive},
        {"f/a\\b", "Symbol file", "f/a\\b.smbl_1", backslash},
        {"f/..\\..\\elsewhere\\victim", "Symbol file", "f/..\\..\\elsewhere\\victim.smbl_1",
         backslash},
        {"f/q\"", "Symbol file", "f/q\".smbl_1", quote},
        {"tab\t/e", "Symbol directory", "tab\t", control},
        {"f/.", "Symbol file", "f/..smbl_1", dots},
        {"f/..", "Symbol file", "f/...smbl_1", dots},
    };
    std::vector<std::string> kept, reported;
    for (const TCase& c : cases) {
        symbol(c.symbol + ".smbl_1");
        if (c.what.empty())
            kept.push_back(comps.string() + "/" + c.symbol);
        else
            reported.push_back("ERROR " + NComponent::skippedNameMessage(
                                              c.what, comps.string() + "/" + c.name, c.reason));
    }
    // The built list comes in byte order, so the expected paths are sorted to match.
    std::sort(kept.begin(), kept.end());
    CSymbolList list(nullptr);
    ASSERT_TRUE(build(list));
    EXPECT_EQ(kept, paths(list));
    // A path altered on its way, such as by a backslash turned into "/", would name a parent
    // directory that does not exist.
    for (const std::string& path : paths(list))
        EXPECT_TRUE(fs::is_directory(fs::path(path).parent_path())) << path;
    std::vector<std::string> got = errors();
    // The messages show control characters as the log does.
    for (std::string& line : reported)
        line = zon_common::log4zon::shown(line);
    // Messages come in the order of the walk, which the file system decides, so both sides are
    // sorted before comparing.
    std::sort(got.begin(), got.end());
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, got);
}

// Every symbol path is counted on the directory made absolute and normal: a
// relative root, "." and ".." elements give the paths of the absolute root.
TEST_F(SymbolSourceTest, RootIsMadeAbsoluteAndNormal) {
    symbol("a/opamp.smbl_1");
    // The current directory belongs to the whole process, so it is remembered here and put back
    // before the test ends.
    const fs::path previous = fs::current_path();
    // "run/x" has to exist because one of the roots below steps into it and out again.
    fs::create_directories(dir / "run/x");
    fs::current_path(dir / "run");
    for (const std::string& given :
         {std::string("../lib/comps"), std::string("./x/../../lib/./comps/"),
          std::string("../lib/comps/a/.."), (dir / "run/../lib/comps").string()}) {
        CSymbolList list(nullptr);
        EXPECT_TRUE(buildSymbolList(list, fs::path(given))) << given;
        EXPECT_EQ(std::vector<std::string>{comps.string() + "/a/opamp"}, paths(list)) << given;
    }
    // A ".." goes as the file system takes it: through a link, to the parent
    // of what the link names.
    fs::create_directory_symlink(comps / "a", dir / "run/link");
    // The link names comps/a, so its parent is comps and the result is comps/b. Removing "link/.."
    // as mere text would give run/b instead.
    EXPECT_EQ((comps / "b").string(), normalSymbolRoot("link/../b").string());
    // Where the file system cannot say, the element above goes.
    EXPECT_EQ((dir / "run/none").string(), normalSymbolRoot("gone/../none").string());
    // The checks above are EXPECT ones, which do not leave the function, so this line is reached
    // even when one of them fails.
    fs::current_path(previous);
    EXPECT_TRUE(errors().empty());
}

// The expected five directories are v, x, x/w, x/y and x/y/z; the start directory itself is not
// among them.
TEST_F(SymbolSourceTest, SubdirectoriesInPreOrder) {
    for (const char* d : {"x/y/z", "x/w", "v"})
        fs::create_directories(comps / d);
    std::list<std::string> dirs;
    NPlatform::TListingError error;
    EXPECT_TRUE(NMisc::getSubdirectories(dirs, comps.string(), error));
    // Siblings come in the order the file system gives; each is followed at
    // once by everything below it.
    std::vector<std::string> seen(dirs.begin(), dirs.end());
    ASSERT_EQ(5u, seen.size());
    // Gives the position of a directory in the walk, or the size of the list when it is absent.
    const auto at = [&seen](const std::string& d) {
        return std::find(seen.begin(), seen.end(), d) - seen.begin();
    };
    const std::string c = comps.string();
    // Either child may come first, so the smaller of the two positions is the one that must follow
    // "x" directly.
    EXPECT_EQ(at(c + "/x") + 1, std::min(at(c + "/x/y"), at(c + "/x/w")));
    EXPECT_EQ(at(c + "/x/y") + 1, at(c + "/x/y/z"));
}

// A plain file and a missing path are treated alike. Unlike a successful build, the failed one
// leaves the earlier entry in the list, and the message goes to the "private" log as well.
TEST_F(SymbolSourceTest, RootThatIsNoDirectory) {
    write(dir / "file", "x");
    for (const fs::path& bad : {dir / "file", dir / "missing"}) {
        host.log.clear();
        CSymbolList list(nullptr);
        list.add("/old", "entry");
        EXPECT_FALSE(buildSymbolList(list, bad));
        EXPECT_EQ(1u, list.size());
        EXPECT_EQ(
            std::vector<std::string>{"ERROR Symbol root directory does not exist: " + bad.string()},
            errors());
        EXPECT_EQ(
            std::vector<std::string>{"ERROR Symbol root directory does not exist: " + bad.string()},
            errors("private"));
    }
}

TEST_F(SymbolSourceTest, CatalogListsMergeTheUsesOfOneSymbol) {
    // Blanks around the value do not matter: " 1 " still selects the catalogs.
    host.settings["catalog symbols only"] = " 1 ";
    catalogs("cat1\nmissing\ncat2\n");
    // The number of leading dots is the depth of a line: symbol path, catalog, part, component,
    // symbol. Each line belongs to the nearest line above it with one dot fewer.
    catalogList("cat1",
                ".QO_SYMBOL_PATH /lib/res\n..CATALOG cat1\n...TVX_PART R1\n"
                "....TVX_COMP R\n.....TVX_SYMBOL res\n");
    catalogList("cat2",
                ".QO_SYMBOL_PATH /lib/cap\n.QO_SYMBOL_PATH /lib/res\n..CATALOG cat2\n"
                "...TVX_PART R2\n....TVX_COMP R\n.....TVX_SYMBOL res\n");
    symbol("a/opamp.smbl_1");  // not listed: the catalogs are the source
    CSymbolList list(nullptr);
    ASSERT_TRUE(build(list));
    // Entries stand in the order they were first met, not in byte order as for the tree: /lib/res
    // comes from cat1 and keeps its place when cat2 names it again.
    EXPECT_EQ((std::vector<std::string>{"/lib/res", "/lib/cap"}), paths(list));
    EXPECT_EQ(
        ".QO_SYMBOL_PATH /lib/res\n..CATALOG cat1\n...TVX_PART R1\n....TVX_COMP R\n"
        ".....TVX_SYMBOL res\n..CATALOG cat2\n...TVX_PART R2\n....TVX_COMP R\n"
        ".....TVX_SYMBOL res\n.QO_SYMBOL_PATH /lib/cap\n",
        text(list));
    // A catalog without a list file costs a warning, and the build still succeeds.
    EXPECT_EQ(std::vector<std::string>{"WARN Saving symbols configuration file: symbol list file "
                                       "not found for the catalog: missing"},
              levelLines("translation", "WARN"));
    EXPECT_EQ("DEBUG Building list of symbols referenced by catalogs", host.lines("private")[0]);
}

TEST_F(SymbolSourceTest, CatalogNamesLeadingOutAreNotRead) {
    host.settings["catalog symbols only"] = "1";
    catalogs("../outside\n\n");
    // The file stands exactly where "../outside" leads from the catalogs directory, so the empty
    // result shows that the name was refused and not that its file was missing.
    write(wdir / "neutral/outside.sym_list.caf", ".QO_SYMBOL_PATH /lib/res\n");
    // The directory must exist, since in this mode the build fails without it; no catalogList()
    // call makes it here.
    fs::create_directories(wdir / "neutral/catalogs");
    CSymbolList list(nullptr);
    ASSERT_TRUE(build(list));
    EXPECT_TRUE(list.empty());
    // The name is skipped as the catalog steps skip it; the empty name's
    // list is missing.
    EXPECT_EQ(
        (std::vector<std::string>{"ERROR Saving symbols configuration file: catalog "
                                  "\"../outside\" is skipped: it leads out of its directory."}),
        levelLines("translation", "ERROR"));
    EXPECT_EQ(1u, levelLines("translation", "WARN").size());
}

// An empty line is read as a name like others, so the list file whose name is just the ending is
// found and no warning appears.
TEST_F(SymbolSourceTest, AnEmptyCatalogNameNamesTheListWithoutAName) {
    host.settings["catalog symbols only"] = "1";
    catalogs("\n");
    catalogList("", ".QO_SYMBOL_PATH /lib/res\n");
    CSymbolList list(nullptr);
    ASSERT_TRUE(build(list));
    EXPECT_EQ(std::vector<std::string>{"/lib/res"}, paths(list));
    EXPECT_TRUE(levelLines("translation", "WARN").empty());
}

// The paths a converter wrote from a catalog's COMP lines are taken as the
// tree's are: absolute and normal, and one that no later step can carry is
// reported with its catalog and left out, in every mode that reads them.
TEST_F(SymbolSourceTest, CatalogSymbolPathsAreMadeNormalOrLeftOut) {
    for (const char* only : {"1", "0"}) {
        host.settings["catalog symbols only"] = only;
        // Errors of both passes gather in one log; this mark lets each pass compare its own
        // messages alone.
        const std::size_t before = errors().size();
        catalogs("cat1\n");
        // "/lib/comps/./a/../b/res" becomes "/lib/comps/b/res" and merges with the plain path
        // after it, which brings the use in cat2. The other dotted path, whose TVX_SYMBOL line is
        // itself "../../x", is left out. "/lib/comps/b/c:y" stays, because "c:y" is the last
        // element and not a directory.
        catalogList("cat1",
                    ".QO_SYMBOL_PATH /lib/comps/..\\..\\..\\elsewhere\\victim\n"
                    ".QO_SYMBOL_PATH /lib/comps/./a/../b/res\n..CATALOG cat1\n"
                    "...TVX_PART p1\n....TVX_COMP u\n.....TVX_SYMBOL res\n"
                    ".QO_SYMBOL_PATH /lib/comps/b/res\n..CATALOG cat2\n"
                    "...TVX_PART p2\n....TVX_COMP u\n.....TVX_SYMBOL res\n"
                    ".QO_SYMBOL_PATH /lib/comps/q\"/x\n"
                    ".QO_SYMBOL_PATH /lib/comps/c:x/y\n"
                    ".QO_SYMBOL_PATH /lib/comps/a/../../x\n..CATALOG cat1\n"
                    "...TVX_PART p3\n....TVX_COMP u\n.....TVX_SYMBOL ../../x\n"
                    ".QO_SYMBOL_PATH /lib/comps/b/c:y\n");
        CSymbolList list(nullptr);
        ASSERT_TRUE(build(list)) << only;
        // With "0" the paths come from the tree, so they are compared for "1" alone; the messages
        // below must be the same in both modes.
        if (std::string(only) == "1") {
            EXPECT_EQ((std::vector<std::string>{"/lib/comps/b/res", "/lib/comps/b/c:y"}),
                      paths(list));
            // Both uses of the one symbol are kept.
            EXPECT_NE(nullptr, list.begin()->findCatalog("cat1"));
            EXPECT_NE(nullptr, list.begin()->findCatalog("cat2"));
        }
        const std::vector<std::string> all = errors();
        // The messages name cat1 even for paths with no catalog line below them, so the name is
        // that of the list file being read.
        const std::string prefix = "ERROR Symbol of catalog cat1 \"";
        EXPECT_EQ(
            (std::vector<std::string>{
                prefix + "/lib/comps/..\\..\\..\\elsewhere\\victim\" is skipped: it holds "
                         "a backslash, which every later path reads as a directory "
                         "separator.",
                prefix + "/lib/comps/q\"/x\" is skipped: it holds a double quote, which no "
                         "converter line can carry.",
                prefix + "/lib/comps/c:x/y\" is skipped: a directory of it begins with a "
                         "letter and \":\", which the converters read as a drive.",
                prefix + "/lib/comps/a/../../x\" is skipped: it holds a \".\" or \"..\" "
                         "element, which every later path reads as a directory."}),
            std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()))
            << only;
    }
}

// A relative path of a catalog's list stands below the current directory,
// as a relative location map does.
TEST_F(SymbolSourceTest, RelativeCatalogSymbolPathsBecomeAbsolute) {
    host.settings["catalog symbols only"] = "1";
    catalogs("cat1\n");
    // Seen from the "run" directory this is comps/a/res. No such symbol file is created: a
    // catalog's path is taken without one on disk.
    catalogList("cat1", ".QO_SYMBOL_PATH ../lib/comps/a/res\n");
    const fs::path previous = fs::current_path();
    fs::create_directories(dir / "run");
    fs::current_path(dir / "run");
    CSymbolList list(nullptr);
    // The result is held until the current directory is restored, because a failing ASSERT_TRUE
    // returns at once and would leave the process in "run".
    const bool built = build(list);
    fs::current_path(previous);
    ASSERT_TRUE(built);
    EXPECT_EQ(std::vector<std::string>{comps.string() + "/a/res"}, paths(list));
    EXPECT_TRUE(errors().empty());
}

TEST_F(SymbolSourceTest, AllSymbolsReplaceTheCatalogSymbols) {
    // The catalogs are read all the same: a missing one is reported.
    catalogs("cat1\ncat2\n");
    catalogList("cat1", ".QO_SYMBOL_PATH /lib/res\n");
    symbol("a/opamp.smbl_1");
    CSymbolList list(nullptr);
    ASSERT_TRUE(build(list));
    // /lib/res, read from cat1, is not part of the result: the tree's symbols take the place of
    // the catalogs' symbols and are not added to them.
    EXPECT_EQ(std::vector<std::string>{comps.string() + "/a/opamp"}, paths(list));
    EXPECT_EQ("DEBUG Building list of all symbols", host.lines("private")[0]);
    EXPECT_EQ(std::vector<std::string>{"WARN Saving symbols configuration file: symbol list "
                                       "file not found for the catalog: cat2"},
              levelLines("translation", "WARN"));
}

// The list file begins with a catalog line and has no symbol path above it. Unlike a missing list
// file, which gives a warning, a malformed one ends the build, even where the tree would have been
// the source.
TEST_F(SymbolSourceTest, UnreadableCatalogListFailsEvenForAllSymbols) {
    catalogs("cat1\ncat2\n");
    catalogList("cat1", "..CATALOG c\n");
    const fs::path file = wdir / "neutral/catalogs/cat1.sym_list.caf";
    CSymbolList list(nullptr);
    EXPECT_FALSE(build(list));
    // The messages run from the inside out: the line, the file, the step that reads the catalogs,
    // and the build.
    const std::vector<std::string> expected{
        "ERROR Found a grandchild without a parent at line: 1",
        "ERROR Problem found during reading from the following symbol list file: " + file.string(),
        "ERROR Saving symbols configuration file: cannot read the following symbol list file: " +
            file.string(),
        "ERROR Building list of symbols: cannot build symbol lists."};
    EXPECT_EQ(expected, errors());
}

// The prerequisites are checked in order, the catalogs directory before the catalog list file, so
// supplying the first brings up the message about the second.
TEST_F(SymbolSourceTest, CatalogSymbolsOnlyNeedsTheCatalogs) {
    host.settings["catalog symbols only"] = "1";
    CSymbolList list(nullptr);
    EXPECT_FALSE(build(list));
    EXPECT_EQ(std::vector<std::string>{"ERROR Building list of symbols: cannot find neutral "
                                       "catalogs directory: " +
                                       (wdir / "neutral/catalogs").string()},
              errors());
    fs::create_directories(wdir / "neutral/catalogs");
    host.log.clear();
    EXPECT_FALSE(build(list));
    EXPECT_EQ(std::vector<std::string>{"ERROR Building list of symbols: catalog list file does "
                                       "not exist: " +
                                       (wdir / "config/catalog.list").string()},
              errors());

    // With the tree as the source, the same missing catalog list file is no error.
    host.settings["catalog symbols only"] = "0";
    host.log.clear();
    symbol("a/opamp.smbl_1");
    EXPECT_TRUE(build(list));
    EXPECT_TRUE(errors().empty());
}

TEST_F(SymbolSourceTest, UnknownLibrary) {
    CSymbolList list(nullptr);
    EXPECT_FALSE(buildSymbolListAux(list, "Nothing", mapFile, root.string()));
    const std::vector<std::string> found = errors();
    // This stops the test on a shorter log, where size() - 2 below would wrap around. Errors
    // before the last two are deliberately left open.
    ASSERT_LE(2u, found.size());
    EXPECT_EQ(
        "ERROR Obtaining components data: problem(s) found while reading ORB library "
        "definition file: " +
            (root / "orb_library_definition.library_definition").string(),
        found[found.size() - 2]);
    EXPECT_EQ("ERROR Building list of symbols: component path does not exist at: ", found.back());
    // An unknown library gives an empty path, which is why the message above ends right after "at:
    // ".
    EXPECT_EQ("", getCompsDir("Nothing", mapFile, root.string()));
    EXPECT_EQ(comps.string(), getCompsDir("One", mapFile, root.string()));
}

// Services are withdrawn one after another while the earlier ones stay withdrawn. The message
// moves each time to the newly withdrawn one, which shows the order in which they are needed:
// working directory, configuration directory, neutral directory.
TEST_F(SymbolSourceTest, RefusedServices) {
    CSymbolList list(nullptr);
    host.refused.insert("get neutral");
    EXPECT_FALSE(build(list));
    EXPECT_EQ(std::vector<std::string>{"ERROR Building list of symbols: cannot obtain path to the "
                                       "neutral directory: "},
              errors());
    host.text.erase("get config");
    host.log.clear();
    EXPECT_FALSE(build(list));
    EXPECT_EQ(std::vector<std::string>{"ERROR Building list of symbols: cannot obtain path to the "
                                       "configuration directory."},
              errors());
    host.text.erase("get wdir");
    host.log.clear();
    EXPECT_FALSE(build(list));
    EXPECT_EQ(std::vector<std::string>{"ERROR Working directory has not been set."}, errors());
}

// The file holds the same path twice and is read twice, giving 2 + 2 = 4 entries. Reading does not
// merge equal paths; in a build from the catalogs they do end up as one entry.
TEST_F(SymbolSourceTest, ReadFileAppendsWithoutMerging) {
    orb_test::CCapturingLogger logger;
    zon_common::symbol::CSymbolListFileReader reader(&logger);
    const fs::path file = dir / "two.sym_list.caf";
    write(file, ".QO_SYMBOL_PATH /lib/a\n.QO_SYMBOL_PATH /lib/a\n");
    ASSERT_TRUE(reader.getImpl().readFile(file.string()));
    ASSERT_TRUE(reader.getImpl().readFile(file.string()));
    EXPECT_EQ(4u, reader.getList().size());
    EXPECT_EQ("", reader.getImpl().fileName);

    EXPECT_FALSE(reader.getImpl().readFile((dir / "missing").string()));
    // A directory is tried besides a missing file because on POSIX systems opening one for reading
    // can succeed, and the failure would then show only on the first read.
    fs::create_directory(dir / "adir");
    EXPECT_FALSE(reader.getImpl().readFile((dir / "adir").string()));
    EXPECT_EQ(
        (std::vector<std::string>{
            "Cannot open the following symbol list file for reading: " + (dir / "missing").string(),
            "Cannot open the following symbol list file for reading: " + (dir / "adir").string()}),
        logger.messages());
    // The two failed reads leave the entries read before them in place.
    EXPECT_EQ(4u, reader.getList().size());
}

// Assigning turns backslashes into "/", removes single and double quotes and merges equal results:
// the second and third paths both become "/b/c", so four paths give three entries. An empty path
// is kept as an entry of its own, and the earlier "/x" is gone.
TEST_F(SymbolSourceTest, AssignCleansPathsAndReplaces) {
    CSymbolList list(nullptr);
    list.add("/x", "y");
    const std::vector<std::string> given{"C:\\lib\\'a'", "\"/b/c\"", "/b/c", ""};
    list.assign(given.begin(), given.end());
    EXPECT_EQ((std::vector<std::string>{"C:/lib/a", "/b/c", ""}), paths(list));
    list.add("", "name");
    EXPECT_EQ(3u, list.size());  // no path: merged into the entry without one
}

}  // namespace
