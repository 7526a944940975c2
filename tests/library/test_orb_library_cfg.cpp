/*
 * Checks the path from a library definition file to an evaluated library. The first part feeds
 * lines to the parser and compares library records and warnings, then does the same through files.
 * The second part resolves soft prefixes through a location map, finds the common directory of a
 * set of paths, and evaluates whole libraries against a directory tree built for each test.
 * Evaluation reads the map first, then the definition, then picks the library by name and sorts
 * its paths by option. Results are compared as text, and the dump flag decides whether anything
 * but errors is logged.
 */
#include "library/orb_library_cfg.h"

#include "runtime/misc.h"
#include "support/capture.h"
#include "support/library_fixtures.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <fstream>

namespace fs = boost::filesystem;
using namespace NOrb2RukHelpers;

namespace {

const std::string DATA_DIR = std::string(ORB_TEST_DATA_DIR) + "/library_definition";

// Messages of a capturing logger as "LEVEL message".
std::vector<std::string> linesOf(const orb_test::CCapturingLogger& logger) {
    std::vector<std::string> lines;
    for (const orb_test::TLogLine& line : logger.lines)
        lines.push_back(line.level + " " + line.message);
    return lines;
}

// A library list as compact text: "<type> '<name>'" for a block, then
// "  <label> | <path> [opt,opt]" for each entry.
std::vector<std::string> render(const TORBLibraryDefinitionFileLibraries& libraries) {
    std::vector<std::string> out;
    for (const TORBLibraryDefinitionFileLibrary& library : libraries) {
        out.push_back(library.type + " '" + library.name + "'");
        for (const TORBLibraryDefinitionFileEntry& entry : library.entries) {
            std::string options;
            // The comma is added only once there is text before it. Options appear in the order in
            // which the entry holds them, which the case about sorted options depends on.
            for (const std::string& option : entry.options)
                options += (options.empty() ? "" : ",") + option;
            out.push_back("  " + entry.indexLabel + " | " + entry.pathToData + " [" + options +
                          "]");
        }
    }
    return out;
}

// The fixed beginning of the message; the library name, the line number and the skipped text are
// added by the cases.
const std::string OPEN_MISSING =
    "WARN ORB library definition file: opening bracket not found for library: ";
const std::string INVALID = "WARN ORB library definition file: invalid entry found in library: ";
const std::string UNKNOWN = "WARN ORB library definition file: unknown entry - skipping line #";
// Carries no line number, because the lack of a bracket shows only when the input has ended.
const std::string NO_CLOSE =
    "WARN ORB library definition file: closing bracket not found for last library definition. "
    "Assume it should be there.";

// The text is what the parser tried as an entry, not always the whole line: for "{ e1 p" it is "
// e1 p" with its leading blank, and for a lone brace it is empty.
std::string invalidEntry(const std::string& library, int line, const std::string& text) {
    return INVALID + library +
           "; still looking for first entry in the definition block, skipping line #" +
           std::to_string(line) + ": " + text;
}

struct TGrammarCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> libraries;  // render()
    // Expected only with the dump flag on; without it the same input must log nothing.
    std::vector<std::string> warnings;   // with dump
};

