/// A scratch directory and a capturing logger for the tests of the XML
/// configuration documents.
#pragma once

#include "support/capture.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace orb_test {

// gtest builds a new object for each test, so no directory or log line carries over to the next.
// `dir` and `logger` are empty until `SetUp` has run; a derived fixture with its own `SetUp` has
// to call this one first.
class CConfigDocTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each "%" becomes a random hexadecimal digit, which keeps test processes running at the
        // same time apart.
        dir = boost::filesystem::temp_directory_path() /
              boost::filesystem::unique_path("orb-doc-%%%%-%%%%");
        boost::filesystem::create_directories(dir);
        logger = makeCapturingLogger("doc", log);
    }
    void TearDown() override { boost::filesystem::remove_all(dir); }

    boost::filesystem::path put(const std::string& name, const std::string& content) {
        const boost::filesystem::path file = dir / name;
        boost::filesystem::create_directories(file.parent_path());
        // Binary mode keeps line ends as given. The temporary stream closes at the end of the
        // statement, so the content is written before the path is returned.
        std::ofstream(file.string(), std::ios::binary) << content;
        return file;
    }
    static std::string slurp(const boost::filesystem::path& file) {
        return orb_test::readFile(file);
    }
    static boost::filesystem::path data(const std::string& name) {
        return boost::filesystem::path(ORB_TEST_DATA_DIR) / "xml" / name;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> result;
        for (const TLogLine& line : log)
            result.push_back(line.level + " " + line.message);
        return result;
    }

    boost::filesystem::path dir;
    std::vector<TLogLine> log;
    log4cxx::LoggerPtr logger;
};

}  // namespace orb_test
