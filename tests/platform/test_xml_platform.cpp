/*
 * Exercises the XML platform layer through its public calls: documents are built in memory or
 * parsed from small files, queried by path or by name, changed, written and read back. The fixture
 * gives each of its tests a fresh directory and a logger whose lines land in a vector, so a test
 * can check the file bytes, the returned values and the logged text together. Elements and lists
 * are plain pointers obtained from a parser and never freed here; several tests pin down what such
 * a pointer answers after its element has been removed or its document replaced. Paths start at
 * the root element's name when given alone, and below the element when given together with one.
 */
#include "platform/xml_platform.h"

#include "support/capture.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <fstream>
#include <sstream>

namespace fs = boost::filesystem;
using NXmlPlatform::CXML_Parser;
using NXmlPlatform::CXMLHierPath;
using orb_test::TLogLine;

namespace {

// Each test gets its own instance, so directory, log and logger are never shared between tests.
// Helpers that return text return it by value and can be used directly inside an expectation.
class XmlPlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each percent sign becomes a random hexadecimal digit, so test processes running at the
        // same time do not work in, or delete, each other's directory.
        dir = fs::temp_directory_path() / fs::unique_path("orb-xml-%%%%-%%%%");
        fs::create_directories(dir);
        logger = orb_test::makeCapturingLogger("xml", log);
    }
    // GoogleTest calls this after a failed ASSERT too, so the files go even when a test stops
    // halfway.
    void TearDown() override { fs::remove_all(dir); }

    // Binary mode keeps line ends and non-UTF-8 bytes exactly as given, which the CRLF and
    // encoding tests rely on. The unnamed stream is destroyed at the end of its statement, so the
    // file is flushed and closed before its path is returned. An existing file of that name is
    // replaced.
    fs::path put(const std::string& name, const std::string& content) {
        const fs::path file = dir / name;
        std::ofstream(file.string(), std::ios::binary) << content;
        return file;
    }
    static std::string slurp(const fs::path& file) { return orb_test::readFile(file); }
    // The names of a list's elements, "-" for an element that is gone.
    static std::string names(CXML_Parser& parser, CXML_Parser::CDOMNodeList* list,
                             const std::string& attribute = "n") {
        std::string text;
        for (int i = 0; i < parser.getDomNodeListLength(list); ++i) {
            CXML_Parser::CDOMElement* element = parser.getDOMElement(list, i);
            // A live element without the attribute adds empty text, so it stays distinguishable
            // from a removed one: three items with the middle one removed give "1,-,3".
            text += (i ? "," : "") + (element ? parser.getAttribute(element, attribute) : "-");
        }
        return text;
    }

    fs::path dir;
    // Lines accumulate over a whole test, so a test with several failing steps clears the vector
    // between them before counting. It is declared before the logger and therefore destroyed after
    // it.
    std::vector<TLogLine> log;
    log4cxx::LoggerPtr logger;
};

const CXMLHierPath ZON("zon");

TEST(XmlHierPath, RendersNamesJoinedBySlash) {
    EXPECT_EQ("zon", ZON.get());
    EXPECT_EQ("zon/catalog_data/data_map", (ZON / "catalog_data" / "data_map").get());
    // Extending returns a new path; the original stays.
    const CXMLHierPath base = ZON / "a";
    const CXMLHierPath longer = base / "b";
    EXPECT_EQ("zon/a", base.get());
    EXPECT_EQ("zon/a/b", longer.get());
}