// A block passes through three stages: looking for the opening brace, looking for the first entry,
// and reading on until a closing brace. The brace closes a block only in the last stage, so
// `source "L" {` followed by "}" gives one invalid-entry warning and is completed at the end of
// the input. A new header drops an open block, entries included, without a message. "{e1 p" yields
// an entry, but "{ e1 p" does not, because the text after the brace starts with a blank.
const TGrammarCase GRAMMAR_CASES[] = {
    {"brace on the header, entries with options, closing brace alone",
     {"source \"Lib\" {", "  comp $A/comp -tvx_component -x", "\tcat $A/cat -tvx_catalog", "}"},
     {"source 'Lib'", "  comp | $A/comp [tvx_component,x]", "  cat | $A/cat [tvx_catalog]"},
     {}},
    {"brace alone on the next line is tried as an empty entry",
     {"released \"L\"", "{", "e1 $P/x -a", "}"},
     {"released 'L'", "  e1 | $P/x [a]"},
     {invalidEntry("L", 2, "")}},
    {"lines before the brace are skipped",
     {"source \"L\"", "stray words here", "{e1 p", "}"},
     {"source 'L'", "  e1 | p []"},
     {OPEN_MISSING + "L; still looking for it and skipping line #2: stray words here"}},
    {"brace, blank and entry on one line: the entry is not read",
     {"source \"L\"", "{ e1 p", "e2 q", "}"},
     {"source 'L'", "  e2 | q []"},
     {invalidEntry("L", 2, " e1 p")}},
    {"entries after the brace of the header are not read, nor is its closing brace",
     {"source \"L\" { e1 p }", "e2 q", "}"},
     {"source 'L'", "  e2 | q []"},
     {}},
    {"an entry line ending in a closing brace closes the block; text after it is ignored",
     {"source \"A\" {", "e1 p -a } trailing", "e2 q", "source \"B\" {", "e3 r", "}junk"},
     {"source 'A'", "  e1 | p [a]", "source 'B'", "  e3 | r []"},
     {UNKNOWN + "3: e2 q"}},
    {"a block without entry cannot close and is completed at the end",
     {"source \"L\" {", "}"},
     {"source 'L'"},
     {invalidEntry("L", 2, "}"), NO_CLOSE}},
    {"a header inside an open block drops that block silently",
     {"source \"Old\" {", "e1 p", "development \"New\" {", "e2 q", "}"},
     {"development 'New'", "  e2 | q []"},
     {}},
    {"option lines after an entry; two option words are an entry; other lines ignored",
     {"source \"L\" {", "e1 p", "-b", "-c -d", "lonely", "}"},
     {"source 'L'", "  e1 | p [b]", "  -c | -d []"},
     {}},
    {"options: repeated once, sorted, inner dashes kept, a lone dash ends them",
     {"source \"L\" {", "e1 p -z -a -z -a-b - -q", "}"},
     {"source 'L'", "  e1 | p [a,a-b,z]"},
     {}},
    {"an option word followed directly by the brace keeps the block open",
     {"source \"L\" {", "e1 p -a}", "e2 q"},
     {"source 'L'", "  e1 | p [a}]", "  e2 | q []"},
     {NO_CLOSE}},
    {"an entry line with one token is no entry",
     {"source \"L\" {", "onlyone", "e1 p", "}"},
     {"source 'L'", "  e1 | p []"},
     {invalidEntry("L", 2, "onlyone")}},
    {"header keyword in any letter case; names with quotes run to the last quote",
     {"SOURCE \"a \"b\" c\" {", "e p", "}", "Sandbox \"S\" {", "e p", "}"},
     {"SOURCE 'a \"b\" c'", "  e | p []", "Sandbox 'S'", "  e | p []"},
     {}},
    {"no header without white space, nor with a longer keyword",
     {"source\"A\" {", "sourcex \"B\" {", "released \"\" {"},
     {},
     {UNKNOWN + "1: source\"A\" {", UNKNOWN + "2: sourcex \"B\" {",
      UNKNOWN + "3: released \"\" {"}},
    {"quoted label and path: the greedy first token swallows the path",
     {"source \"L\" {", "\"my label\" \"my path\" -opt", "\"lab\" $P/x -o", "}"},
     {"source 'L'", "  \"my label\" \"my path\" | -opt []", "  \"lab\" | $P/x [o]"},
     {}},
    {"comments: text inside quotes, a bare path ends before them; line numbers count them",
     {"// heading", "", "source \"L\" { // opens", "\"a//b\" $P/x//note", "   // only a comment",
      "}"},
     {"source 'L'", "  \"a//b\" | $P/x []"},
     {}},
    {"lines outside a library are reported with their trimmed text",
     {"  stray  ", "source \"L\" {", "e p", "}", "after // note"},
     {"source 'L'", "  e | p []"},
     {UNKNOWN + "1: stray", UNKNOWN + "5: after "}},
    {"a closing brace followed by a word is an entry line",
     {"source \"L\" {", "e p", "} more", "}"},
     {"source 'L'", "  e | p []", "  } | more []"},
     {}},
    {"the same name twice gives two records",
     {"source \"L\" {", "a p", "}", "released \"L\" {", "b q", "}"},
     {"source 'L'", "  a | p []", "released 'L'", "  b | q []"},
     {}},
    {"empty and comment-only input", {"", "   ", "// x", "\t// y"}, {}, {}},
};

}  // namespace

