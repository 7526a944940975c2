/*
 * Checks the helpers for texts, paths, files and directories, many of them through tables whose
 * rows carry a name that is printed when the row fails. Tests that need files build a TTempDir of
 * their own and fill it themselves. Text and path tests compare results only, while the tests that
 * replace files also count the directory's entries afterwards, since one too many would be a
 * temporary left behind. Within a test the statements can lean on each other, as where a file made
 * by one check is removed by a later one, so their order counts.
 */
#include "runtime/misc.h"

#include "support/files.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fstream>

namespace fs = boost::filesystem;
using namespace NComponent;
using orb_test::TTempDir;

namespace {

// One row of the Trim table. left and right choose the ends to work on; the set of characters to
// remove is the single blank passed in the loop.
struct TTrimCase {
    const char* name;
    const char* text;
    bool left, right;
    const char* expected;
};

// The ends differ for a text made only of characters of the set: three blanks come back as three
// blanks as soon as left is true, but become "" when only the right end is trimmed. An empty
// result is therefore no test for a blank text when the left end is trimmed too.
TEST(Trim, Table) {
    const TTrimCase cases[] = {
        {"both sides keep inner blanks", "  a b  ", true, true, "a b"},
        {"left only", "  a b  ", true, false, "a b  "},
        {"right only", "  a b  ", false, true, "  a b"},
        {"neither", "  a  ", false, false, "  a  "},
        {"only set characters, both sides: unchanged", "   ", true, true, "   "},
        {"only set characters, left: unchanged", "   ", true, false, "   "},
        {"only set characters, right: empty", "   ", false, true, ""},
        {"empty", "", true, true, ""},
    };
    for (const TTrimCase& c : cases)
        EXPECT_EQ(trim(c.text, c.left, c.right, " "), c.expected) << c.name;
}

// cutFirstToken returns the token and shortens the text it was given. Delimiters before the token
// go with it, those after it stay: "   word  more words" gives "word" and leaves "  more words". A
// text of delimiters alone gives "" and stays as it is, so a loop over tokens has to end on the
// empty token and not on the empty text.
TEST(CutFirstToken, Table) {
    struct {
        const char* name;
        const char* text;
        const char* token;
        const char* rest;
    } cases[] = {
        {"word then words", "   word  more words", "word", "  more words"},
        {"single word", "word", "word", ""},
        {"only delimiters", "   ", "", "   "},
        {"empty", "", "", ""},
    };
    for (const auto& c : cases) {
        // A copy that can be changed, because the call cuts the token out of its argument and the
        // next check looks at what is left.
        std::string text = c.text;
        EXPECT_EQ(cutFirstToken(text, " \t"), c.token) << c.name;
        EXPECT_EQ(text, c.rest) << c.name;
    }
}

TEST(TextHelpers, CommentDotAndCase) {
    // Blanks before the mark are skipped; a mark behind other text does not make the line a
    // comment.
    EXPECT_TRUE(isCommentLine("   ! a note"));
    EXPECT_FALSE(isCommentLine("a ! note"));
    EXPECT_FALSE(isCommentLine(""));
    EXPECT_EQ(dotIf(true), ".");
    EXPECT_EQ(dotIf(false), "");
    EXPECT_TRUE(lessNoCase("abc", "ABD"));
    // Names that differ in case alone are not less than each other, which a container ordered by
    // this comparison relies on to treat them as one key.
    EXPECT_FALSE(lessNoCase("ABC", "abc"));
    EXPECT_EQ(compareNoCase("Hello", "hELLO"), 0);
    // By their bytes 'B' (66) stands before 'a' (97), so a negative result shows that the letters
    // are compared with the case taken away.
    EXPECT_LT(compareNoCase("a", "B"), 0);
}

// The two forms add quotes for different characters. A blank needs them in both, a comma only in
// the Windows form, and parentheses or a hash only in the Unix form. The separators are turned
// either way, quoted or not. Quotes already there are not recognised, so a path goes through these
// functions once: "a b" in quotes comes out with two pairs.
TEST(PathForms, Quoting) {
    struct {
        const char* name;
        const char* path;
        bool quote;
        const char* unixForm;
        const char* windows;
    } cases[] = {
        {"blank in a directory", "C:\\Program Files\\x", true, "\"C:/Program Files/x\"",
         "\"C:\\Program Files\\x\""},
        {"comma only", "a/b,c", true, "a/b,c", "\"a\\b,c\""},
        {"parentheses", "a/(b)", true, "\"a/(b)\"", "a\\(b)"},
        {"hash", "a/#b", true, "\"a/#b\"", "a\\#b"},
        {"quote false adds nothing", "a b;c", false, "a b;c", "a b;c"},
        {"already quoted is quoted again", "\"a b\"", true, "\"\"a b\"\"", "\"\"a b\"\""},
        {"nothing special", "a/b", true, "a/b", "a\\b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toUnixPathQuoted(c.path, c.quote), c.unixForm) << c.name;
        EXPECT_EQ(toWindowsPathQuoted(c.path, c.quote), c.windows) << c.name;
    }
}

// Each run of separators becomes one, also at the front, so "//srv/share" becomes "/srv/share".
// The root keeps its separator even when a trailing one is to be dropped; without it the path
// would be empty and no longer absolute.
TEST(PathForms, SingleSeparators) {
    struct {
        const char* name;
        const char* path;
        const char* kept;     // trailing separator kept
        const char* dropped;  // trailing separator dropped
    } const cases[] = {
        {"empty", "", "", ""},
        {"root", "/", "/", "/"},
        {"double root", "//", "/", "/"},
        {"plain", "/x/lib", "/x/lib", "/x/lib"},
        {"trailing", "/x/lib/", "/x/lib/", "/x/lib"},
        {"trailing run", "/x/lib///", "/x/lib/", "/x/lib"},
        {"run inside", "/x//lib///comps", "/x/lib/comps", "/x/lib/comps"},
        {"relative", "a//b/", "a/b/", "a/b"},
        {"leading run", "//srv/share", "/srv/share", "/srv/share"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(withSingleSeparators(c.path, false), c.kept) << c.name;
        // The second argument asks for the trailing separator to go: "/x/lib///" gives "/x/lib"
        // here and "/x/lib/" with false.
        EXPECT_EQ(withSingleSeparators(c.path, true), c.dropped) << c.name;
    }
}

TEST(PathForms, QuotesAndSeparators) {
    // Both kinds of quotes around the whole text go, one inside the other. With false as the
    // second argument the slash stays, while the next check passes true and gets backslashes.
    EXPECT_EQ(toWindowsPath("'\"a/b\"'", false, true), "a/b");
    // Quotes inside the path stay, since only those at its two ends are taken off.
    EXPECT_EQ(toWindowsPath("a/'b'/c", true, true), "a\\'b'\\c");
    // A text of nothing but quote characters comes back unchanged, the same outcome trim has for a
    // text made only of characters of its set.
    EXPECT_EQ(toWindowsPath("\"'\"", false, true), "\"'\"");
    // Unlike toWindowsPath, this one also removes the quotes in the middle of the path.
    EXPECT_EQ(toUnquotedUnixPath("\"a\\b'c'\""), "a/bc");
    // The join puts in its own separator even behind one that is there: "a/b/" and "c" give
    // "a/b//c". withSingleSeparators is what makes such a run one again.
    EXPECT_EQ(joinUnixPaths("a\\b/", "'c'"), "a/b//c");
    EXPECT_EQ(toPath("a\\b\\c").string(), "a/b/c");
    // An empty first part adds no separator; otherwise the relative "x" would turn into "/x" at
    // the root.
    EXPECT_EQ(joinPath(fs::path(), "x").string(), "x");
    EXPECT_EQ(joinPath("a", "b\\c").string(), "a/b/c");
    // A second part that begins with a separator is still placed below the first and does not
    // start again from the root.
    EXPECT_EQ(joinPath("a", "/b").string(), "a/b");
    EXPECT_EQ(getCatalogsDir("w\\d"), "w/d/catalogs");
    EXPECT_EQ(getCatalogListFile("w/d"), "w/d/catalog.list");
    // The constructor already strips the quotes from both members and turns the separators of the
    // path, so code that reads them gets the plain forms.
    const TNamedPath named("'v'", fs::path("\"x\\y\""));
    EXPECT_EQ(named.value, "v");
    EXPECT_EQ(named.path.string(), "x/y");
    EXPECT_FALSE(isEmptyStringPair(named));
    EXPECT_TRUE(isEmptyStringPair(TNamedPath()));
}

// A name is accepted when it stays below the directory it is joined to; subdirectories are fine.
// Refused are the empty name, an absolute one and one that climbs out: "a/../../b" goes down one
// level and up two.
TEST(NameChecks, SafeNamesAndSingleLines) {
    EXPECT_TRUE(isSafeRelativeName("cat"));
    EXPECT_TRUE(isSafeRelativeName("sub/cat"));
    EXPECT_FALSE(isSafeRelativeName(""));
    EXPECT_FALSE(isSafeRelativeName("/etc/x"));
    EXPECT_FALSE(isSafeRelativeName("a/../../b"));
    // The backslash counts as a separator here. Read as an ordinary character it would make "..\b"
    // one harmless-looking file name with no ".." part.
    EXPECT_FALSE(isSafeRelativeName("..\\b"));
    EXPECT_TRUE(isSingleLineValue("a b"));
    EXPECT_FALSE(isSingleLineValue("a\nb"));
    EXPECT_FALSE(isSingleLineValue("a\rb"));
    // The length is given because a string built from the bare literal would end at the NUL and be
    // just "a", which is a single line.
    EXPECT_FALSE(isSingleLineValue(std::string("a\0b", 3)));
}

// A line end or NUL is found wherever it stands, in texts long and short;
// the bytes next to them, and bytes with the high bit set, are no line end.
TEST(NameChecks, SingleLineAtEveryPosition) {
    // The length is given here as well, as for any text with odd bytes. 0x8a and 0x8d are the line
    // feed and the carriage return plus 0x80, so a test that loses the high bit would take them
    // for line ends.
    const std::string neighbours("\x01\x09\x0b\x0c\x0e\x80\x8a\x8d\xff .", 11);
    // Sizes 0 to 40 with the bad byte at each position reach the start, the middle and the tail of
    // a check that reads several bytes at a time. That makes 820 positions, each tried with three
    // bytes.
    for (std::size_t size = 0; size <= 40; ++size) {
        std::string text;
        for (std::size_t i = 0; i < size; ++i)
            text += neighbours[i % neighbours.size()];
        EXPECT_TRUE(isSingleLineValue(text)) << size;
        for (std::size_t at = 0; at < size; ++at)
            for (const char bad : {'\n', '\r', '\0'}) {
                // A fresh copy for each try, so that exactly one byte is wrong and a miss cannot
                // be hidden by another one.
                std::string broken = text;
                broken[at] = bad;
                EXPECT_FALSE(isSingleLineValue(broken)) << size << " " << at << " " << int(bad);
            }
    }
}

// The keyword has to begin the line, blanks aside, and a colon has to follow; otherwise the result
// is "", which means no message. The message starts behind the keyword's own word: "err:x:
// message" gives "message" and not "x: message". "Errors: 3" shows that the word may go on after
// the keyword.
TEST(ExtractToolMessage, Table) {
    struct {
        const char* name;
        const char* line;
        // Lets warnings count as messages too; errors are taken with either value.
        bool warnings;
        const char* expected;
    } cases[] = {
        {"error word and colon", "ERROR: disk full", false, "disk full"},
        {"warning with warnings", "  Warning : odd value", true, "odd value"},
        {"warning without warnings", "  Warning : odd value", false, ""},
        {"errors and a number", "Errors: 3", true, "3"},
        {"err inside a word", "Terror: boo", true, ""},
        {"error alone", "error", true, ""},
        {"colon inside the word", "err:x: message", false, "message"},
        {"plain line", "all fine", true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extractToolMessage(c.line, c.warnings), c.expected) << c.name;
}

TEST(SystemError, Format) {
    // The expected texts use code.message(), because the wording belongs to the system. The flag
    // adds the final dot and changes nothing else.
    const boost::system::error_code code(2, boost::system::system_category());
    EXPECT_EQ(NPlatform::formatSystemError(code, false),
              "System error: 2 (" + code.message() + ")");
    EXPECT_EQ(NPlatform::formatSystemError(code, true),
              "System error: 2 (" + code.message() + ").");
}

TEST(Environment, LongValue) {
    // A thousand characters must come back whole, so the value may not be read through a short
    // buffer of fixed size.
    const std::string value(1000, 'v');
    ::setenv("ORB_TEST_LONG", value.c_str(), 1);
    EXPECT_EQ(getEnvironmentVariable("ORB_TEST_LONG"), value);
    ::unsetenv("ORB_TEST_LONG");
    // A variable that is not set reads as an empty text and not as a failure.
    EXPECT_EQ(getEnvironmentVariable("ORB_TEST_LONG"), "");
}

TEST(Files, ReadLines) {
    TTempDir dir;
    const fs::path file = dir.file("a.txt", "one\r\n\ntwo\r\r\nlast");
    // The entry already there shows that lines are appended and the caller's list is not emptied
    // first.
    std::vector<std::string> lines{"kept"};
    ASSERT_TRUE(readLines(file, lines));
    // One CR before the line feed belongs to the line end, a further one is text: "two\r\r\n"
    // gives "two\r". The empty line is kept, and the last line counts without a line end.
    EXPECT_EQ(lines, (std::vector<std::string>{"kept", "one", "", "two\r", "last"}));
    ASSERT_TRUE(readLines(file, lines));
    // One entry from the start and four lines from each of two readings make nine; the failed
    // readings below must leave that number alone.
    EXPECT_EQ(lines.size(), 9u);
    EXPECT_FALSE(readLines(dir.path / "missing", lines));
    EXPECT_FALSE(readLines(dir.path, lines));  // a directory is no text file
    EXPECT_EQ(lines.size(), 9u);
}

// The problem lines of a tool log, each whole with its line end, as the
// classifier takes them; a line is judged by its kept bytes (16 here).
TEST(Files, CopyToolMessageLines) {
    // 107 bytes here and 100 in the plain line, far more than the 16 the reader keeps, so both
    // lines reach the copier in several pieces.
    const std::string longMessage = "Error: " + std::string(100, 'm');
    const std::string longPlain = std::string(100, 'p');
    const struct {
        const char* name;
        std::string log;
        std::string expected;
    } cases[] = {
        {"empty log", "", ""},
        {"errors and warnings, the CRs dropped",
         "start\r\nError: one\r\n  warning: two\nWARN\nerrors: 3\r\nlast Error: no",
         "Error: one\n  warning: two\nerrors: 3\n"},
        {"a problem line without a line end", "ok\nERROR: last", "ERROR: last\n"},
        {"each letter a keyword begins with, first on its line",
         "error: e\nError: E\nwarning: w\nWarning: W\nxerror: x\n:error: colon\n",
         "error: e\nError: E\nwarning: w\nWarning: W\n"},
        {"blanks and control characters before the keyword", "\t\verror: tab\n\x7f error: del\n",
         "\t\\x0berror: tab\n"},
        {"a long problem line whole", "a\n" + longMessage + "\r\nb\n", longMessage + "\n"},
        // The reader keeps 16 bytes: the first piece ends inside the "é".
        {"a character cut between pieces shown whole, other bytes escaped",
         "error: aaaaaaaa\xc3\xa9"
         "bbbb\x1b[1Abbbb\xff\n",
         "error: aaaaaaaa\xc3\xa9"
         "bbbb\\x1b[1Abbbb\\xff\n"},
        {"a long plain line passed over", longPlain + "\r\nError: after it\n", "Error: after it\n"},
        // The bound: a message must begin within the kept bytes.
        {"a message beyond the kept bytes", std::string(20, ' ') + "Error: far\n", ""},
    };
    TTempDir dir;
    for (const auto& c : cases) {
        const fs::path file = dir.file("tool.log", c.log);
        // With 16 bytes kept, "error: aaaaaaaa" fills 15 and the first byte of the two-byte
        // character is the 16th; its second byte opens the next piece. In the last row the 20
        // blanks fill all 16 bytes, so the keyword behind them is never seen.
        NPlatform::CLineReader log(16);
        ASSERT_TRUE(log.open(file)) << c.name;
        std::string written;
        // The text may arrive in any number of calls, so the pieces are joined before comparing.
        // The result tells that the log could be read, not that something was found: the empty log
        // also gives true.
        EXPECT_TRUE(copyToolMessageLines(log, [&](std::string_view piece) { written += piece; }))
            << c.name;
        EXPECT_EQ(written, c.expected) << c.name;
    }
}

TEST(Files, ReadNameValueFile) {
    TTempDir dir;
    const fs::path file =
        dir.file("pairs", "// a comment\n\nname value\nlonely\n  \tother   two words \r\n");
    std::list<std::pair<std::string, std::string>> pairs;
    ASSERT_TRUE(readNameValueFile(file, pairs));
    // The comment, the empty line and the name without a value are passed over without failing the
    // read. In the last line the blanks around the name go, and so do the trailing blank and the
    // CR, while the blank inside "two words" stays.
    const std::list<std::pair<std::string, std::string>> expected{{"name", "value"},
                                                                  {"other", "two words"}};
    EXPECT_EQ(pairs, expected);
    EXPECT_FALSE(readNameValueFile(dir.path / "missing", pairs));
}

TEST(Files, WriteFileReplacing) {
    TTempDir dir;
    const fs::path file = dir.file("target", "old");
    ASSERT_TRUE(NPlatform::writeFileReplacing(file, std::string("new\n")));
    std::ifstream in(file.string());
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The old content is replaced and not added to.
    EXPECT_EQ(content, "new\n");

    // A writer that fails leaves the old file and no temporary behind.
    EXPECT_FALSE(NPlatform::writeFileReplacing(file, [](std::ostream& out) {
        out << "partial";
        // The writer's result decides: bytes have gone out, but false still drops them.
        return false;
    }));
    // A second stream is opened because the first has been read to its end.
    std::ifstream again(file.string());
    std::string kept((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "new\n");
    // The one entry is the target itself; a temporary in the same directory would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);

    // A writer that throws leaves no temporary behind either.
    EXPECT_THROW(NPlatform::writeFileReplacing(
                     file, [](std::ostream&) -> bool { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);

    // A directory that does not exist cannot take the file.
    EXPECT_FALSE(NPlatform::writeFileReplacing(dir.path / "no" / "file", std::string("x")));
}

// The replacement has a fixed order: open, write to the stream, commit. Whatever happens before
// the commit stays invisible in the target, and an object destroyed without one takes its
// temporary with it.
TEST(Files, ReplacingFileInTwoStages) {
    TTempDir dir;
    const fs::path file = dir.file("report", "old\n");
    // Opens the file anew at each call, so it reads what stands under the name at that moment.
    auto content = [&file]() {
        std::ifstream in(file.string());
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    {
        // Not committed: the target keeps its content, no temporary stays.
        NPlatform::CReplacingFile replacing(file);
        ASSERT_TRUE(replacing.open());
        replacing.stream() << "half";
    }
    EXPECT_EQ(content(), "old\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);

    NPlatform::CReplacingFile replacing(file);
    EXPECT_FALSE(replacing.commit());  // never opened
    ASSERT_TRUE(replacing.open());
    replacing.stream() << "new\n";
    EXPECT_EQ(content(), "old\n");  // nothing shows before the commit
    EXPECT_TRUE(replacing.commit());
    EXPECT_EQ(content(), "new\n");
    EXPECT_FALSE(replacing.commit());  // once only

    // A directory in the target's place is no file to replace: it cannot be
    // opened, and it stays.
    fs::create_directory(dir.path / "taken");
    NPlatform::CReplacingFile blocked(dir.path / "taken");
    EXPECT_FALSE(blocked.open());
    // A failed open leaves nothing to commit, just as if open had never been called.
    EXPECT_FALSE(blocked.commit());
    EXPECT_TRUE(fs::is_directory(dir.path / "taken"));
    // The two entries are the report and the directory "taken".
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
}

// Both functions judge the state they leave. ensureDirectory makes missing parents and accepts a
// directory that is there, but not a file of that name or an empty path. removeFile succeeds for a
// name that does not exist.
TEST(Files, EnsureAndRemove) {
    TTempDir dir;
    EXPECT_TRUE(ensureDirectory(dir.path / "a" / "b" / "c"));
    EXPECT_TRUE(fs::is_directory(dir.path / "a" / "b" / "c"));
    EXPECT_TRUE(ensureDirectory(dir.path / "a"));
    // This also creates "f", which the removal below needs.
    EXPECT_FALSE(ensureDirectory(dir.file("f", "x")));
    EXPECT_FALSE(ensureDirectory(fs::path()));
    EXPECT_TRUE(removeFile(dir.path / "f"));
    EXPECT_FALSE(fs::exists(dir.path / "f"));
    EXPECT_TRUE(removeFile(dir.path / "never"));
    EXPECT_FALSE(removeFile(dir.path / "a"));  // not empty
}

// Empty pieces are kept at the front and in the middle but not at the end, and an empty text has
// no pieces. The number of pieces is thus not the number of matches plus one: "a,b," has two
// commas and gives two pieces.
TEST(SplitByRegex, Pieces) {
    const boost::regex comma(",");
    EXPECT_EQ(NMisc::splitByRegex("a,b,", comma), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(NMisc::splitByRegex(",a", comma), (std::vector<std::string>{"", "a"}));
    EXPECT_EQ(NMisc::splitByRegex("a,,b", comma), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(NMisc::splitByRegex("", comma).empty());
    EXPECT_EQ(NMisc::splitByRegex("abc", comma), (std::vector<std::string>{"abc"}));
}

TEST(FilteredDirIterator, FilterAndSubdirectories) {
    TTempDir dir;
    // The pattern has to match the whole name and its case: "X.ATTR" and "x.attr.bak" both fall
    // out.
    dir.file("x.attr", "");
    dir.file("X.ATTR", "");
    dir.file("x.attr.bak", "");
    fs::create_directories(dir.path / "d1" / "d11");
    fs::create_directories(dir.path / "d2");
    fs::create_directories(dir.path / "y.attr");

    NPlatform::TListingError error;
    // Sets, since this test asks which names come and not in what order.
    std::set<std::string> files, all;
    for (NMisc::CFilteredDirIterator it(dir.path.string(), ".*\\.attr", false, true, error);
         !it.atEnd(); ++it)
        files.insert(fs::path(it.getPath()).filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"x.attr"}));
    // With true as the third argument directories pass the filter as well, which adds "y.attr".
    for (NMisc::CFilteredDirIterator it(dir.path.string(), ".*\\.attr", true, true, error);
         !it.atEnd(); ++it)
        all.insert(fs::path(it.getPath()).filename().string());
    EXPECT_EQ(all, (std::set<std::string>{"x.attr", "y.attr"}));

    NMisc::CFilteredDirIterator end(dir.path.string(), "nothing", true, true, error);
    EXPECT_TRUE(end.atEnd());
    // At the end the path is empty and can still be asked for.
    EXPECT_EQ(end.getPath(), "");

    std::list<std::string> subdirectories;
    EXPECT_TRUE(NMisc::getSubdirectories(subdirectories, dir.path.string(), error));
    EXPECT_FALSE(error);
    // d1, d1/d11, d2 and y.attr: the listing goes down into subdirectories and leaves the plain
    // files out.
    ASSERT_EQ(subdirectories.size(), 4u);
    // Pre-order: d1 is followed at once by d11.
    std::vector<std::string> names;
    for (const std::string& s : subdirectories)
        names.push_back(fs::path(s).lexically_relative(dir.path).generic_string());
    const auto d1 = std::find(names.begin(), names.end(), "d1");
    ASSERT_NE(d1, names.end());
    EXPECT_EQ(*(d1 + 1), "d1/d11");

    // A directory that cannot be read yields nothing and says why.
    NMisc::CFilteredDirIterator missing((dir.path / "missing").string(), ".*", true, true, error);
    // Looks the same as a directory without a match; only the error tells the two apart, so a
    // caller has to look at it after the loop.
    EXPECT_TRUE(missing.atEnd());
    EXPECT_EQ(error.path, (dir.path / "missing").string());
    EXPECT_EQ(error.code.value(), ENOENT);
}

// Whatever order the file system keeps, the names come sorted byte by byte,
// so that two runs on two disks visit (and write) the same order.
TEST(FilteredDirIterator, NamesInByteOrder) {
    TTempDir dir;
    const std::vector<std::string> created = {"b", "B",  "a_2", "a", "a.1", "\xc3\xa9t\xc3\xa9",
                                              "Z", "a 1"};
    for (const std::string& name : created)
        dir.file(name, "");
    std::vector<std::string> seen;
    NPlatform::TListingError error;
    for (NMisc::CFilteredDirIterator it(dir.path.string(), ".*", false, true, error); !it.atEnd();
         ++it)
        seen.push_back(fs::path(it.getPath()).filename().string());
    // Capitals come first (0x42 and 0x5a before 0x61), "a" comes before the longer names it
    // begins, then the second byte decides: blank 0x20, dot 0x2e, underscore 0x5f. The name that
    // starts with 0xc3 is last, so bytes compare as unsigned.
    EXPECT_EQ(seen, (std::vector<std::string>{"B", "Z", "a", "a 1", "a.1", "a_2", "b",
                                              "\xc3\xa9t\xc3\xa9"}));
}

TEST(Collections, ContainsAndKeys) {
    const std::map<std::string, std::string> map{{"b", "1"}, {"a", "2"}};
    EXPECT_TRUE(NMisc::contains(map, "a"));
    EXPECT_FALSE(NMisc::contains(map, "c"));
    EXPECT_EQ(NMisc::getKeys(map), (std::list<std::string>{"a", "b"}));
    EXPECT_EQ(sortedCopy(map), (std::list<std::string>{"a", "b"}));
    const std::list<std::pair<std::string, std::string>> pairs{{"a", "1"}};
    // In a list of pairs the whole pair has to match, while in a map the key alone is looked up.
    EXPECT_TRUE(NMisc::contains(pairs, {"a", "1"}));
    EXPECT_FALSE(NMisc::contains(pairs, {"a", "2"}));
    EXPECT_TRUE(NMisc::contains(std::set<std::string>{"x"}, "x"));
}

}  // namespace