TEST_F(XmlPlatformTest, AddByPathCreatesMissingElementsAndAppendsTheLast) {
    CXML_Parser parser;
    parser.createEmptyDocument("zon");
    CXML_Parser::CDOMElement* first = parser.addElement(ZON / "a" / "b" / "item");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("item", first->getName());
    parser.addAttribute(first, "n", "1");
    // The intermediate elements exist now and are reused: the second item is a sibling.
    parser.addAttribute(parser.addElement(ZON / "a" / "b" / "item"), "n", "2");
    // Relative adding below an element works the same way.
    CXML_Parser::CDOMElement* a = parser.getDOMElement(ZON / "a");
    // The path given with an element leaves out that element's own name: from a, "b/item" reaches
    // the same b that zon/a/b names from the top.
    parser.addAttribute(parser.addElement(a, CXMLHierPath("b") / "item"), "n", "3");
    parser.addAttribute(parser.addElement(a, CXMLHierPath("c") / "item"), "n", "4");

    EXPECT_EQ("1,2,3", names(parser, parser.getDomNodeList(ZON / "a" / "b" / "item")));
    // Three items were added below b, yet b exists once: only the last name of a path is always
    // created anew.
    EXPECT_EQ(1, parser.getDomNodeListLength(parser.getDomNodeList(ZON / "a" / "b")));
    EXPECT_EQ("4", names(parser, parser.getDomNodeList(a, CXMLHierPath("c") / "item")));
    // The same element gives the same object.
    EXPECT_EQ(first, parser.getDOMElement(ZON / "a" / "b" / "item"));
}

// No createEmptyDocument or initialize call comes first; the first name of the path becomes the
// root. The expected text also fixes the written layout: two blanks of indentation per level and a
// blank before the closing slash.
TEST_F(XmlPlatformTest, AddByPathOnAnEmptyParserCreatesTheRoot) {
    CXML_Parser parser;
    ASSERT_NE(nullptr, parser.addElement(ZON / "symbol_data" / "data_map"));
    ASSERT_TRUE(parser.write(dir / "out.xml", logger));
    EXPECT_NE(std::string::npos,
              slurp(dir / "out.xml").find("<zon>\n  <symbol_data>\n    <data_map />"));
}

TEST_F(XmlPlatformTest, NodeListsFollowDocumentOrder) {
    // The t elements sit at different depths on purpose: a and d directly below g1, b below x, c
    // inside b, and e below the second g. A path query and a name query must therefore give
    // different answers.
    const fs::path file = put("order.xml",
                              "<zon>"
                              "<g n='g1'><t n='a'/><x><t n='b'><t n='c'/></t></x><t n='d'/></g>"
                              "<g n='g2'><t n='e'/></g>"
                              "</zon>");
    CXML_Parser parser;
    parser.initialize();
    ASSERT_TRUE(parser.parse(file, logger));
    // By path: every match at each level.
    EXPECT_EQ("a,d,e", names(parser, parser.getDomNodeList(ZON / "g" / "t")));
    EXPECT_EQ("g1,g2", names(parser, parser.getDomNodeList(ZON / "g")));
    // By name: every depth, parents before children.
    CXML_Parser::CDOMElement* g1 = parser.getDOMElement(ZON / "g");
    // The std::string argument selects the search by name, and a CXMLHierPath would select the one
    // by path. The search stays inside g1, the first match for zon/g, so e from the second g is
    // not found.
    EXPECT_EQ("a,b,c,d", names(parser, parser.getDomNodeList(g1, std::string("t"))));
    // Nothing found: an empty list; a null list has length 0 and no elements.
    CXML_Parser::CDOMNodeList* none = parser.getDomNodeList(ZON / "missing");
    EXPECT_EQ(0, parser.getDomNodeListLength(none));
    EXPECT_EQ(0, parser.getDomNodeListLength(nullptr));
    EXPECT_EQ(nullptr, parser.getDOMElement(nullptr, 0));
    CXML_Parser::CDOMNodeList* g = parser.getDomNodeList(ZON / "g");
    // The list holds g1 and g2 at 0 and 1, so 2 is the first index past its end. Indexes out of
    // range on either side give null.
    EXPECT_EQ(nullptr, parser.getDOMElement(g, 2));
    EXPECT_EQ(nullptr, parser.getDOMElement(g, -1));
    EXPECT_EQ(nullptr, parser.getDOMElement(ZON / "g" / "missing"));
    // The first name of a path has to match the root itself; it is not looked up below the root.
    EXPECT_EQ(nullptr, parser.getDOMElement(CXMLHierPath("other")));
    // A query that finds nothing is an ordinary answer and writes no log line.
    EXPECT_TRUE(log.empty());
}

