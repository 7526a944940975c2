/*
 * Exercises a line-based text format in which leading dots give a keyword's depth, from parsing
 * through changes to the node tree to writing it back. Trees are compared as text: dump() shows
 * levels, keywords and values, writeTree() the bytes that would go to a file, and a capturing
 * logger supplies the messages. A JXFManager holds the root and deletes the nodes attached below
 * it. Clones, detached nodes and nodes made with JXFNode::create have no parent, so a test either
 * appends them to a tree or releases them with deleteNode. Further tests use very wide and very
 * deep trees, with stream buffers that produce or count text without storing it.
 */
#include "library/jxf.h"

#include "support/capture.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <streambuf>

namespace fs = boost::filesystem;
using zon_common::JXFHandler::CLineReader;
using zon_common::JXFHandler::deleteNode;
using zon_common::JXFHandler::JXFManager;
using zon_common::JXFHandler::JXFNode;

namespace {

const std::string DATA_DIR = std::string(ORB_TEST_DATA_DIR) + "/jxf";

// Quotes inside the text are not escaped, so a value "R1" that carries its own quotes shows up as
// ""R1"" in the expected trees.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// KW["v1","v2"]{child child} for every child of `node`, blank-separated; also
// checks that every level is its parent's plus one.
std::string dump(const JXFNode& node) {
    // The node itself is not printed, just what hangs below it. The function calls itself once per
    // level, so it suits the shallow trees here, while the deep test walks its chain with a loop.
    std::string out;
    for (const JXFNode* child = node.getFirstChild(); child; child = child->getNextSibling()) {
        EXPECT_EQ(child->getLevel(), node.getLevel() + 1) << child->getName();
        EXPECT_EQ(child->getParent(), &node);
        if (!out.empty())
            out += " ";
        out += child->getName() + "[";
        // The brackets tell two cases apart: KW[] has no value at all, KW[""] has one empty value.
        // Parsing a lone keyword gives the second, addChild with an empty value gives the first.
        for (std::size_t i = 0; i < child->getValueCount(); ++i)
            out += (i ? "," : "") + quoted(child->getValue(i));
        out += "]";
        if (child->getFirstChild())
            out += "{" + dump(*child) + "}";
    }
    return out;
}

// Puts the level before the text, as in "ERROR Input stream is not valid.". Tests that do not care
// about the level use logger.messages() instead.
std::vector<std::string> linesOf(const orb_test::CCapturingLogger& logger) {
    std::vector<std::string> lines;
    for (const orb_test::TLogLine& line : logger.lines)
        lines.push_back(line.level + " " + line.message);
    return lines;
}

// Drops the success flag of the member function, so a refused node would show up just as missing
// text. Tests about refusal call the member directly. Called on the root, it gives the lines of
// the children, as the root has no line of its own.
std::string writeTree(const JXFNode& node) {
    std::ostringstream out;
    node.writeTree(out);
    return out.str();
}

using orb_test::readFile;

// One input with all that a parse leaves behind. The tree is compared even when ok is false,
// because a failed parse keeps the nodes read before the bad line.
struct TParseCase {
    const char* name;
    std::string input;
    bool ok;
    std::string tree;
    std::vector<std::string> messages;
};

// GoogleTest finds this overload through the parameter's type, so it has to stay in the same
// namespace. Without it a failure would print the raw bytes of the struct.
void PrintTo(const TParseCase& c, std::ostream* out) { *out << c.name; }

class JxfParseTest : public ::testing::TestWithParam<TParseCase> {};

TEST_P(JxfParseTest, GivesTreeAndMessages) {
    const TParseCase& c = GetParam();
    orb_test::CCapturingLogger logger;
    JXFManager manager(&logger);
    std::istringstream in(c.input);
    // The three checks do not stop the test, so a wrong result still shows the tree and the
    // messages that go with it.
    EXPECT_EQ(manager.getRoot()->parseStream(in), c.ok);
    EXPECT_EQ(dump(*manager.getRoot()), c.tree);
    EXPECT_EQ(linesOf(logger), c.messages);
}

const TParseCase PARSE_CASES[] = {
    {"empty_input", "", true, "", {}},
    {"comments_and_empty_lines_only", "! a note\n\n   ! indented note\n\n", true, "", {}},
    {"example_of_the_format",
     ".QO_SYMBOL_PATH lib/sym\n..CATALOG resistors\n! comment\n...TVX_PART \"R1\"\n",
     true,
     "QO_SYMBOL_PATH[\"lib/sym\"]{CATALOG[\"resistors\"]{TVX_PART[\"\"R1\"\"]}}",
     {}},
    {"keyword_alone_has_one_empty_value", ".KW\n", true, "KW[\"\"]", {}},
    {"inner_blanks_of_value_kept",
     ".A\n  ..  KW   value  x  \n",
     true,
     "A[\"\"]{KW[\"value  x\"]}",
     {}},
    {"tabs_around_keyword_and_value", "\t.A\tx y\t\n", true, "A[\"x y\"]", {}},
    {"dots_after_keyword_start_belong_to_it", ".A.B c\n", true, "A.B[\"c\"]", {}},
    {"dots_inside_value", ".A x.y ..z\n", true, "A[\"x.y ..z\"]", {}},
    {"word_then_exclamation_is_continuation",
     ".A x\nword ! note\n",
     true,
     "A[\"x\",\"word ! note\"]",
     {}},
    {"continuation_goes_to_latest_keyword_line",
     ".A x\n..B y\nz\n.E w\n",
     true,
     "A[\"x\"]{B[\"y\",\"z\"]} E[\"w\"]",
     {}},
    {"blank_line_is_a_further_value", ".A x\n   \n", true, "A[\"x\",\"   \"]", {}},
    {"climbs_back_to_the_root", ".A\n..B\n.E\n", true, "A[\"\"]{B[\"\"]} E[\"\"]", {}},
    {"climbs_several_levels_at_once",
     ".A\n..B\n...C\n....D\n.E\n..F\n",
     true,
     "A[\"\"]{B[\"\"]{C[\"\"]{D[\"\"]}}} E[\"\"]{F[\"\"]}",
     {}},
    {"last_line_without_line_end", ".A x\n..B y", true, "A[\"x\"]{B[\"y\"]}", {}},
    {"crlf_line_ends",
     ".A x\r\n..B y\r\n\r\nz\r\n! note\r\n.E\r\n",
     true,
     "A[\"x\"]{B[\"y\",\"z\"]} E[\"\"]",
     {}},
    {"grandchild_as_first_line",
     "..KW v\n",
     false,
     "",
     {"ERROR Found a grandchild without a parent at line: 1", "DEBUG Line content: ..KW v"}},
    {"too_many_dots_keeps_what_was_read",
     ".A\n...C\n.E\n",
     false,
     "A[\"\"]",
     {"ERROR Inconsistency found (too many dots) at line: 2"}},
    {"argument_without_keyword",
     "word\n.A\n",
     false,
     "",
     {"ERROR Inconsistency found (argument without keyword) at line: 1"}},
    {"line_count_includes_comments_and_empty_lines",
     "! c\n\n.A\n\n....X\n",
     false,
     "A[\"\"]",
     {"ERROR Inconsistency found (too many dots) at line: 5"}},
    {"error_deep_inside_reports_its_own_line",
     ".A\n..B\n...C\n.....X\n",
     false,
     "A[\"\"]{B[\"\"]{C[\"\"]}}",
     {"ERROR Inconsistency found (too many dots) at line: 4"}},
};

INSTANTIATE_TEST_SUITE_P(Grammar, JxfParseTest, ::testing::ValuesIn(PARSE_CASES),
                         [](const ::testing::TestParamInfo<TParseCase>& test) {
                             // The case name becomes part of the test name, so names in the table
                             // have to be unique and made of letters, digits and underscores.
                             return std::string(test.param.name);
                         });

TEST(JxfParse, FailedStreamIsReported) {
    orb_test::CCapturingLogger logger;
    JXFManager manager(&logger);
    std::istringstream in(".A x\n");
    // The text is valid and still unread. The state set here is what must make the parse fail,
    // with its own message and not as an empty input.
    in.setstate(std::ios::failbit);
    EXPECT_FALSE(manager.getRoot()->parseStream(in));
    EXPECT_EQ(linesOf(logger), std::vector<std::string>{"ERROR Input stream is not valid."});
}

// A stream is taken a window at a time; lines across a window's edge, one
// longer than a window, CRLF ends and a last line without a line end read as
// the same text in one piece does, and a fault past the first window gives
// the same message and line number and leaves the stream read to its end.
TEST(JxfParse, StreamInWindowsReadsAsTheWholeText) {
    std::string text;
    // Every round adds a level-1 line with a CRLF end and a child with a plain LF, so both kinds
    // of line end occur at many different offsets.
    for (int i = 0; i < 60000; ++i)
        text += ".E" + std::to_string(i) + " v\r\n..P /a/b/" + std::to_string(i) + "\n";
    // The right-hand side is built completely before it is appended, so the text inside it is the
    // old one. The long line has 3 MiB of x and sits at level 2 under the last .E of the first
    // half.
    text += "..LONG " + std::string(3 << 20, 'x') + "\n" + text + ".END z";
    // The second input adds a level-4 line after the level-1 line .END, which is too deep. The
    // parse stops there and .AFTER is not taken into the tree.
    for (const std::string& input : {text, text + "\n....BAD\n.AFTER\n"}) {
        orb_test::CCapturingLogger wholeLog;
        JXFManager whole(&wholeLog);
        const bool wholeOk = whole.getRoot()->parseText(input.data(), input.size());

        orb_test::CCapturingLogger streamLog;
        JXFManager streamed(&streamLog);
        std::istringstream in(input);
        EXPECT_EQ(streamed.getRoot()->parseStream(in), wholeOk);
        // The stream has to be at its end even when the parse failed early, so a caller finds the
        // same stream state in both cases.
        EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
        EXPECT_EQ(linesOf(streamLog), linesOf(wholeLog));
        EXPECT_EQ(writeTree(*streamed.getRoot()), writeTree(*whole.getRoot()));
        // Twice 60000 .E nodes and the one .END give 120001. The .P and .LONG nodes are children
        // of .E nodes and do not count here, and the faulty input adds none.
        EXPECT_EQ(streamed.getRoot()->getChildCount(), 120001u);
    }
}

TEST(JxfParse, WithoutLoggerTheResultIsTheSame) {
    // A null logger is allowed: the error goes unreported, but the return value and the partial
    // tree are the same as with one.
    JXFManager manager(nullptr);
    std::istringstream in(".A\n...C\n");
    EXPECT_FALSE(manager.getRoot()->parseStream(in));
    EXPECT_EQ(dump(*manager.getRoot()), "A[\"\"]");
}

TEST(JxfParse, ParseIntoANodeStopsAtItsOwnLevel) {
    // A parse into a level-1 node reads its children and leaves the next
    // level-1 line queued for the caller.
    JXFNode* node = JXFNode::create(nullptr, 1, "A");
    std::istringstream in("..B x\n...C y\n.E z\n");
    CLineReader reader(in);
    EXPECT_TRUE(node->parse(reader));
    EXPECT_EQ(dump(*node), "B[\"x\"]{C[\"y\"]}");
    // The parse had to read this line to see that it belongs to a higher level. It goes back into
    // the reader, as otherwise the caller would lose the node.
    EXPECT_EQ(reader.popLine(), ".E z");
    deleteNode(node);
}

TEST(JxfLineReader, CountsLinesAndTakesBackPushedLines) {
    std::istringstream in("one\r\ntwo\nthree");
    CLineReader reader(in);
    ASSERT_TRUE(reader.readLine());
    EXPECT_EQ(reader.popLine(), "one");  // the CR of a CRLF line end goes
    // A returned line is handed out again before anything new is read and is not counted a second
    // time. The count stays 1 after "again" and reaches 3 with the last line, so error messages
    // keep the right line number.
    reader.ungetLine("again");
    ASSERT_TRUE(reader.readLine());
    EXPECT_EQ(reader.getLineCount(), 1);
    EXPECT_EQ(reader.popLine(), "again");
    ASSERT_TRUE(reader.readLine());
    EXPECT_EQ(reader.popLine(), "two");
    ASSERT_TRUE(reader.readLine());
    EXPECT_EQ(reader.popLine(), "three");
    EXPECT_EQ(reader.getLineCount(), 3);
    EXPECT_FALSE(reader.readLine());
    // At the end readLine gives false and there is nothing left to take, so popLine returns an
    // empty string. That alone does not mark the end, as an empty line looks the same; the result
    // of readLine does.
    EXPECT_EQ(reader.popLine(), "");
}

TEST(JxfReadFile, MissingFileIsReportedWithItsPath) {
    orb_test::CCapturingLogger logger;
    JXFManager manager(&logger);
    const std::string missing = DATA_DIR + "/no_such_file.jxf";
    EXPECT_FALSE(manager.getRoot()->readFile(missing));
    EXPECT_EQ(linesOf(logger),
              std::vector<std::string>{"ERROR Cannot open file for reading: " + missing});
}

TEST(JxfReadFile, DirectoryIsNoFileToRead) {
    orb_test::CCapturingLogger logger;
    JXFManager manager(&logger);
    // On some systems a directory can be opened as a stream and fails just at the first read. The
    // test asks for the same message as for a missing file, so a directory cannot pass as empty
    // input.
    EXPECT_FALSE(manager.getRoot()->readFile(DATA_DIR));
    EXPECT_EQ(logger.messages(),
              std::vector<std::string>{"Cannot open file for reading: " + DATA_DIR});
}

// ---- writing ---------------------------------------------------------------------

TEST(JxfWrite, NodeLinesAsTheTextGivesThem) {
    // Covers both written forms. A node with up to one value takes a single line without padding.
    // KW has two values, so each is padded with 2 + 2 + 1 = 5 blanks, for its level, keyword
    // length and one more, and an empty line closes the list.
    JXFManager manager(nullptr);
    JXFNode* a = manager.getRoot()->addChild("A", "");
    JXFNode* kw = a->addChild("KW", "a");
    kw->addValue("b");
    a->addChild("ONE", "v");
    JXFNode* none = manager.getRoot()->addChild("NONE", "");
    EXPECT_EQ(none->getValueCount(), 0u);  // an empty value adds no value

    std::ostringstream single;
    // The static write puts out the line of one node and leaves its children alone, unlike
    // writeTree.
    JXFNode::write(single, *a);
    EXPECT_EQ(single.str(), ".A \n");  // the blank after the keyword stays
    EXPECT_EQ(writeTree(*manager.getRoot()),
              ".A \n"
              "..KW a     \n"  // level + keyword + 1 blanks after every value
              "b     \n"
              "\n"
              "..ONE v\n"
              ".NONE \n");
}

TEST(JxfWrite, MultiValueNodeReadsBackUnderTheSameParent) {
    JXFManager first(nullptr);
    std::istringstream in(".A\n..KW a\nb\n..NEXT c\n");
    ASSERT_TRUE(first.getRoot()->parseStream(in));
    // The padding and the closing empty line must be harmless on the way back: trailing blanks are
    // trimmed from "b" and the empty line is skipped, so NEXT is still a child of A.
    const std::string written = writeTree(*first.getRoot());
    EXPECT_EQ(written, ".A \n..KW a     \nb     \n\n..NEXT c\n");

    JXFManager second(nullptr);
    std::istringstream again(written);
    ASSERT_TRUE(second.getRoot()->parseStream(again));
    EXPECT_EQ(dump(*second.getRoot()), "A[\"\"]{KW[\"a\",\"b\"] NEXT[\"c\"]}");
}

TEST(JxfWrite, EmptyFurtherValueComesBackAsItsBlanks) {
    JXFManager manager(nullptr);
    JXFNode* kw = manager.getRoot()->addChild("KW", "a");
    // The empty value is written as padding alone, here 1 + 2 + 1 = 4 blanks. On reading, a line
    // of blanks counts as a value and is not trimmed, so four blanks come back in its place.
    kw->addValue("");
    kw->addValue("b");
    std::istringstream in(writeTree(*manager.getRoot()));
    JXFManager read(nullptr);
    ASSERT_TRUE(read.getRoot()->parseStream(in));
    EXPECT_EQ(dump(*read.getRoot()), "KW[\"a\",\"    \",\"b\"]");
}

// Equal bytes can be expected because the two files are already in the form the writer produces. A
// file with comments, indentation or other padding would differ after the first write.
TEST(JxfWrite, RoundTripOfFilesGivesTheSameBytes) {
    for (const std::string name : {"round_trip.jxf", "multi_value.jxf"}) {
        const std::string file = DATA_DIR + "/" + name;
        JXFManager manager(nullptr);
        ASSERT_TRUE(manager.getRoot()->readFile(file)) << name;
        EXPECT_EQ(writeTree(*manager.getRoot()), readFile(file)) << name;
    }
}

// A keyword that itself begins with a dot needs the blank after the level dots. ".. .B" is keyword
// ".B" at level 2, while without the blank "...B" would be keyword "B" at level 3. The writer has
// to keep that blank or the tree changes when it is read back.
TEST(JxfWrite, WhatIsReadIsWrittenBackAsTheSameBytes) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"keyword beginning with a dot", ".A x\n.. .B v\n... ..C\n"},
        {"keyword of dots only", ".A\n.. ... w\n"},
        {"continuation made of blanks", ".KW a\n   \nb\n"},
        {"continuation of one tab", ".P x\n..Q y\n\t\n"},
    };
    for (const auto& c : cases) {
        JXFManager first(nullptr);
        std::istringstream in(c.text);
        ASSERT_TRUE(first.getRoot()->parseStream(in)) << c.name;
        // The first writing can differ from the input, since nodes with several values get their
        // padding there. The second tree and the second writing are therefore held against the
        // first ones and not against the case's text.
        const std::string once = writeTree(*first.getRoot());
        JXFManager second(nullptr);
        std::istringstream back(once);
        ASSERT_TRUE(second.getRoot()->parseStream(back)) << c.name << "\n" << once;
        EXPECT_EQ(dump(*second.getRoot()), dump(*first.getRoot())) << c.name;
        EXPECT_EQ(writeTree(*second.getRoot()), once) << c.name;
    }
}

