/*
 * Checks how technology lists and container files are read from XML, searched by id, changed and
 * saved. Small helpers flatten parsed records into strings, so a whole document can be compared in
 * one assertion and a failure shows its full content. The fixture-based tests parse a sample file
 * or a snippet, then compare both the records and the messages the parser logged. Reading the
 * record at end() of a document logs an error, so those probes stand after the checks that the log
 * is empty.
 */
#include "library/config_technology.h"

#include "config_doc_fixture.h"

#include <gtest/gtest.h>

namespace fs = boost::filesystem;
using namespace NComponent::NConfig::NGeom::NTechnology;

namespace {

using TechnologyDocTest = orb_test::CConfigDocTest;
using TTexts = std::vector<std::string>;

// Joins the four fields with three bars. A record with nothing in it therefore gives "|||", which
// the tests below use as the sign for "not found".
std::string text(const TTechnology& t) {
    return t.id + "|" + t.container_def_file + "|" + t.translated_cells_file + "|" +
           t.padstack_name;
}

TTexts technologies(CTechnologyParser& document) {
    TTexts result;
    // The loop compares with end() before it dereferences, so walking a document adds no message
    // to the log. Dereferencing end() itself would add one, as the list test shows.
    for (auto it = document.begin(), last = document.end(); it != last; ++it)
        result.push_back(text(*it));
    return result;
}

// Gives one "directory=cell_partition" string per entry in the container's order. The equals sign
// stays even when the partition is empty, and the path test below relies on it to cut the
// directory out.
TTexts entries(const TTechnologyContainer& container) {
    TTexts result;
    for (auto it = container.begin(), last = container.end(); it != last; ++it) {
        const TContainerEntry entry = *it;
        result.push_back(entry.directory + "=" + entry.cell_partition);
    }
    return result;
}

// "id: dir=partition,..." per containers element, in document order.
TTexts containers(CTechnologyContainerParser& document) {
    TTexts result;
    for (auto it = document.begin(), last = document.end(); it != last; ++it) {
        const TTechnologyContainer container = *it;
        // The id and colon are written before any entry, and every entry brings its own leading
        // blank. A container without entries therefore gives just "default:", and one with two
        // gives "default: /lib/geom/b=B /lib/geom/c=C".
        std::string line = container.id + ":";
        for (const std::string& entry : entries(container))
            line += " " + entry;
        result.push_back(line);
    }
    return result;
}

TEST(TechnologyFiles, ListAndContainerFilePaths) {
    const fs::path config("/work/cfg");
    EXPECT_EQ("/work/cfg/geom_technology/technology_list.xml",
              getTechnologyListFile(config).string());
    // What decides is whether the value has a directory part. "containers.xml" has none and is put
    // into geom_technology, while "sub/containers.xml" is returned unchanged and not joined to the
    // configuration folder. An empty value must stay empty and not turn into the folder's own
    // path.
    const struct {
        const char* name;
        const char* value;
        const char* expected;
    } cases[] = {
        {"bare name lives beside the list", "containers.xml",
         "/work/cfg/geom_technology/containers.xml"},
        {"relative path stands as written", "sub/containers.xml", "sub/containers.xml"},
        {"backslashes become separators", "sub\\containers.xml", "sub/containers.xml"},
        {"absolute path stands as written", "/abs/containers.xml", "/abs/containers.xml"},
        {"empty gives an empty path", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, getContainerFile(config, c.value).string());
    }
}

TEST_F(TechnologyDocTest, TechnologyListReadsTrimmedValues) {
    CTechnologyParser document;
    document.setLogger(logger);
    ASSERT_TRUE(document.parse(data("geom_technology/technology_list.xml")));
    // Two records share the id "default" and both are kept, since the parser does not merge or
    // drop duplicates. Fields without a value come back as empty strings, hence the trailing bars.
    EXPECT_EQ((TTexts{"default|containers.xml|cells.txt|pads", "fine|sub/fine_containers.xml||",
                      "default|second.xml||"}),
              technologies(document));
    EXPECT_TRUE(log.empty());
    // Dereferencing end() is tolerated: it gives an empty record and logs an error. The number in
    // the message is the zero-based position, 3 here because the three records stand at 0 to 2.
    EXPECT_EQ("|||", text(*document.end()));
    EXPECT_EQ((TTexts{"ERROR Not found element nb.: 3."}), messages());
}

TEST_F(TechnologyDocTest, TechnologyListOfOtherShapesHasNoTechnologies) {
    const struct {
        const char* name;
        const char* content;
        size_t count;
    } cases[] = {
        {"no list element",
         "<zon><geom_data><technologies><technology id='a'/></technologies></geom_data></zon>", 0},
        {"no technologies", "<zon><geom_data><list><technology id='a'/></list></geom_data></zon>",
         0},
        {"no geom_data",
         "<zon><technologies><list><technology id='a'/></list></technologies></zon>", 0},
        {"other root",
         "<other><geom_data><technologies><list><technology id='a'/></list></technologies>"
         "</geom_data></other>",
         0},
        {"empty list", "<zon><geom_data><technologies><list/></technologies></geom_data></zon>", 0},
        // Only zon/geom_data/technologies/list/technology: an element of that
        // name anywhere else is none.
        {"technology beside the list does not count",
         "<zon><geom_data><technologies><list/><technology id='a'/></technologies></geom_data>"
         "</zon>",
         0},
        {"technology below a list's child does not count",
         "<zon><geom_data><technologies><list><group><technology id='a'/></group></list>"
         "</technologies></geom_data></zon>",
         0},
        {"geom_data below another element does not count",
         "<zon><old><geom_data><technologies><list><technology id='a'/></list></technologies>"
         "</geom_data></old></zon>",
         0},
        {"technologies below another element does not count",
         "<zon><geom_data><old><technologies><list><technology id='a'/></list></technologies>"
         "</old></geom_data></zon>",
         0},
        {"the first geom_data is used",
         "<zon><geom_data/><geom_data><technologies><list><technology id='a'/></list>"
         "</technologies></geom_data></zon>",
         0},
        {"technologies of every list",
         "<zon><geom_data><technologies><list><technology id='a'/></list><list>"
         "<technology id='b'/><technology id='c'/></list></technologies></geom_data></zon>",
         3},
        {"only the first technologies is used",
         "<zon><geom_data><technologies/><technologies><list><technology id='a'/></list>"
         "</technologies></geom_data></zon>",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh parser per case keeps the nodes of one document from being counted in the next.
        CTechnologyParser document;
        document.setLogger(logger);
        // A document of another shape is still well-formed XML, so parse succeeds and the
        // difference shows up just in the count. The case with two lists expects 3, one technology
        // from the first list and two from the second.
        ASSERT_TRUE(document.parse(put("list.xml", c.content)));
        EXPECT_EQ(c.count, technologies(document).size());
    }
    CTechnologyParser document;
    document.setLogger(logger);
    ASSERT_TRUE(document.parse(data("geom_technology/technology_list_without_list.xml")));
    // Without a list the iterators must still be comparable and equal, so a caller can loop
    // without asking first. The node list itself is null in that case, and so is the one for an
    // unknown name, both without a message.
    EXPECT_TRUE(document.begin() == document.end());
    EXPECT_EQ(nullptr, document.getTechnologyNodeList());
    EXPECT_EQ(nullptr, document.getDataNodeList("missing"));
    EXPECT_TRUE(log.empty());
}

// findTechnology loads the given file into the parser it is handed and searches it in the same
// call, so the parsers here are not parsed beforehand. The sample holds "default" twice, and the
// expected containers.xml, not second.xml, shows that the first one wins.
TEST_F(TechnologyDocTest, FindTechnologyTakesTheFirstTrimmedMatch) {
    const fs::path list = data("geom_technology/technology_list.xml");
    const struct {
        const char* name;
        const char* id;
        const char* expected;
    } cases[] = {
        {"blanks around the id match", "default", "default|containers.xml|cells.txt|pads"},
        {"plain id", "fine", "fine|sub/fine_containers.xml||"},
        {"letter case counts", "Default", "|||"},
        {"unknown", "coarse", "|||"},
        {"the id argument is not trimmed", " default", "|||"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTechnologyParser document;
        document.setLogger(logger);
        EXPECT_EQ(c.expected, text(findTechnology(document, list, c.id)));
    }
    // An id that is not in the list is an ordinary result and leaves no message. A file that
    // cannot be read gives the same empty record, so the log is what tells the two apart.
    EXPECT_TRUE(log.empty());

    CTechnologyParser missing;
    missing.setLogger(logger);
    EXPECT_EQ("|||", text(findTechnology(missing, dir / "technology_list.xml", "default")));
    EXPECT_EQ((TTexts{"FATAL Configuration file does not exist:'" +
                      (dir / "technology_list.xml").string() + "'"}),
              messages());
    // The message about the missing file has to go first, because the next check expects exactly
    // one line in the log.
    log.clear();
    CTechnologyParser malformed;
    malformed.setLogger(logger);
    EXPECT_EQ("|||", text(findTechnology(malformed, data("malformed_unclosed.xml"), "default")));
    ASSERT_EQ(1u, log.size());
    // Only the number of messages and the level are compared, which leaves the wording of the
    // syntax error open.
    EXPECT_EQ("ERROR", log[0].level);
}

// Works through one document step by step, so each check depends on the changes before it. The
// sample has two "default" containers around a "fine" one, which makes the difference between
// taking the first and the last match visible.
TEST_F(TechnologyDocTest, ContainersFindLastAddFirstRemoveAll) {
    CTechnologyContainerParser document;
    document.setLogger(logger);
    ASSERT_TRUE(document.parse(data("geom_technology/containers.xml")));
    EXPECT_EQ((TTexts{"default: /lib/geom/a=A", "fine: /lib/geom/fine=FINE",
                      "default: /lib/geom/b=B /lib/geom/c=C"}),
              containers(document));

    // find keeps the last match.
    const TTechnologyContainer found = document.find("default");
    EXPECT_EQ("default", found.id);
    EXPECT_EQ((TTexts{"/lib/geom/b=B", "/lib/geom/c=C"}), entries(found));
    // Past its entries: an empty entry without a message.
    const TContainerEntry past = *found.end();
    EXPECT_EQ("", past.directory + past.cell_partition);
    EXPECT_TRUE(log.empty());

    // addContainer writes into the first match.
    EXPECT_TRUE(document.addContainer("default", "/lib/geom/d", "D"));
    // The new entry is looked up through the full listing at position 0. find("default") would not
    // show it, since it returns the last match, which still holds just b and c.
    EXPECT_EQ("default: /lib/geom/a=A /lib/geom/d=D", containers(document)[0]);
    // An unknown id is refused and no container is created for it, so the count stays at three.
    EXPECT_FALSE(document.addContainer("coarse", "/x", "X"));
    EXPECT_EQ(3u, containers(document).size());

    // removeContainers takes both, also the neighbouring matches.
    document.removeContainers("default");
    EXPECT_EQ((TTexts{"fine: /lib/geom/fine=FINE"}), containers(document));
    // A miss is recognised by the empty id. The returned record can still be walked, as its begin
    // and end are equal.
    EXPECT_EQ("", document.find("default").id);
    EXPECT_TRUE(document.find("default").begin() == document.find("default").end());
    EXPECT_TRUE(log.empty());

    // Past the containers: an empty record and an error.
    EXPECT_EQ("", (*document.end()).id);
    // One container is left at position 0, so the position past it is reported as 1.
    EXPECT_EQ((TTexts{"ERROR Not found element nb.: 1."}), messages());
}

// find reads the containers where the step writes them,
// zon/geom_data/technologies/containers, and nowhere else.
TEST_F(TechnologyDocTest, ContainersFindReadsTheWrittenPathOnly) {
    const struct {
        const char* name;
        const char* content;
        const char* found;  // the directories of find("default"), "-" for none
    } cases[] = {
        {"child of technologies",
         "<zon><geom_data><technologies><containers id='default'><container directory='a'/>"
         "</containers></technologies></geom_data></zon>",
         "a"},
        {"below another element of technologies",
         "<zon><geom_data><technologies><old><containers id='default'><container "
         "directory='x'/></containers></old></technologies></geom_data></zon>",
         "-"},
        {"a stray one after the real one is not the last",
         "<zon><geom_data><technologies><containers id='default'><container directory='a'/>"
         "</containers><old><containers id='default'><container directory='x'/></containers>"
         "</old></technologies></geom_data></zon>",
         "a"},
        {"below another geom_data child",
         "<zon><geom_data><kept><technologies><containers id='default'><container "
         "directory='x'/></containers></technologies></kept></geom_data></zon>",
         "-"},
        {"below another element of zon",
         "<zon><old><geom_data><technologies><containers id='default'><container "
         "directory='x'/></containers></technologies></geom_data></old></zon>",
         "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTechnologyContainerParser document;
        document.setLogger(logger);
        ASSERT_TRUE(document.parse(put("c.xml", c.content)));
        const TTechnologyContainer found = document.find("default");
        // The "-" is set from the id and not from the entries, so a container that was found but
        // is empty would give "" and stay distinguishable from a miss.
        std::string directories = found.id.empty() ? "-" : "";
        // The entries here have no partition, so the text for directory 'a' begins with "a=".
        // Cutting at the equals sign leaves "a".
        for (const std::string& entry : entries(found))
            directories += (directories.empty() ? "" : " ") + entry.substr(0, entry.find('='));
        EXPECT_EQ(c.found, directories);
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(TechnologyDocTest, ContainersRewriteWriteParseReadBack) {
    const struct {
        const char* name;
        const char* content;
    } cases[] = {
        {"existing file", nullptr},
        {"root only", "<zon/>"},
        {"nothing at all", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTechnologyContainerParser document;
        document.setLogger(logger);
        // A null content selects the sample file and has to be tested before the first character
        // is read. An empty string skips parsing altogether, so the steps below then work on a
        // parser that has loaded nothing.
        if (!c.content) {
            ASSERT_TRUE(document.parse(data("geom_technology/containers.xml")));
        } else if (*c.content) {
            ASSERT_TRUE(document.parse(put("in.xml", c.content)));
        }
        // The geometry step's sequence for one technology.
        document.removeContainers("default");
        ASSERT_TRUE(document.addContainers("default"));
        ASSERT_TRUE(document.addContainer("default", "/geom/one", "ONE"));
        ASSERT_TRUE(document.addContainer("default", "/geom/two", "TWO"));
        ASSERT_TRUE(document.addContainer("default", "/geom/three", "THREE"));
        // All three rounds save to the same path. The first leaves two containers in the file and
        // the second expects one, so save has to replace the old content and not add to it.
        const fs::path file = dir / "geom_technology" / "containers.xml";
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(document.save(file, logger));

        // A second parser reads the result, so the checks see what reached the disk and not the
        // state left in the first one.
        CTechnologyContainerParser back;
        back.setLogger(logger);
        ASSERT_TRUE(back.parse(file));
        const TTexts all = containers(back);
        // rfind with start position 0 can match just at the beginning of the string, which makes
        // it a prefix test for the id.
        EXPECT_EQ(1, std::count_if(all.begin(), all.end(), [](const std::string& line) {
                      return line.rfind("default:", 0) == 0;
                  }));
        EXPECT_EQ((TTexts{"/geom/one=ONE", "/geom/two=TWO", "/geom/three=THREE"}),
                  entries(back.find("default")));
        // The sample's "fine" container survives the rewrite and makes two with the new one. The
        // other starting points had no containers, so the new one stands alone.
        EXPECT_EQ(c.content ? 1u : 2u, all.size());
    }
    EXPECT_TRUE(log.empty());
}

}  // namespace