TEST_F(XmlPlatformTest, AttributesKeepTheirPlaceAndValuesRoundTrip) {
    CXML_Parser parser;
    parser.createEmptyDocument("zon");
    CXML_Parser::CDOMElement* e = parser.addElement(ZON / "e");
    parser.addAttribute(e, "tvx", "old");
    parser.addAttribute(e, "pdb", "");
    // Setting an attribute that exists replaces its value where it stands, so tvx stays ahead of
    // pdb although it was set last.
    parser.addAttribute(e, "tvx", "<&\"'> \xC3\xA4\n\ttab");
    // An absent attribute, a null element and an attribute set to nothing all read as empty text,
    // so the value alone cannot tell them apart.
    EXPECT_EQ("", parser.getAttribute(e, "absent"));
    EXPECT_EQ("", parser.getAttribute(nullptr, "tvx"));
    parser.addAttribute(nullptr, "tvx", "ignored");

    const fs::path file = dir / "attrs.xml";
    ASSERT_TRUE(parser.write(file, logger));
    const std::string text = slurp(file);
    EXPECT_LT(text.find("tvx="), text.find("pdb=\"\""));

    CXML_Parser back;
    back.initialize();
    ASSERT_TRUE(back.parse(file, logger));
    CXML_Parser::CDOMElement* read = back.getDOMElement(ZON / "e");
    // XML readers may turn a raw tab or line feed inside an attribute into a blank, so this holds
    // only if writer and reader together preserve them.
    EXPECT_EQ("<&\"'> \xC3\xA4\n\ttab", back.getAttribute(read, "tvx"));
    EXPECT_EQ("", back.getAttribute(read, "pdb"));
    EXPECT_TRUE(log.empty());
}