TEST(JxfWrite, LooseInputSettlesAfterOneRewrite) {
    // CRLF, comments, indentation and trailing blanks go at the first rewrite;
    // from then on reading and writing give the same bytes.
    JXFManager first(nullptr);
    ASSERT_TRUE(first.getRoot()->readFile(DATA_DIR + "/loose_crlf.jxf"));
    const std::string once = writeTree(*first.getRoot());
    // Ties two data files together: loose_crlf.jxf has to describe the same tree as
    // round_trip.jxf, so a change to one needs the matching change in the other.
    EXPECT_EQ(once, readFile(DATA_DIR + "/round_trip.jxf"));
    JXFManager second(nullptr);
    std::istringstream in(once);
    ASSERT_TRUE(second.getRoot()->parseStream(in));
    EXPECT_EQ(writeTree(*second.getRoot()), once);
}

TEST(JxfWrite, LineBreakInKeywordOrValueIsRefused) {
    orb_test::CCapturingLogger logger;
    JXFManager manager(&logger);
    JXFNode* root = manager.getRoot();
    root->addChild("A", "x");
    // Written as it stands, this value would read back as an additional level-1 keyword line. The
    // writer refuses such a node, and a carriage return in a keyword is refused in the same way.
    JXFNode* bad = root->addChild("B", "one\n.INJECTED line");
    bad->addChild("UNDER_BAD", "y");
    root->addChild("C\r", "z");
    root->addChild("D", "w");

    std::ostringstream out;
    // A refusal does not stop the writing. The result is false, but A and D, which stand before
    // and after the refused nodes, are still written. UNDER_BAD gets no message because it is
    // skipped together with its parent.
    EXPECT_FALSE(root->writeChildren(out));
    EXPECT_EQ(out.str(), ".A x\n.D w\n");  // a refused node goes with its subtree
    EXPECT_EQ(
        logger.messages(),
        (std::vector<std::string>{"Keyword line would hold a line break, node not written: B",
                                  "Keyword line would hold a line break, node not written: C\r"}));
    // isWritable looks below the node as well: the root is not writable because of its children B
    // and C, while A, which has nothing wrong in it, is.
    EXPECT_FALSE(root->isWritable());
    EXPECT_TRUE(root->getFirstChild()->isWritable());
}