TEST(ORBLibraryDefinitionGrammar, LinesToRecordsAndWarnings) {
    for (const TGrammarCase& c : GRAMMAR_CASES) {
        // All cases share one test, so the name is needed to tell which one failed.
        SCOPED_TRACE(c.name);
        TORBLibraryDefinitionFileLibraries libraries;
        orb_test::CCapturingLogger logger;
        // The parser returns nothing to check; faults in the lines show up only as warnings.
        parseORBLibraryDefinition(libraries, c.lines, true, logger);
        EXPECT_EQ(c.libraries, render(libraries));
        EXPECT_EQ(c.warnings, linesOf(logger));

        // Without dump the same records and not a word.
        TORBLibraryDefinitionFileLibraries quiet;
        orb_test::CCapturingLogger silent;
        parseORBLibraryDefinition(quiet, c.lines, false, silent);
        EXPECT_EQ(c.libraries, render(quiet));
        EXPECT_TRUE(silent.lines.empty());
    }
}

TEST(ORBLibraryDefinitionGrammar, StripLineComment) {
    // Only double quotes protect a "//". In `"x // y" z // w` the first one lies inside quotes and
    // stays, and the second one cuts the line, leaving the blank before it. A quote that is never
    // closed protects the rest of the line.
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"a // b", "a "},
        {"// all", ""},
        {"\"x // y\" z // w", "\"x // y\" z "},
        {"\"unbalanced // rest", "\"unbalanced // rest"},
        {"'single // quotes'", "'single "},
        {"a/b/c", "a/b/c"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, stripLineComment(c.input)) << c.input;
}

TEST(ORBLibraryDefinitionFile, ReadsWithDumpInOrder) {
    const fs::path file = DATA_DIR + "/two_libraries.library_definition";
    TORBLibraryDefinitionFileLibraries libraries;
    orb_test::CCapturingLogger logger;
    ASSERT_TRUE(readORBLibraryDefinition(libraries, file, true, logger));
    // The order matters: the reading info, then the warnings of the parser, then the dump. Options
    // are dumped sorted, so "primary" comes before "tvx_catalog". An empty message ends each
    // library and shows up as "DEBUG " with its blank.
    const std::vector<std::string> expected = {
        "INFO Reading ORB library definition file: " + file.string(),
        UNKNOWN + "3: loose line",
        NO_CLOSE,
        "DEBUG Dumping parsed content of library definition file: " + file.string(),
        "DEBUG **Library name: 'Main Lib' library type: source",
        "DEBUG     Index label: 'comps' path to data: $ORB_LIB/components",
        "DEBUG       : tvx_component",
        "DEBUG     Index label: 'cats' path to data: $ORB_LIB/catalogs",
        "DEBUG       : primary",
        "DEBUG       : tvx_catalog",
        "DEBUG ",
        "DEBUG **Library name: 'Empty' library type: Released",
        "DEBUG ",
    };
    EXPECT_EQ(expected, linesOf(logger));
}

TEST(ORBLibraryDefinitionFile, CarriageReturnsAreLineEnds) {
    const fs::path file = DATA_DIR + "/crlf_line_ends.library_definition";
    TORBLibraryDefinitionFileLibraries libraries;
    orb_test::CCapturingLogger logger;
    ASSERT_TRUE(readORBLibraryDefinition(libraries, file, true, logger));
    // A carriage return left on a line would show up in the name, the path or the option here.
    EXPECT_EQ((std::vector<std::string>{"source 'CR'", "  a | $P/a [tvx_catalog]"}),
              render(libraries));
}

TEST(ORBLibraryDefinitionFile, MissingFileIsAnErrorAndLeavesTheListAlone) {
    // Starts with one blank record, so the size check below can tell an untouched list from a
    // cleared one.
    TORBLibraryDefinitionFileLibraries libraries(1);
    orb_test::CCapturingLogger logger;
    const fs::path file = DATA_DIR + "/no_such.library_definition";
    // The dump flag is off, yet the error must be logged.
    EXPECT_FALSE(readORBLibraryDefinition(libraries, file, false, logger));
    EXPECT_EQ(1u, libraries.size());
    EXPECT_EQ((std::vector<std::string>{
                  "ERROR ORB library definition file: cannot read the file: " + file.string()}),
              linesOf(logger));
}

