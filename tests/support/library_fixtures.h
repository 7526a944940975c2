/// Scratch-directory fixtures shared by the tests of the library readers and
/// of their step forms.
#pragma once

#include "library/orb_library_cfg.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <initializer_list>
#include <string>

namespace orb_test {

/// A library root `dir`/lib with its definition file, and a location map
/// beside it; all removed after the test.
class CLibraryTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = boost::filesystem::temp_directory_path() /
              boost::filesystem::unique_path("orb2ruk-eval-%%%%-%%%%");
        root = dir / "lib";
        boost::filesystem::create_directories(root);
        mapFile = dir / "location.map";
        definitionFile = root / NOrb2RukHelpers::ORB_LIBRARY_DEFINITION_FILE_NAME;
    }
    void TearDown() override {
        boost::system::error_code error;
        boost::filesystem::remove_all(dir, error);
    }
    void makeDirs(std::initializer_list<const char*> names) {
        for (const char* name : names)
            boost::filesystem::create_directories(root / name);
    }
    // A location map with $LIB at the library root, and the given library.
    void writeFiles(const std::string& entries) {
        writeFile(mapFile, "TVX_LOCATION_MAP_1\n$LIB\n" + root.string() + "\n");
        writeFile(definitionFile, "source \"Lib\" {\n" + entries + "}\n");
    }

    boost::filesystem::path dir, root, mapFile, definitionFile;
};

/// A scratch directory of location map files, one a `put`.
class CLocationMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = boost::filesystem::temp_directory_path() /
              boost::filesystem::unique_path("orb2ruk-map-%%%%-%%%%");
        boost::filesystem::create_directories(dir);
    }
    void TearDown() override {
        boost::system::error_code error;
        boost::filesystem::remove_all(dir, error);
    }
    boost::filesystem::path put(const std::string& text) {
        const boost::filesystem::path file = dir / ("map" + std::to_string(++files));
        writeFile(file, text);
        return file;
    }
    boost::filesystem::path dir;
    int files = 0;
};

}  // namespace orb_test
