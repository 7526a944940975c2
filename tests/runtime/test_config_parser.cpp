/*
 * Checks how a configuration document is read and written, and which logger hears of a failure. A
 * missing file is reported as FATAL, while a file that exists but can't be parsed gets only the
 * ERROR line of the XML layer. A failed write goes to the document's own logger, a failed save to
 * the one passed in. The component configuration tells the same two failures apart, with its own
 * wording for a missing file.
 */
#include "runtime/config_parser.h"

#include "runtime/config_holder.h"
#include "support/capture.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <fstream>

namespace fs = boost::filesystem;
using orb_test::TLogLine;

namespace {

// Opens the base's document to the test, as the document classes see it.
class CTestDocument : public NComponent::NConfig::CConfigParser {
public:
    // Returns the very parser that parse and write work on, so a test can build a document through
    // it and then write it.
    NXmlPlatform::CXML_Parser& xml() { return parser; }
};

class ConfigParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / fs::unique_path("orb-cfg-%%%%-%%%%");
        fs::create_directories(dir);
        logger = orb_test::makeCapturingLogger("doc", log);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path put(const std::string& name, const std::string& content) {
        const fs::path file = dir / name;
        std::ofstream(file.string(), std::ios::binary) << content;
        return file;
    }

    fs::path dir;
    std::vector<TLogLine> log;
    log4cxx::LoggerPtr logger;
};

TEST_F(ConfigParserTest, MissingFileGivesOneFatalLineWithTheQuotedPath) {
    CTestDocument document;
    document.setLogger(logger);
    const fs::path file = dir / "sub dir" / "catalog_data_mapping.xml";
    EXPECT_FALSE(document.parse(file));
    ASSERT_EQ(1u, log.size());
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(
        (TLogLine{"FATAL", "doc", "Configuration file does not exist:'" + file.string() + "'"}),
        log[0]);
    EXPECT_EQ(nullptr, document.xml().getDOMElement(NXmlPlatform::CXMLHierPath("zon")));
}

TEST_F(ConfigParserTest, MissingFileWithoutLoggerOrBelowFatalIsSilent) {
    // No setLogger comes before this parse, which must still simply return false.
    CTestDocument silent;
    EXPECT_FALSE(silent.parse(dir / "missing.xml"));

    // Declared before off, so the log outlives the document whose logger writes to it.
    std::vector<TLogLine> offLog;
    CTestDocument off;
    off.setLogger(orb_test::makeCapturingLogger("off", offLog, log4cxx::Level::getOff()));
    EXPECT_FALSE(off.parse(dir / "missing.xml"));
    EXPECT_TRUE(offLog.empty());
}

TEST_F(ConfigParserTest, UnparsableFileFailsWithTheLayersMessageOnly) {
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"malformed", "<zon><catalog_data></zon>"},
        {"truncated", "<?xml version=\"1.0\"?>\n<zon>\n  <a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        CTestDocument document;
        document.setLogger(logger);
        const fs::path file = put(std::string(c.name) + ".xml", c.content);
        EXPECT_FALSE(document.parse(file));
        // A single line shows that the document adds no FATAL of its own once the file exists.
        ASSERT_EQ(1u, log.size());
        EXPECT_EQ("ERROR", log[0].level);
        EXPECT_EQ(0u, log[0].message.find("Cannot parse XML file '" + file.string() + "'"));
    }
}

TEST_F(ConfigParserTest, WriteAndSaveReportToTheirOwnLoggers) {
    CTestDocument document;
    document.setLogger(logger);
    document.xml().createEmptyDocument("zon");
    document.xml().addElement(NXmlPlatform::CXMLHierPath("zon") / "catalog_data");

    // A good write reads back.
    const fs::path file = dir / "doc.xml";
    ASSERT_TRUE(document.write(file));
    CTestDocument back;
    back.setLogger(logger);
    ASSERT_TRUE(back.parse(file));
    EXPECT_NE(nullptr,
              back.xml().getDOMElement(NXmlPlatform::CXMLHierPath("zon") / "catalog_data"));
    EXPECT_TRUE(log.empty());

    // A failing save reports to the given logger only.
    std::vector<TLogLine> otherLog;
    const fs::path bad = dir / "missing_dir" / "doc.xml";
    EXPECT_FALSE(document.save(bad, orb_test::makeCapturingLogger("other", otherLog)));
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(1u, otherLog.size());
    EXPECT_EQ("other", otherLog[0].logger);
    EXPECT_EQ("ERROR", otherLog[0].level);

    // A failing write reports to the document's logger.
    EXPECT_FALSE(document.write(bad));
    // The write adds its line to log alone; otherLog still holds just the one from the save.
    EXPECT_EQ(1u, log.size());
    EXPECT_EQ(1u, otherLog.size());
}

TEST_F(ConfigParserTest, ADocumentNeverParsedIsDestroyedSilently) {
    {
        // The inner block makes the destructor run before the checks. The empty directory shows
        // that it writes no file either.
        CTestDocument document;
        document.setLogger(logger);
    }
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(ConfigParserTest, ComponentConfigurationChecksExistenceAndSyntaxOnly) {
    {
        NComponent::CConfig config;
        config.setLogger(logger);
        const fs::path file = dir / "config_orb2ruk_main.xml";
        EXPECT_FALSE(config.parse(file));
        ASSERT_EQ(1u, log.size());
        // Besides the path, this line names the component, unlike the message of a plain document
        // for a missing file.
        EXPECT_EQ((TLogLine{"FATAL", "doc",
                            "Configuration file does not exist: component: orb2ruk_main, path: '" +
                                file.string() + "'"}),
                  log[0]);
    }
    {
        // The block before left its FATAL line in the shared log. The block after this one needs
        // no clear, because the log is expected to be empty by then.
        log.clear();
        NComponent::CConfig config;
        config.setLogger(logger);
        // One object reads two files in turn, and neither may add a line to the log.
        EXPECT_TRUE(config.parse(fs::path(ORB_TEST_DATA_DIR) / "xml" / "config_orb2ruk_main.xml"));
        EXPECT_TRUE(config.parse(fs::path(ORB_SOURCE_DIR) / "home" / "config_orb2ruk_main.xml"));
        EXPECT_TRUE(log.empty());
    }
    {
        NComponent::CConfig config;
        config.setLogger(logger);
        EXPECT_FALSE(config.parse(fs::path(ORB_TEST_DATA_DIR) / "xml" / "malformed_unclosed.xml"));
        ASSERT_EQ(1u, log.size());
        EXPECT_EQ("ERROR", log[0].level);
    }
}

}  // namespace