// A tree whose text is several times what goes out at once: the same bytes
// as its nodes written one by one in document order, a refused node left
// out with its subtree wherever it stands.
TEST(JxfWrite, LargeTreeIsWrittenWholeAndInOrder) {
    orb_test::CCapturingLogger logger;
    JXFManager manager(&logger);
    JXFNode* root = manager.getRoot();
    JXFNode* top = root->addChild("TOP", "t");
    for (int i = 0; i < 6000; ++i) {
        JXFNode* node = top->addChild("ENTRY", "value_" + std::to_string(i));
        // Odd entries get a value of three blanks and even ones a word, so the padded form is
        // written with both kinds of content.
        node->addValue(i % 2 ? "   " : "second");
        // Entry 4000 alone gets a LEAF with a line break. Its child DEEP has to vanish with it,
        // while the ENTRY above keeps its own line.
        node->addChild("LEAF", i == 4000 ? "broken\nline" : std::to_string(i))
            ->addChild("DEEP", "");
    }
    std::string expected;
    std::size_t refused = 0;
    // Builds the expected text by walking the tree in document order and writing one node at a
    // time, independent of how writeTree collects its output.
    for (const JXFNode* node = top; node;) {
        std::ostringstream one;
        const bool written = JXFNode::write(one, *node);
        expected += one.str();
        refused += !written;
        // Going down just after a successful write is what leaves the subtree of a refused node
        // out.
        if (written && node->getFirstChild()) {
            node = node->getFirstChild();
            continue;
        }
        // Climbs until a node with a next sibling is found. After the last entry it passes TOP and
        // arrives at the root, where the walk ends.
        while (node && node != root && !node->getNextSibling())
            node = node->getParent();
        node = node && node != root ? node->getNextSibling() : nullptr;
    }
    ASSERT_EQ(refused, 1u);
    // Makes sure the tree is large enough for the test to mean something: the text must span
    // several pieces, or the joins between them would not be covered.
    ASSERT_GT(expected.size(), 3 * JXFNode::WRITE_PIECE);
    // Building the expected text has already logged the refusal once. With the log emptied here,
    // the two messages below come from the two calls that follow.
    logger.lines.clear();

    std::ostringstream tree, children;
    EXPECT_FALSE(top->writeTree(tree));
    EXPECT_EQ(tree.str(), expected);
    // TOP is the root's one child, so both calls have to give the same bytes and report the
    // refused node once each.
    EXPECT_FALSE(root->writeChildren(children));
    EXPECT_EQ(children.str(), expected);
    EXPECT_EQ(
        logger.messages(),
        (std::vector<std::string>{"Keyword line would hold a line break, node not written: LEAF",
                                  "Keyword line would hold a line break, node not written: LEAF"}));
}

