/*
 * Runs the geometry and component directory lookups through one table of cases and checks both the
 * returned path and the exact log text. Each case goes through three stages in order: a library
 * that is present, an unknown library name, and a host without a library location. The stages
 * share the fixture's host, so its log is cleared before each one.
 */
#include "parts/geometries.h"
#include "symbols/symbols_source.h"

#include "symbols/symbols_fixture.h"

#include <functional>

namespace {

using NOrb2RukHelpers::getCompsDir;
using NOrb2RukHelpers::getGeomsDir;

class LibraryDirectoryTest : public orb_test::SymbolLibraryTest {};

// The two lookups share their evaluation; each keeps its own texts and levels.
TEST_F(LibraryDirectoryTest, EachLookupWritesItsOwnOpeningAndFailure) {
    const std::string file = (root / "orb_library_definition.library_definition").string();
    const struct {
        const char* name;
        std::function<std::string(const std::string&)> lookup;
        std::string found;
        // Holds the whole translation log of a successful lookup, not just its start, so the empty
        // list for components means that nothing may be written there.
        std::vector<std::string> openingTranslation;
        std::string opening;
        std::string failure;
    } cases[] = {
        {"geometries",
         [this](const std::string& library) {
             return getGeomsDir(library, mapFile, root.string());
         },
         "",
         {"INFO Obtaining geoms data: " + file},
         "INFO Obtaining geoms data: " + file,
         "ERROR Errors found while reading ORB library definition file: " + file},
        {"components",
         [this](const std::string& library) {
             return getCompsDir(library, mapFile, root.string());
         },
         comps.string(),
         {},
         "DEBUG Obtaining components data: " + file,
         "ERROR Obtaining components data: problem(s) found while reading ORB library "
         "definition file: " +
             file},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.log.clear();
        // Has to be set again for each case, because the last stage of the previous case erases
        // it.
        host.text["get library location"] = root.string();
        EXPECT_EQ(c.found, c.lookup("One"));
        EXPECT_EQ(c.openingTranslation, host.lines("translation"));
        ASSERT_FALSE(host.lines("private").empty());
        EXPECT_EQ(c.opening, host.lines("private")[0]);

        host.log.clear();
        EXPECT_EQ("", c.lookup("Nothing"));
        const std::vector<std::string> translation = host.lines("translation");
        ASSERT_FALSE(translation.empty());
        EXPECT_EQ(c.failure, translation.back());
        EXPECT_EQ(c.failure, host.lines("private").back());

        host.log.clear();
        host.text.erase("get library location");
        EXPECT_EQ("", c.lookup("One"));
        // The missing location adds one line between opening and failure: geometries expects three
        // lines, components two because its opening list is empty.
        std::vector<std::string> expected = c.openingTranslation;
        expected.push_back("ERROR Source library location has not been set.");
        expected.push_back(c.failure);
        EXPECT_EQ(expected, host.lines("translation"));
    }
}

}  // namespace