// What a document can hold: every text accepted comes back unchanged from a
// written and read document; the refused ones would make the file no XML.
TEST_F(XmlPlatformTest, XmlTextIsWellFormedUtf8OfXmlCharacters) {
    // The NUL text carries an explicit length because a plain literal would end at the NUL.
    // Literals such as "a\x01" "b" are split since a hexadecimal escape would take the b as a
    // further digit. The refused sequences follow from the decoding: C0 AF yields 2F, a slash that
    // fits in one byte; ED A0 80 yields D800, a surrogate; F4 90 80 80 yields 110000, one past the
    // last code point.
    const struct {
        const char* name;
        std::string text;
        bool holds;
    } cases[] = {
        {"empty", "", true},
        {"plain", "pkgA/sub dir", true},
        {"markup characters", "<&\"'>", true},
        {"tab, line feed, carriage return", "a\tb\nc\rd", true},
        {"two-byte letter", "caf\xC3\xA9", true},
        {"three-byte letter", "\xE2\x82\xAC", true},
        {"four-byte letter", "\xF0\x9F\x98\x80", true},
        {"last character", "\xF4\x8F\xBF\xBD", true},
        {"NUL", std::string("a\0b", 3), false},
        {"control character",
         "a\x01"
         "b",
         false},
        {"escape",
         "a\x1B"
         "b",
         false},
        {"latin-1 byte", "caf\xE9", false},
        {"lone continuation byte", "a\x80", false},
        {"truncated sequence", "a\xC3", false},
        {"truncated at the end of three", "\xE2\x82", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three-byte", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"U+FFFE", "\xEF\xBF\xBE", false},
        {"U+FFFF", "\xEF\xBF\xBF", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.holds, NXmlPlatform::isXmlText(c.text));
        // Refused texts are checked against isXmlText only; they are not put into a document.
        if (!c.holds)
            continue;
        CXML_Parser parser;
        parser.createEmptyDocument("zon");
        parser.addAttribute(parser.addElement(ZON / "e"), "v", c.text);
        const fs::path file = dir / "text.xml";
        ASSERT_TRUE(parser.write(file, logger));
        CXML_Parser back;
        back.initialize();
        ASSERT_TRUE(back.parse(file, logger));
        // The carriage return case is the delicate one: XML line-end handling turns a raw carriage
        // return into a line feed, so it must not reach the file unescaped.
        EXPECT_EQ(c.text, back.getAttribute(back.getDOMElement(ZON / "e"), "v"));
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(XmlPlatformTest, RemovedElementsLeaveListsWithoutDanglingEntries) {
    CXML_Parser parser;
    parser.createEmptyDocument("zon");
    // Each item and its sub carry the same number, so one expected string shows which places of
    // both lists have gone.
    for (const char* n : {"1", "2", "3"}) {
        CXML_Parser::CDOMElement* item = parser.addElement(ZON / "list" / "item");
        parser.addAttribute(item, "n", n);
        parser.addAttribute(parser.addElement(item, CXMLHierPath("sub")), "n", n);
    }
    CXML_Parser::CDOMNodeList* items = parser.getDomNodeList(ZON / "list" / "item");
    CXML_Parser::CDOMNodeList* subs = parser.getDomNodeList(ZON / "list" / "item" / "sub");
    CXML_Parser::CDOMElement* second = parser.getDOMElement(items, 1);
    ASSERT_TRUE(parser.remove(second));
    // The list read before keeps its length; the removed element and what it
    // held read as absent.
    EXPECT_EQ("1,-,3", names(parser, items));
    EXPECT_EQ("1,-,3", names(parser, subs));
    // The pointer stays usable after the removal: the object answers with empty text, and a second
    // removal or an addition below it is refused through the return value.
    EXPECT_EQ("", second->getName());
    EXPECT_EQ("", parser.getAttribute(second, "n"));
    EXPECT_FALSE(parser.remove(second));
    EXPECT_EQ(nullptr, parser.addElement(second, CXMLHierPath("x")));
    // A fresh list shows the document as it is; new elements reuse nothing stale.
    parser.addAttribute(parser.addElement(ZON / "list" / "item"), "n", "4");
    EXPECT_EQ("1,3,4", names(parser, parser.getDomNodeList(ZON / "list" / "item")));
    // The old list neither gains item 4 nor closes its gap, so indexes taken from it earlier still
    // mean the same places.
    EXPECT_EQ("1,-,3", names(parser, items));

    // Remove by path takes the first match with its children.
    EXPECT_TRUE(parser.remove(ZON / "list" / "item"));
    EXPECT_EQ("3,4", names(parser, parser.getDomNodeList(ZON / "list" / "item")));
    EXPECT_TRUE(parser.remove(ZON / "list"));
    EXPECT_FALSE(parser.remove(ZON / "list"));
    EXPECT_EQ(nullptr, parser.getDOMElement(ZON / "list"));
    // Removing the last child leaves the root in place.
    EXPECT_NE(nullptr, parser.getDOMElement(ZON));
}

TEST_F(XmlPlatformTest, RepeatedQueriesShareAListUntilTheTreeChanges) {
    CXML_Parser parser;
    parser.createEmptyDocument("zon");
    parser.addAttribute(parser.addElement(ZON / "item"), "n", "1");
    CXML_Parser::CDOMElement* root = parser.getDOMElement(ZON);
    CXML_Parser::CDOMNodeList* before = parser.getDomNodeList(ZON / "item");
    // Pointers are compared, not contents: while the tree is unchanged the same query returns the
    // very same list object, for path and name queries alike.
    EXPECT_EQ(before, parser.getDomNodeList(ZON / "item"));
    EXPECT_EQ(parser.getDomNodeList(root, std::string("item")),
              parser.getDomNodeList(root, std::string("item")));
    // Setting an attribute leaves the tree's shape alone.
    parser.addAttribute(parser.getDOMElement(before, 0), "n", "one");
    EXPECT_EQ(before, parser.getDomNodeList(ZON / "item"));

    parser.addAttribute(parser.addElement(ZON / "item"), "n", "2");
    CXML_Parser::CDOMNodeList* after = parser.getDomNodeList(ZON / "item");
    // Adding an element makes the next query build a new list. The old one stays valid with its
    // single place, and it shows "one" because attributes are read from the live element, not from
    // a copy.
    EXPECT_NE(before, after);
    EXPECT_EQ("one", names(parser, before));
    EXPECT_EQ("one,2", names(parser, after));
    EXPECT_EQ("one,2", names(parser, parser.getDomNodeList(root, std::string("item"))));

    ASSERT_TRUE(parser.remove(parser.getDOMElement(after, 0)));
    EXPECT_EQ("2", names(parser, parser.getDomNodeList(ZON / "item")));
    // The removal empties place 0 of the list taken before it, while the fresh query above has
    // only the remaining element.
    EXPECT_EQ("-,2", names(parser, after));
}

// Creating a document on a parser already in use drops the old tree, even though the new root has
// the same name. Pointers from the old tree can still be asked, but answer as removed ones do.
TEST_F(XmlPlatformTest, ANewDocumentRetiresTheElementsOfTheOldOne) {
    CXML_Parser parser;
    parser.createEmptyDocument("zon");
    CXML_Parser::CDOMElement* old = parser.addElement(ZON / "a");
    CXML_Parser::CDOMNodeList* list = parser.getDomNodeList(ZON / "a");
    parser.createEmptyDocument("zon");
    EXPECT_EQ("", old->getName());
    EXPECT_EQ(nullptr, parser.getDOMElement(list, 0));
    EXPECT_EQ(nullptr, parser.getDOMElement(ZON / "a"));
}

// The name also serves as the file name, so it must be valid as one. The description need only
// occur somewhere in the logged message.
struct TMalformedCase {
    const char* name;
    const char* content;
    const char* description;  // pugixml's words for the fault
};

TEST_F(XmlPlatformTest, MalformedFilesFailWithFileDescriptionAndOffset) {
    const TMalformedCase cases[] = {
        {"empty", "", "No document element found"},
        {"blank", "  \n", "No document element found"},
        {"unclosed", "<zon><a>", "Start-end tags mismatch"},
        {"mismatched", "<zon><a></b></zon>", "Start-end tags mismatch"},
        {"bad_attribute", "<zon a=1/>", "Error parsing element attribute"},
        {"text_only", "not xml", "No document element found"},
        {"bad_start", "<zon><</zon>", "Could not determine tag type"},
    };
    for (const TMalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The count of exactly one line below holds per case, so lines of the previous case have
        // to go first.
        log.clear();
        const fs::path file = put(std::string(c.name) + ".xml", c.content);
        CXML_Parser parser;
        parser.initialize();
        EXPECT_FALSE(parser.parse(file, logger));
        ASSERT_EQ(1u, log.size());
        EXPECT_EQ("ERROR", log[0].level);
        const std::string& message = log[0].message;
        // Position 0 means that the message starts with this text, including the full path of the
        // file.
        EXPECT_EQ(0u, message.find("Cannot parse XML file '" + file.string() + "': ")) << message;
        EXPECT_NE(std::string::npos, message.find(c.description)) << message;
        EXPECT_NE(std::string::npos, message.find(" at offset ")) << message;
        // Nothing of a failed file remains.
        EXPECT_EQ(nullptr, parser.getDOMElement(ZON));
    }
}

TEST_F(XmlPlatformTest, ParseErrorNamesTheOffsetOfTheFault) {
    // Offsets count from 0: the first line with its line feed takes 0 to 5, "<a>" takes 6 to 8,
    // "</" takes 9 and 10, so the wrong name b stands at 11.
    const fs::path file = put("offset.xml", "<zon>\n<a></b>\n</zon>");
    CXML_Parser parser;
    EXPECT_FALSE(parser.parse(file, logger));
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(
        "Cannot parse XML file '" + file.string() + "': Start-end tags mismatch at offset 11.",
        log[0].message);
}

TEST_F(XmlPlatformTest, ParsesWindowsLineEndsAndTheTestData) {
    const fs::path file =
        put("crlf.xml", "<?xml version=\"1.0\"?>\r\n<zon>\r\n  <a n=\"1\"/>\r\n</zon>\r\n");
    CXML_Parser parser;
    ASSERT_TRUE(parser.parse(file, logger));
    EXPECT_EQ("1", names(parser, parser.getDomNodeList(ZON / "a")));
    // The same parser is used again after a successful parse. The single log line counted below
    // belongs to this call, so the CRLF file was read without a message.
    EXPECT_FALSE(
        parser.parse(fs::path(ORB_TEST_DATA_DIR) / "xml" / "malformed_unclosed.xml", logger));
    EXPECT_EQ(1u, log.size());
}

TEST_F(XmlPlatformTest, RewriteKeepsCommentsInstructionsAndDoctype) {
    // The byte E4 is an a with two dots in ISO-8859-1, the encoding the first line declares. The
    // parser hands it out as UTF-8, C3 A4, which is what the queries below expect.
    const fs::path file = put("annotated.xml",
                              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                              "<!DOCTYPE zon>\n"
                              "<?editor keep-me?>\n"
                              "<!-- chosen by hand -->\n"
                              "<zon>\n"
                              "  <list>\n"
                              "    <!-- first item -->\n"
                              "    <item n=\"\xE4\"/>\n"
                              "    <item n=\"2\"/>\n"
                              "  </list>\n"
                              "</zon>\n");
    CXML_Parser parser;
    parser.initialize();
    ASSERT_TRUE(parser.parse(file, logger));
    // What is not an element never shows in a query.
    CXML_Parser::CDOMNodeList* items = parser.getDomNodeList(ZON / "list" / "item");
    EXPECT_EQ("\xC3\xA4,2", names(parser, items));
    EXPECT_EQ("\xC3\xA4,2",
              names(parser, parser.getDomNodeList(parser.getDOMElement(ZON), std::string("item"))));
    ASSERT_TRUE(parser.remove(parser.getDOMElement(items, 1)));
    parser.addAttribute(parser.addElement(ZON / "list" / "item"), "n", "3");
    // Written over the very file it was read from, after one removal and one addition, so the kept
    // parts are checked in a document that has really changed.
    ASSERT_TRUE(parser.write(file, logger));

    const std::string text = slurp(file);
    // The text was converted to UTF-8, so the old encoding name must go.
    EXPECT_EQ(0u, text.find("<?xml version=\"1.0\"?>\n<!DOCTYPE zon>\n<?editor keep-me?>\n"
                            "<!-- chosen by hand -->\n<zon>\n"))
        << text;
    EXPECT_NE(std::string::npos, text.find("<!-- first item -->\n    <item n=\"\xC3\xA4\" />"))
        << text;
    // The written declaration names no encoding, so the reader has to take the bytes as UTF-8;
    // reading C3 A4 back as the same letter confirms that.
    CXML_Parser back;
    ASSERT_TRUE(back.parse(file, logger));
    EXPECT_EQ("\xC3\xA4,3", names(back, back.getDomNodeList(ZON / "list" / "item")));
    EXPECT_TRUE(log.empty());
}

TEST_F(XmlPlatformTest, FailedWriteKeepsTheOldFileAndReports) {
    CXML_Parser parser;
    parser.createEmptyDocument("zon");
    // The target's directory does not exist.
    const fs::path missing = dir / "no_such_dir" / "out.xml";
    EXPECT_FALSE(parser.write(missing, logger));
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("ERROR", log[0].level);
    EXPECT_EQ("Cannot write XML file '" + missing.string() +
                  "'. System error: 2 (No such file or directory).",
              log[0].message);

    // The target is a directory: the rename fails and nothing of the
    // temporary file stays behind.
    log.clear();
    // The directory is not empty, so the check on inner below also shows that the failed write
    // left its content alone.
    const fs::path blocked = dir / "blocked";
    fs::create_directories(blocked / "inner");
    EXPECT_FALSE(parser.write(blocked, logger));
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(
        "Cannot write XML file '" + blocked.string() + "'. System error: 21 (Is a directory).",
        log[0].message);
    EXPECT_TRUE(fs::is_directory(blocked / "inner"));
    int entries = 0;
    // Counts direct entries only. The first failed write made nothing here, so blocked is the
    // single entry expected; a temporary file left behind would make it 2.
    for (fs::directory_iterator it(dir); it != fs::directory_iterator(); ++it)
        ++entries;
    EXPECT_EQ(1, entries);

    // A successful write replaces the old content whole.
    log.clear();
    // The old text is longer than the new document, so overwriting without cutting the file would
    // leave a visible tail.
    const fs::path file = put("doc.xml", "old content that is longer than the new document");
    ASSERT_TRUE(parser.write(file, logger));
    EXPECT_EQ(std::string::npos, slurp(file).find("old content"));
    EXPECT_TRUE(log.empty());
}

TEST_F(XmlPlatformTest, ElementRangeVisitsEveryPlaceOfTheListAsReadOnce) {
    CXML_Parser parser;
    parser.createEmptyDocument("zon");
    // The two equal values stand side by side on purpose: if removing the first moved the rest up,
    // the loop would step over the second.
    for (const char* n : {"1", "2", "2", "3"})
        parser.addAttribute(parser.addElement(ZON / "list" / "item"), "n", n);
    CXML_Parser::CDOMNodeList* items = parser.getDomNodeList(ZON / "list" / "item");
    // The list was taken before this removal, so it keeps four places and the loop meets a null at
    // the first one.
    parser.remove(parser.getDOMElement(items, 0));
    // Removing inside the loop skips nothing; a place already gone reads null.
    std::string visited;
    for (CXML_Parser::CDOMElement* element : NXmlPlatform::CDOMElements(parser, items)) {
        visited += element ? parser.getAttribute(element, "n") : std::string("-");
        // The attribute is added to visited before the removal, since a removed element reads as
        // empty text. The passes give "-", "2", "2" and "3", hence "-223", and only 3 remains in
        // the document.
        if (element && parser.getAttribute(element, "n") == "2")
            parser.remove(element);
    }
    EXPECT_EQ("-223", visited);
    EXPECT_EQ("3", names(parser, parser.getDomNodeList(ZON / "list" / "item")));

    // A null list gives an empty range, so a loop over it needs no check beforehand.
    const NXmlPlatform::CDOMElements none(parser, nullptr);
    EXPECT_TRUE(none.begin() == none.end());
}

}  // namespace

// The reader lets elements side by side at the top through; such a document
// has no root to add to.
TEST_F(XmlPlatformTest, RootElementIsTheOneTopLevelElement) {
    // Comments, instructions and the document type do not count as elements, so zon among them is
    // still the one root. With two elements there is no root, whichever comes first and whatever
    // their names are.
    const struct {
        const char* name;
        const char* content;
        const char* root;  // nullptr: none
    } cases[] = {
        {"one", "<zon><a/></zon>", "zon"},
        {"comment, instruction and type around it",
         "<!DOCTYPE zon><!-- c --><?p x?><zon/><!-- d -->", "zon"},
        {"another name", "<other/>", "other"},
        {"two side by side", "<zon/><zon/>", nullptr},
        {"zon after another", "<other/><zon/>", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CXML_Parser parser;
        // Parsing succeeds for the side-by-side cases as well, so a true result does not promise a
        // root; callers have to check getRootElement for null.
        ASSERT_TRUE(parser.parse(put("root.xml", c.content), logger));
        CXML_Parser::CDOMElement* root = parser.getRootElement();
        if (c.root)
            EXPECT_EQ(root ? root->getName() : "(none)", c.root);
        else
            EXPECT_EQ(root, nullptr);
    }
    // A parser that has never held a document gives null too.
    CXML_Parser empty;
    EXPECT_EQ(empty.getRootElement(), nullptr);
}