// ---- node operations ---------------------------------------------------------------

TEST(JxfNode, FindFirstAndNextWalkOnFromTheLastMatch) {
    JXFManager manager(nullptr);
    JXFNode* root = manager.getRoot();
    // The parent remembers the last match, and findNextChild goes on from there. Without a search
    // before it there is nothing to go on from, so the result is null and not the first child.
    EXPECT_EQ(root->findNextChild("A", true), nullptr);  // no search yet
    JXFNode* a1 = root->addChild("A", "1");
    root->addChild("B", "2");
    JXFNode* a3 = root->addChild("a", "3");
    JXFNode* a4 = root->addChild("A", "4");

    EXPECT_EQ(root->findFirstChild("A", true), a1);
    // With true as second argument letter case counts, so the "a" in between is passed over. With
    // false, further below, the same step stops at it.
    EXPECT_EQ(root->findNextChild("A", true), a4);
    EXPECT_EQ(root->findNextChild("A", true), nullptr);
    EXPECT_EQ(root->findNextChild("A", true), nullptr);  // the miss cleared the last match

    EXPECT_EQ(root->findFirstChild("A", false), a1);
    EXPECT_EQ(root->findNextChild("A", false), a3);
    EXPECT_EQ(root->findFirstChild("missing", true), nullptr);
    // The failed first search has also cleared the remembered match, so this does not go on from
    // the earlier search for "A".
    EXPECT_EQ(root->findNextChild("A", true), nullptr);
}