TEST(ORBLibraryDefinitionFile, SecondReadAppendsAndTheDumpShowsEverything) {
    const fs::path file = DATA_DIR + "/two_libraries.library_definition";
    TORBLibraryDefinitionFileLibraries libraries;
    orb_test::CCapturingLogger quiet;
    ASSERT_TRUE(readORBLibraryDefinition(libraries, file, false, quiet));
    // The file contains a stray line and an unclosed block, so silence here shows that parser
    // warnings depend on the dump flag too.
    EXPECT_TRUE(quiet.lines.empty());
    orb_test::CCapturingLogger logger;
    ASSERT_TRUE(readORBLibraryDefinition(libraries, file, true, logger));
    // Each read adds two libraries to the same list.
    EXPECT_EQ(4u, libraries.size());
    int headers = 0;
    // Searching backwards from position 0 can match only at the start of the line, and each match
    // adds 1. Four headers mean that the dump covers the whole list and not just the libraries
    // read last.
    for (const std::string& line : linesOf(logger))
        headers += line.rfind("DEBUG **Library name:", 0) == 0;
    EXPECT_EQ(4, headers);
}

// ---- evaluation ------------------------------------------------------------

TEST(ORBLibraryEvaluation, ResolveLocationMapPath) {
    // A list and not a keyed map, so "$EMPTY" can appear twice. The first block of a prefix that
    // has a pathname is used, and of that block the first pathname: "$LIB/cat/x" becomes
    // "/data/lib/cat/x" and never starts with "/other".
    const NComponent::KormGeneral::TLocationMap map = {
        {"$EMPTY", {}},
        {"$LIB", {"/data/lib", "/other"}},
        {"$EMPTY", {"/late/first", "/late/second"}},
        {"$WIN", {"C:\\korm\\lib"}},
        {"$LIB2", {"/data/lib2"}},
    };
    // The prefix must match as a whole piece of the path, otherwise "$LIB2/cat" would match "$LIB"
    // and leave "2/cat". Backslashes are turned round only in the path that is passed in; the hard
    // pathname goes into the result as it stands, as in "C:\korm\lib/c".
    const struct {
        const char* name;
        const char* path;
        // An empty text means that the path could not be resolved.
        const char* expected;
    } cases[] = {
        {"prefix and rest", "$LIB/cat/x", "/data/lib/cat/x"},
        {"prefix alone", "$LIB", "/data/lib"},
        {"a prefix that another begins with is its own", "$LIB2/cat", "/data/lib2/cat"},
        {"backslashes of the path", "$LIB\\cat\\x", "/data/lib/cat/x"},
        {"a block without pathname is passed over", "$EMPTY/a", "/late/first/a"},
        {"hard pathname is not converted", "$WIN/c", "C:\\korm\\lib/c"},
        {"unknown prefix", "$NONE/a", ""},
        {"prefix letter case counts", "$lib/a", ""},
        {"absolute path", "/data/lib/a", ""},
        {"quoted path", "\"$LIB/a\"", ""},
        {"a blank in the path still resolves", "$LIB/my cats", "/data/lib/my cats"},
        {"other quoting characters too", "$LIB/a;b&(c)='d'#", "/data/lib/a;b&(c)='d'#"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, resolveLocationMapPath(map, c.path)) << c.name;
}

TEST(ORBLibraryEvaluation, GetCommonPath) {
    // Whole pieces between slashes are compared, without regard to letter case. In the dash case
    // "-" sorts before "/", so "/r/lib/a-2" stands between "/r/lib/a" and "/r/lib/a/sub".
    // Comparing only the first and the last path would give "/r/lib/a", which the middle one does
    // not lie under; the right answer is "/r/lib".
    const struct {
        const char* name;
        std::set<std::string> paths;
        // Empty for an empty set and also when nothing but the root or no drive is shared, so
        // callers cannot tell these apart.
        const char* expected;
    } cases[] = {
        {"none", {}, ""},
        {"one, in forward-slash form", {"C:\\lib\\cat"}, "C:/lib/cat"},
        {"one holding a blank stays plain", {"/lib/my cats"}, "/lib/my cats"},
        {"siblings give the parent", {"/r/lib/a", "/r/lib/b"}, "/r/lib"},
        {"directory and its subdirectory", {"/r/lib/a", "/r/lib/a/sub"}, "/r/lib/a"},
        {"dash sibling sorts between", {"/r/lib/a", "/r/lib/a-2", "/r/lib/a/sub"}, "/r/lib"},
        {"letter case of the first in byte order", {"/r/Cat/x", "/r/cat/y"}, "/r/Cat"},
        {"nothing but the root in common", {"/a/x", "/b/y"}, ""},
        {"different drives", {"C:/a", "D:/a"}, ""},
        {"a trailing slash gives no piece", {"/r/a/", "/r/a/b"}, "/r/a"},
        {"blanks in several paths", {"/r/my lib/a", "/r/my lib/b"}, "/r/my lib"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, getCommonPath(c.paths)) << c.name;
}

// The byte 0xC4 lies outside ASCII and must come back unchanged, while the letters A to Z are
// lowered.
TEST(ORBLibraryEvaluation, ToLowerCopy) { EXPECT_EQ("abc-xyz/\xC4", toLowerCopy("AbC-XyZ/\xC4")); }

namespace {

// Adds a logger and short forms of the calls to the shared directory-tree fixture, whose map file,
// definition file and root the evaluation is given.
class EvaluationTest : public orb_test::CLibraryTreeTest {
protected:
    static void write(const fs::path& file, const std::string& text) {
        orb_test::writeFile(file, text);
    }
    // Reads the fixture's members at the time of the call, so a test may change root or
    // definitionFile first. The default name has to match the block in the definition file, letter
    // case included.
    bool evaluate(TORBLibrary& library, bool dump, const std::string& name = "Lib") {
        return evaluateORBLibrary(library, mapFile, definitionFile, name, dump, root, logger);
    }
    // Leaves out INFO, DEBUG and ERROR lines, so tests about warnings do not depend on the wording
    // of the dump.
    std::vector<std::string> warnings() const {
        std::vector<std::string> out;
        for (const std::string& line : linesOf(logger))
            if (line.rfind("WARN ", 0) == 0)
                out.push_back(line);
        return out;
    }

    // Lives as long as the test and collects the lines of all its evaluations. Tests that evaluate
    // more than once clear it in between.
    orb_test::CCapturingLogger logger;
};

}  // namespace

TEST_F(EvaluationTest, ExistingDirectoriesAndTheDump) {
    makeDirs({"comps/a", "comps/b", "geoms", "cats"});
    // The options decide where a path goes: "g" has two and lands in two sets, while "plain" has
    // none and lands in no set.
    writeFiles(
        "ca $LIB/comps/a -tvx_component\n"
        "cb $LIB/comps/b -tvx_component\n"
        "g $LIB/geoms -tvx_geom -tvx_catalog\n"
        "c $LIB/cats -tvx_catalog\n"
        "x $LIB/missing -tvx_catalog\n"
        "u $NOPE/cats -tvx_geom\n"
        "plain $LIB/cats\n");
    TORBLibrary library;
    ASSERT_TRUE(evaluate(library, true));
    // Despite their name these sets hold the paths as written, with the soft prefix. Only the
    // common paths below are resolved.
    EXPECT_EQ((std::set<std::string>{"$LIB/comps/a", "$LIB/comps/b"}), library.componentHardPaths);
    EXPECT_EQ((std::set<std::string>{"$LIB/geoms"}), library.geomHardPaths);
    EXPECT_EQ((std::set<std::string>{"$LIB/cats", "$LIB/geoms"}), library.catalogHardPaths);
    const std::string r = root.string();
    EXPECT_EQ(r + "/comps", library.componentCommonPath);
    EXPECT_EQ(r + "/geoms", library.geomCommonPath);
    // "cats" and "geoms" share only the root itself, and that still counts as lying underneath it,
    // so no warning is expected for it.
    EXPECT_EQ(r, library.catalogCommonPath);

    // An unresolved prefix such as "$NOPE" is reported like a missing directory. These warnings
    // come while the entries are gone through, before the dump starts.
    const std::vector<std::string> expected = {
        "INFO Evaluating ORB library: Lib defined in: " + definitionFile.string(),
        "WARN Evaluating ORB Library: following paths to catalogs directory does not exist hence "
        "will not be processed: $LIB/missing",
        "WARN Evaluating ORB Library: following paths to geometries directory does not exist "
        "hence will not be processed: $NOPE/cats",
        "DEBUG Dumping evaluated content of library definition file: " + definitionFile.string(),
        "DEBUG   Component hard path list:",
        "DEBUG     $LIB/comps/a",
        "DEBUG     $LIB/comps/b",
        "DEBUG   Geom hard path list:",
        "DEBUG     $LIB/geoms",
        "DEBUG   Catalog hard path list:",
        "DEBUG     $LIB/cats",
        "DEBUG     $LIB/geoms",
        "DEBUG   Component common path: " + r + "/comps",
        "DEBUG   Geom common path: " + r + "/geoms",
        "DEBUG   Catalog common path: " + r,
    };
    EXPECT_EQ(expected, linesOf(logger));
}

TEST_F(EvaluationTest, PathsThatCannotBeExaminedDoNotExist) {
    // The link points to itself, so looking up anything below it ends in an error and not in a
    // plain "not found".
    fs::create_symlink("loop", root / "loop");
    // 300 characters are more than the 255 that common file systems allow for one name, so asking
    // for its status fails as well.
    const std::string tooLong(300, 'x');
    writeFiles("l $LIB/" + tooLong +
               " -tvx_catalog\n"
               "k $LIB/loop/inner -tvx_catalog\n");
    TORBLibrary library;
    // Errors from the file system must not escape as exceptions. Such a path is treated as missing
    // and the evaluation still succeeds.
    ASSERT_NO_THROW(ASSERT_TRUE(evaluate(library, true)));
    EXPECT_TRUE(library.catalogHardPaths.empty());
    const std::string missing =
        "WARN Evaluating ORB Library: following paths to catalogs "
        "directory does not exist hence will not be processed: ";
    // Both paths are dropped, so the common paths stay empty and bring further warnings after
    // these two. Only the first two are compared, in the order of the entries in the file.
    const std::vector<std::string> all = warnings();
    // Has to stop the test when there are fewer, because begin() + 2 would then run past the end.
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ((std::vector<std::string>{missing + "$LIB/" + tooLong, missing + "$LIB/loop/inner"}),
              std::vector<std::string>(all.begin(), all.begin() + 2));
}

TEST_F(EvaluationTest, WithoutDumpOnlyTheRecord) {
    makeDirs({"cats"});
    // The second entry names a missing directory. Without the dump flag that leaves no trace
    // except an empty component path.
    writeFiles("c $LIB/cats -tvx_catalog\nx $LIB/missing -tvx_component\n");
    TORBLibrary library;
    ASSERT_TRUE(evaluate(library, false));
    EXPECT_EQ(root.string() + "/cats", library.catalogCommonPath);
    EXPECT_EQ("", library.componentCommonPath);
    EXPECT_TRUE(logger.lines.empty());
}

TEST_F(EvaluationTest, EmptyLibraryWithoutDumpIsSilent) {
    // The entry has no option that sorts it into a set, so its path is never reported as missing
    // either.
    writeFiles("e $LIB/whatever\n");
    TORBLibrary library;
    ASSERT_TRUE(evaluate(library, false));
    EXPECT_TRUE(library.componentHardPaths.empty() && library.geomHardPaths.empty() &&
                library.catalogHardPaths.empty());
    EXPECT_EQ("", library.catalogCommonPath);
    EXPECT_TRUE(logger.lines.empty());
}

TEST_F(EvaluationTest, EmptyAndOutsideCommonPathsAreWarnedWithDump) {
    fs::create_directories(dir / "elsewhere");
    makeDirs({"cats"});
    // Replaces the map so that "$OUT" leads to a directory beside the library root.
    write(mapFile, "$LIB\n" + root.string() + "\n$OUT\n" + (dir / "elsewhere").string() + "\n");
    write(definitionFile, "source \"Lib\" {\nc $LIB/cats -tvx_catalog\ng $OUT -tvx_geom\n}\n");
    TORBLibrary library;
    ASSERT_TRUE(evaluate(library, true));
    // A common path outside the root is only warned about; it is still stored in the record.
    EXPECT_EQ((dir / "elsewhere").string(), library.geomCommonPath);
    // An empty common path brings two warnings, as it is empty and also does not lie under the
    // root. The geometry path is filled but outside, so it brings one, and the catalogs bring
    // none.
    EXPECT_EQ((std::vector<std::string>{
                  "WARN Evaluating ORB Library: invalid (empty) common components directory.",
                  "WARN Evaluating ORB Library: components directory does not lie underneath the "
                  "ORB Library Root.",
                  "WARN Evaluating ORB Library: geometries directory does not lie underneath the "
                  "ORB Library Root.",
              }),
              warnings());
}

TEST_F(EvaluationTest, RootTestAcceptsBackslashesAndTheRootItself) {
    makeDirs({"cats"});
    // One entry of each kind is needed, since an empty common path would bring warnings of its
    // own.
    writeFiles("c $LIB/cats -tvx_catalog\ng $LIB -tvx_geom\nk $LIB/cats -tvx_component\n");
    // The same root written with backslashes, which has to match the forward slashes of the
    // resolved paths.
    std::string windowsRoot = root.string();
    for (char& c : windowsRoot)
        if (c == '/')
            c = '\\';
    TORBLibrary library;
    ASSERT_TRUE(evaluateORBLibrary(library, mapFile, definitionFile, "Lib", true,
                                   NComponent::toPath(windowsRoot), logger));
    // "$LIB" alone resolves to the root, and the root counts as lying underneath itself.
    EXPECT_EQ(root.string(), library.geomCommonPath);
    EXPECT_TRUE(warnings().empty()) << ::testing::PrintToString(warnings());
}

TEST_F(EvaluationTest, RootTestKeepsTheLetterCaseOfTheTextThatSortsFirst) {
    // The root test finds the common leading path without regard to case but
    // compares it with the root exactly: it passes only when the root's text
    // comes first in byte order, so its letter case is the one kept.
    const struct {
        const char* name;
        const char* libraryDir;  // the directory the location map names
        const char* rootText;    // the library location as the host gives it
        // In the first case the common text of ".../LIB" and ".../lib/cats" is kept as ".../LIB",
        // which equals the root. In the second, ".../LIB/cats" sorts before ".../lib", so
        // ".../LIB" is kept and differs from the root.
        bool warned;
    } cases[] = {
        {"root in capitals sorts first", "lib", "LIB", false},
        {"map's directory in capitals sorts first", "LIB", "lib", true},
    };
    const std::string outside =
        "WARN Evaluating ORB Library: catalogs directory does not lie underneath the ORB Library "
        "Root.";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The logger outlives one turn of the loop, and a warning left from an earlier case would
        // be found again.
        logger.lines.clear();
        // Only the directory named by the map is created. The root is given as text and may differ
        // from it in letter case.
        fs::create_directories(dir / c.libraryDir / "cats");
        write(mapFile, "$LIB\n" + (dir / c.libraryDir).string() + "\n");
        write(definitionFile, "source \"Lib\" {\nc $LIB/cats -tvx_catalog\n}\n");
        TORBLibrary library;
        ASSERT_TRUE(evaluateORBLibrary(library, mapFile, definitionFile, "Lib", true,
                                       dir / c.rootText, logger));
        EXPECT_EQ((dir / c.libraryDir / "cats").string(), library.catalogCommonPath);
        const std::vector<std::string> found = warnings();
        // Components and geometries are empty here and bring warnings in both cases, so only the
        // one about catalogs is looked for.
        EXPECT_EQ(c.warned, std::find(found.begin(), found.end(), outside) != found.end());
    }
}

TEST_F(EvaluationTest, PathsHoldingBlanksAndQuotingCharactersResolve) {
    // The root itself holds a blank, a hard pathname holds one, and a bare
    // path to data holds characters that the command-line quoting would wrap.
    root = dir / "my lib";
    // The path was built from the old root, so it has to be set again once root has changed, and
    // before the directories and files are made.
    definitionFile = root / ORB_LIBRARY_DEFINITION_FILE_NAME;
    makeDirs({"my cats/a", "my cats/b", "geo;m(1)='x'"});
    write(mapFile, "$CATS\n" + (root / "my cats").string() + "\n$LIB\n" + root.string() + "\n");
    // The quoting characters stand in a path without quotes and must reach the file system
    // unchanged. "b" has two options so that the component path is filled too and no warning
    // arises.
    write(definitionFile,
          "source \"Lib\" {\n"
          "a $CATS/a -tvx_catalog\n"
          "b $CATS/b -tvx_catalog -tvx_component\n"
          "g $LIB/geo;m(1)='x' -tvx_geom\n"
          "}\n");
    TORBLibrary library;
    ASSERT_TRUE(evaluate(library, true));
    EXPECT_EQ((std::set<std::string>{"$CATS/a", "$CATS/b"}), library.catalogHardPaths);
    EXPECT_EQ((root / "my cats").string(), library.catalogCommonPath);
    // A single path is its own common path, so this is the directory itself and not its parent.
    EXPECT_EQ((root / "my cats/b").string(), library.componentCommonPath);
    EXPECT_EQ((root / "geo;m(1)='x'").string(), library.geomCommonPath);
    EXPECT_TRUE(warnings().empty()) << ::testing::PrintToString(warnings());
}

TEST_F(EvaluationTest, LaterBlockOfAPrefixAndFirstLibraryOfAName) {
    makeDirs({"first", "second"});
    // The first "$LIB" block ends at once without a pathname and is passed over. The second one
    // offers two directories, of which the first is used.
    write(mapFile, "$LIB\n$LIB\n" + root.string() + "/first\n" + root.string() + "/second\n");
    // Both blocks are called "Lib" and both paths exist, so the result tells which block was
    // taken: the first gives "/first", the second would give "/second".
    write(definitionFile,
          "source \"Lib\" {\nc $LIB -tvx_catalog\n}\n"
          "released \"Lib\" {\nc $LIB/../second -tvx_catalog\n}\n");
    TORBLibrary library;
    ASSERT_TRUE(evaluate(library, false));
    EXPECT_EQ(root.string() + "/first", library.catalogCommonPath);
}

TEST_F(EvaluationTest, FailuresLeaveTheRecordAlone) {
    makeDirs({"cats"});
    writeFiles("c $LIB/cats -tvx_catalog\n");
    // The message repeats the name as it was asked for, in lower case.
    const std::string notFound = "ERROR Evaluating ORB Library: library not found: lib";
    {
        // A new record for each failure, so nothing from another attempt can hide a change.
        TORBLibrary library;
        EXPECT_FALSE(evaluate(library, true, "lib"));  // letter case counts
        // Both files are read before the name is looked up, so the error is the last of several
        // lines.
        EXPECT_EQ(notFound, linesOf(logger).back());
        EXPECT_TRUE(library.catalogHardPaths.empty());
    }
    logger.lines.clear();
    {
        const fs::path missingMap = dir / "no.map";
        TORBLibrary library;
        EXPECT_FALSE(
            evaluateORBLibrary(library, missingMap, definitionFile, "Lib", true, root, logger));
        // The map is read first and its failure ends the evaluation: no line about the definition
        // file follows. The reader logs its own error, and the evaluation adds a second one.
        EXPECT_EQ((std::vector<std::string>{
                      "INFO Evaluating ORB library: Lib defined in: " + definitionFile.string(),
                      "ERROR Location map file: cannot read the file: " + missingMap.string(),
                      "ERROR Errors found while reading location map file: " + missingMap.string(),
                  }),
                  linesOf(logger));
    }
    logger.lines.clear();
    {
        const fs::path missingDefinition = dir / "none.library_definition";
        TORBLibrary library;
        EXPECT_FALSE(
            evaluateORBLibrary(library, mapFile, missingDefinition, "Lib", false, root, logger));
        // With the dump flag off the opening info line is absent, but both errors are still
        // logged.
        EXPECT_EQ((std::vector<std::string>{
                      "ERROR ORB library definition file: cannot read the file: " +
                          missingDefinition.string(),
                      "ERROR Evaluating ORB Library: errors found while reading ORB library "
                      "definition file: " +
                          missingDefinition.string(),
                  }),
                  linesOf(logger));
    }
}
