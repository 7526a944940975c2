/// A small source library on disk for the symbol step tests: a location map,
/// a definition file whose library "One" has its components in "comps", and
/// a working directory with its configuration and neutral directories.
#pragma once

#include "support/fake_services.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace orb_test {

class SymbolLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = boost::filesystem;
        dir = fs::temp_directory_path() / fs::unique_path("orb2ruk-symbols-%%%%-%%%%");
        wdir = dir / "wdir";
        root = dir / "lib";
        comps = root / "comps";
        fs::create_directories(wdir / "config");
        fs::create_directories(wdir / "log/reports");
        fs::create_directories(wdir / "neutral");
        fs::create_directories(comps);
        mapFile = (dir / "location.map").string();
        write(mapFile, "TVX_LOCATION_MAP_1\n$LIB\n" + root.string() + "\n");
        write(root / "orb_library_definition.library_definition",
              "source \"One\" {\n  syms $LIB/comps -tvx_component\n}\n");
        host.text["get wdir"] = wdir.string();
        host.text["get library location"] = root.string();
    }
    void TearDown() override {
        boost::system::error_code error;
        boost::filesystem::remove_all(dir, error);
        EXPECT_EQ(0, host.privateOpen);
    }

    static void write(const boost::filesystem::path& file, const std::string& text) {
        orb_test::writeFile(file, text);
    }
    static std::string slurp(const boost::filesystem::path& file) {
        return orb_test::readFile(file);
    }
    /// A symbol file below the component directory.
    void symbol(const std::string& relative) { write(comps / relative, "symbol\n"); }

    std::vector<std::string> levelLines(const std::string& logger, const std::string& level) const {
        std::vector<std::string> out;
        for (const std::string& line : host.lines(logger))
            if (line.rfind(level + " ", 0) == 0)
                out.push_back(line);
        return out;
    }
    std::vector<std::string> errors(const std::string& logger = "translation") const {
        return levelLines(logger, "ERROR");
    }

    CFakeHost host;
    boost::filesystem::path dir, wdir, root, comps;
    std::string mapFile;
};

}  // namespace orb_test