TEST(JxfNode, DetachedOrDeletedLastMatchEndsTheSearch) {
    JXFManager manager(nullptr);
    JXFNode* root = manager.getRoot();
    JXFNode* a1 = root->addChild("A", "1");
    root->addChild("A", "2");
    ASSERT_EQ(root->findFirstChild("A", true), a1);
    a1->detach();
    EXPECT_EQ(a1->getParent(), nullptr);
    // The second "A" is still in the list, yet the search ends. The remembered match was taken
    // out, and the parent must not follow a node that no longer belongs to it.
    EXPECT_EQ(root->findNextChild("A", true), nullptr);
    // A detached node is no longer deleted with its tree, so the test has to do it.
    deleteNode(a1);

    JXFNode* a2 = root->findFirstChild("A", true);
    ASSERT_NE(a2, nullptr);
    deleteNode(a2);  // deleting takes it out of the parent's list too
    EXPECT_EQ(root->getChildCount(), 0u);
    EXPECT_EQ(root->getFirstChild(), nullptr);
    EXPECT_EQ(root->findNextChild("A", true), nullptr);
}

TEST(JxfNode, DetachKeepsTheOrderOfTheOthersAndTheSubtree) {
    JXFManager manager(nullptr);
    JXFNode* root = manager.getRoot();
    root->addChild("A", "");
    JXFNode* b = root->addChild("B", "");
    b->addChild("UNDER", "u");
    root->addChild("C", "");
    EXPECT_EQ(b->detach(), b);
    EXPECT_EQ(dump(*root), "A[] C[]");
    EXPECT_EQ(root->getChildCount(), 2u);
    EXPECT_EQ(dump(*b), "UNDER[\"u\"]");
    // Appending puts the node at the end and not back in its old place between A and C. Its child
    // moved with it both times.
    root->appendChild(b);
    EXPECT_EQ(dump(*root), "A[] C[] B[]{UNDER[\"u\"]}");
}

TEST(JxfNode, CloneIsAnEqualIndependentSubtree) {
    orb_test::CCapturingLogger logger;
    JXFManager manager(&logger);
    JXFNode* a = manager.getRoot()->addChild("A", "x");
    JXFNode* b = a->addChild("B", "y");
    b->addValue("z");
    b->addChild("C", "w");
    a->addChild("D", "");
    // Gives the source a remembered match, so that the check on the copy below can show that this
    // state is not taken over.
    ASSERT_EQ(a->findFirstChild("B", true), b);

    JXFNode* copy = a->clone();
    // The copy has no parent but keeps the logger and the level of its source, so it still prints
    // and reports like the original. Having no parent also means the caller must delete it.
    EXPECT_EQ(copy->getParent(), nullptr);
    EXPECT_EQ(copy->getLogger(), &logger);
    EXPECT_EQ(copy->getLevel(), 1);
    EXPECT_EQ(copy->findNextChild("B", true), nullptr);  // no last match in the copy
    EXPECT_EQ(dump(*copy), dump(*a));

    // Changes the copy at two depths, a value of a child and the child list of a grandchild, so
    // anything still shared with the source would show there.
    copy->getFirstChild()->setValue(0, "changed");
    copy->getFirstChild()->getFirstChild()->addChild("NEW", "n");
    EXPECT_EQ(dump(*a), "B[\"y\",\"z\"]{C[\"w\"]} D[]");
    deleteNode(copy);
    EXPECT_EQ(dump(*a), "B[\"y\",\"z\"]{C[\"w\"]} D[]");
}

// Values are kept in place up to fourteen characters and on their own beyond;
// each of them goes through every change and comes back from a write the same.
TEST(JxfNode, ValuesOfEverySizeSurviveChangesCopiesAndWrites) {
    // The lengths 14 and 15 stand on both sides of the limit between the two ways of keeping a
    // value. Pairing every length with every other makes a value grow and shrink across that
    // limit.
    const std::string sizes[] = {"", "a", std::string(14, 's'), std::string(15, 'l'),
                                 std::string(300, 'x') + "end"};
    for (const std::string& first : sizes)
        for (const std::string& other : sizes) {
            SCOPED_TRACE(std::to_string(first.size()) + " then " + std::to_string(other.size()));
            JXFManager manager(nullptr);
            JXFNode* node = manager.getRoot()->addChild("K", "");
            EXPECT_FALSE(node->hasValue());
            // addValue adds a value even when the text is empty, so the count is 1 for the first
            // size too. This differs from addChild, where an empty value adds none.
            node->addValue(first);
            ASSERT_EQ(node->getValueCount(), 1u);
            EXPECT_EQ(node->getValue(0), first);
            EXPECT_EQ(node->getValues().front(), first);

            node->setValue(0, other);
            EXPECT_EQ(node->getValue(0), other);
            node->addValue(first);
            node->addValue("third");
            ASSERT_EQ(node->getValueCount(), 3u);
            // The values are now other, first and "third". Replacing the middle one shows that its
            // neighbours stay intact when its length changes.
            node->setValue(1, other);
            EXPECT_EQ(std::vector<std::string>(node->getValues()),
                      (std::vector<std::string>{other, other, "third"}));

            JXFNode* copy = node->clone();
            EXPECT_TRUE(copy->getValues() == node->getValues());
            copy->setValue(0, "changed");
            EXPECT_EQ(node->getValue(0), other);
            deleteNode(copy);

            JXFNode* single = manager.getRoot()->addChild("S", "");
            single->addValue(other);
            JXFManager reread(nullptr);
            // The pointer and the size come from two separate strings of equal content, and both
            // live until the call is over. The tree is examined after they are gone, so the nodes
            // must keep the text themselves.
            ASSERT_TRUE(reread.getRoot()->parseText(writeTree(*manager.getRoot()).data(),
                                                    writeTree(*manager.getRoot()).size()));
            EXPECT_EQ(writeTree(*reread.getRoot()), writeTree(*manager.getRoot()));
            // S was added after K and is therefore the last child. An empty value comes back as
            // one empty value, because a keyword line without text reads that way.
            const JXFNode* back = reread.getRoot()->getLastChild();
            ASSERT_EQ(back->getName(), "S");
            EXPECT_EQ(back->getValue(0), other);
        }
}

// A node reports through the logger of the tree it stands in: one that moves
// to another tree reports there, one taken out keeps the tree it came from.
TEST(JxfNode, NodesReportThroughTheLoggerOfTheirTree) {
    // The loggers are declared before the managers and so outlive them, as locals are destroyed in
    // reverse order.
    orb_test::CCapturingLogger first;
    orb_test::CCapturingLogger second;
    JXFManager one(&first);
    JXFManager two(&second);
    JXFNode* moved = JXFNode::create(&first, 1, "BAD\n");
    moved->addChild("UNDER", "x");
    EXPECT_EQ(moved->getFirstChild()->getLogger(), &first);
    // Appending hands the node to the second tree. From then on its subtree reports there as well,
    // although it was created with the first logger.
    two.getRoot()->appendChild(moved);
    EXPECT_EQ(moved->getLogger(), &second);
    EXPECT_EQ(moved->getFirstChild()->getLogger(), &second);

    JXFNode* broken = two.getRoot()->addChild("B", "one\ntwo");
    std::ostringstream out;
    EXPECT_FALSE(two.getRoot()->writeChildren(out));
    // BAD was created with the first logger but is refused while standing in the second tree, so
    // nothing may arrive here. UNDER gives no message, as it is skipped with its parent.
    EXPECT_TRUE(first.lines.empty());
    EXPECT_EQ(
        second.messages(),
        (std::vector<std::string>{"Keyword line would hold a line break, node not written: BAD\n",
                                  "Keyword line would hold a line break, node not written: B"}));

    broken->detach();
    // After detach there is no tree to ask, so the node keeps the logger of the one it left until
    // it is appended elsewhere.
    EXPECT_EQ(broken->getLogger(), &second);
    one.getRoot()->appendChild(broken);
    EXPECT_EQ(broken->getLogger(), &first);
    // Deleting an attached node also takes it out of its parent's list. With broken already moved
    // away, the second root has no children left.
    deleteNode(moved);
    EXPECT_EQ(two.getRoot()->getChildCount(), 0u);
}

// ---- wide and deep trees -------------------------------------------------------------

TEST(JxfWide, HundredThousandChildrenOfOneNode) {
    const int count = 100000;
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i % 2 ? ".ODD " : ".EVEN ") + std::to_string(i) + "\n";
    JXFManager manager(nullptr);
    std::istringstream in(text);
    ASSERT_TRUE(manager.getRoot()->parseStream(in));
    JXFNode* root = manager.getRoot();
    ASSERT_EQ(root->getChildCount(), static_cast<std::size_t>(count));

    int found = 0;
    for (JXFNode* node = root->findFirstChild("ODD", true); node;
         node = root->findNextChild("ODD", true)) {
        // The numbers alternate between the two keywords, so the matches have to come in order as
        // 1, 3, 5 and so on. A skipped or repeated node would shift the whole sequence.
        EXPECT_EQ(node->getValue(0), std::to_string(2 * found + 1));
        ++found;
    }
    EXPECT_EQ(found, count / 2);

    // Detach every odd node while walking, then delete them.
    std::vector<JXFNode*> detached;
    for (JXFNode* node = root->getFirstChild(); node;) {
        // The next sibling is fetched before the node is detached, because afterwards the node is
        // no longer part of this list and cannot lead on to the rest.
        JXFNode* next = node->getNextSibling();
        if (node->getName() == "ODD")
            detached.push_back(node->detach());
        node = next;
    }
    EXPECT_EQ(root->getChildCount(), static_cast<std::size_t>(count / 2));
    // The last line read was ".ODD 99999". With it gone, the list must end at 99998, so detaching
    // the last child has to move the end of the list as well.
    EXPECT_EQ(root->getLastChild()->getValue(0), std::to_string(count - 2));
    for (JXFNode* node : detached)
        deleteNode(node);

    JXFNode* copy = root->clone();
    EXPECT_EQ(copy->getChildCount(), static_cast<std::size_t>(count / 2));
    deleteNode(copy);
}

// Yields "<i dots>K<i>\n" for i = 1 .. depth without holding the text.
class CDeepText : public std::streambuf {
public:
    explicit CDeepText(int depth_) : depth(depth_) {}

protected:
    int_type underflow() override {
        if (line >= depth)
            return traits_type::eof();
        ++line;
        buffer.assign(static_cast<std::size_t>(line), '.');
        buffer += "K" + std::to_string(line) + "\n";
        // The pointers are set again for every line, because the string may have moved to a larger
        // block when it grew.
        setg(&buffer[0], &buffer[0], &buffer[0] + buffer.size());
        // The conversion keeps a character from being mistaken for the end-of-file value.
        return traits_type::to_int_type(buffer[0]);
    }

private:
    int depth;
    int line = 0;
    std::string buffer;
};

// Counts what is written and keeps the last line.
class CCountingSink : public std::streambuf {
public:
    std::size_t bytes = 0;
    std::size_t lines = 0;

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        bytes += static_cast<std::size_t>(n);
        const char* end = s + n;
        // Each step goes from one line break to the position after it. When that is the end of the
        // block, the remaining length is 0, memchr gives null and the loop stops.
        for (const char* p = s; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p)
            ++lines;
        // Reporting all characters as taken keeps the output stream in a good state although the
        // text is thrown away.
        return n;
    }
    // Single characters can arrive here, as the class sets up no put area. They are counted by the
    // same rules as whole blocks.
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            ++bytes;
            lines += c == '\n';
        }
        return c;
    }
};

TEST(JxfDeep, LevelsClimbingToOneHundredThousand) {
    const int depth = 100000;
    CDeepText text(depth);
    std::istream in(&text);
    // Created with new so that the test decides when the tree is destroyed: after the copy is gone
    // and still inside the test. With 100000 levels, a destructor that called itself per level
    // could exhaust the stack.
    JXFManager* manager = new JXFManager(nullptr);
    ASSERT_TRUE(manager->getRoot()->parseStream(in));

    const JXFNode* node = manager->getRoot();
    int levels = 0;
    while (node->getFirstChild()) {
        node = node->getFirstChild();
        ++levels;
        // The counter is already raised for the current node, so one child is expected on every
        // level above the deepest and none there.
        ASSERT_EQ(node->getChildCount(), levels < depth ? 1u : 0u);
    }
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(node->getLevel(), depth);
    EXPECT_EQ(node->getName(), "K" + std::to_string(depth));

    JXFNode* copy = manager->getRoot()->getFirstChild()->clone();
    CCountingSink sink;
    std::ostream out(&sink);
    EXPECT_TRUE(copy->writeTree(out));
    // Nodes without a second value take exactly one line each, so the number of line breaks equals
    // the number of nodes in the copied chain.
    EXPECT_EQ(sink.lines, static_cast<std::size_t>(depth));
    EXPECT_TRUE(copy->isWritable());
    deleteNode(copy);
    delete manager;  // deletes the whole chain
}

}  // namespace

namespace {
// The child list read backwards from the last child, keywords joined.
std::string backwards(const JXFNode& node) {
    // Follows just the backward links. dump() uses the forward ones, so a wrong previous pointer
    // would go unnoticed there.
    std::string seen;
    for (const JXFNode* child = node.getLastChild(); child; child = child->getPreviousSibling())
        seen += child->getName();
    return seen;
}
}  // namespace

TEST(JxfTree, BackwardLinksFollowEveryChangeOfTheChildList) {
    JXFManager manager(nullptr);
    JXFNode* root = manager.getRoot();
    EXPECT_EQ(root->getLastChild(), nullptr);
    JXFNode* a = root->addChild("A", "");
    EXPECT_EQ(a->getPreviousSibling(), nullptr);
    JXFNode* b = root->addChild("B", "");
    JXFNode* c = root->addChild("C", "");
    root->addChild("D", "");
    EXPECT_EQ(backwards(*root), "DCBA");
    // Taking out a child from the middle has to join its two neighbours: D must now point back to
    // B.
    deleteNode(c->detach());  // a middle child
    EXPECT_EQ(backwards(*root), "DBA");
    JXFNode* last = root->getLastChild();
    // Deletes without detaching first. The parent's pointer to the last child must move back to B,
    // or the next backward walk would start at a deleted node.
    deleteNode(last);  // the last child
    EXPECT_EQ(backwards(*root), "BA");
    deleteNode(a);  // the first child
    EXPECT_EQ(backwards(*root), "B");
    // B has become the first child, so its link to the deleted A must be cleared.
    EXPECT_EQ(b->getPreviousSibling(), nullptr);
    JXFNode* moved = b->detach();
    // Detaching the one remaining child has to reset the end of the list as well, so that the
    // append below starts from an empty list.
    EXPECT_EQ(root->getLastChild(), nullptr);
    EXPECT_EQ(moved->getPreviousSibling(), nullptr);
    root->appendChild(moved);
    root->addChild("E", "");
    EXPECT_EQ(backwards(*root), "EB");
    JXFNode* copy = root->clone();
    // The copy builds its own backward links; pointers taken over from the source would lead into
    // the other tree.
    EXPECT_EQ(backwards(*copy), "EB");
    deleteNode(copy);
}

// Nodes live in the pool under the address sanitizer too: a node that went
// back to it is poisoned, so using it is still caught.
#if defined(__SANITIZE_ADDRESS__)
TEST(JxfNodePoolDeathTest, NodeUsedAfterItWentIsCaught) {
    JXFManager tree(nullptr);
    JXFNode* const child = tree.getRoot()->addChild("KEY", "value");
    JXFNode* const sibling = tree.getRoot()->addChild("KEY", "other");
    deleteNode(child);
    // Poisoning has to cover the deleted node and nothing else, so its neighbour stays readable.
    EXPECT_EQ(sibling->getValue(0), "other");
    // Printing the level uses the result, so the read cannot be dropped as having no effect.
    // GoogleTest runs the statement in a child process and looks for the sanitizer's
    // "use-after-poison" in its error output.
    EXPECT_DEATH(std::printf("%d\n", child->getLevel()), "use-after-poison");
}
#endif
