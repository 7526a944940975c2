/*
 * Runs the library check steps on a throwaway library tree with a fake host, and compares both
 * their results and the lines they log as "translation" and "private". The steps follow a chain:
 * the location map turns $LIB into a real directory, the definition file names directories through
 * $LIB, and the catalog steps look for attribute files there. Lists go from step to step as string
 * RIDs of a shared registry. The steps get no host argument, so a fake host with the right answers
 * must be alive before a step is called. The last part calls readers without passing a logger, so
 * that they fetch their loggers from the host.
 */
#include "parts/check_orb_cfg.h"

#include "runtime/orb2ruk_impl.h"
#include "support/fake_services.h"
#include "support/files.h"
#include "support/library_fixtures.h"
#include "support/permissions.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <sstream>

namespace fs = boost::filesystem;
using namespace NComponent;

namespace {

using orb_test::readFile;
using orb_test::writeFile;

// The steps take the directory of the library and append this name themselves, as the paths in
// their messages show.
const char* const DEFINITION_NAME = "orb_library_definition.library_definition";

// Gives each test a new tree with a working directory and a library beside each other, and a host
// that knows both. Tests change the files or the host's answers before they call a step.
class LibraryChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / fs::unique_path("orb2ruk-checks-%%%%-%%%%");
        wdir = dir / "wdir";
        root = dir / "lib";
        fs::create_directories(wdir / "config");
        fs::create_directories(root / "catalogs/main");
        fs::create_directories(root / "catalogs/extra");
        fs::create_directories(root / "symbols");
        mapFile = (dir / "location.map").string();
        // A soft prefix stands on a line of its own and the hard pathnames for it follow:
        // $LIB/symbols thus means the symbols directory below root.
        writeFile(mapFile, "TVX_LOCATION_MAP_1\n$LIB\n" + root.string() + "\n");
        // The name One occurs twice and its second block is empty. The library list shows both
        // blocks, while evaluating One still finds catalogs/main. Two has two catalog directories,
        // so its common path is their parent.
        writeFile(root / DEFINITION_NAME,
                  "source \"One\" {\n"
                  "  main $LIB/catalogs/main -tvx_catalog\n"
                  "  syms $LIB/symbols -tvx_component\n"
                  "}\n"
                  "released \"Two\" {\n"
                  "  main  $LIB/catalogs/main  -tvx_catalog\n"
                  "  extra $LIB/catalogs/extra -tvx_catalog\n"
                  "}\n"
                  "source \"One\" {\n"
                  "}\n");
        // The host answers by the text of the query. Erasing a key later makes that value count as
        // not set.
        host.text["get wdir"] = wdir.string();
        host.text["get library location"] = root.string();
    }
    void TearDown() override {
        boost::system::error_code error;
        fs::remove_all(dir, error);
        // Holds for each test of the fixture, the failing steps included: a private logger that a
        // step opened must be closed again when it returns.
        EXPECT_EQ(0, host.privateOpen);
    }
    std::string definitionFile() const { return (root / DEFINITION_NAME).string(); }
    fs::path catalogList() const { return wdir / "config/catalog.list"; }
    // Picks the error lines, for tests in which INFO, WARN or DEBUG lines may stand between them.
    std::vector<std::string> translationErrors() const {
        std::vector<std::string> out;
        // rfind with position 0 matches at the start of the line only, so a line that merely
        // mentions the word further on is not taken.
        for (const std::string& line : host.lines("translation"))
            if (line.rfind("ERROR ", 0) == 0)
                out.push_back(line);
        return out;
    }
    // The registry object is a temporary, yet it finds lists made through other objects: the lists
    // live in shared state, not in the object.
    static std::vector<std::string> listItems(const std::string& rid) {
        const T1DList* list = CListRegistry().get<T1DList>(rid);
        // A placeholder item keeps a missing list apart from an empty one, which a plain empty
        // vector would not.
        return list ? *list : std::vector<std::string>{"<no list>"};
    }
    // Registers a one-dimensional list and fills it through the pointer that the registry hands
    // out. The list stays registered after the local registry object is gone, until someone
    // removes it by its RID.
    static std::string newList(const std::vector<std::string>& items) {
        CListRegistry registry;
        const std::string rid = registry.create<T1DList>();
        *registry.get<T1DList>(rid) = items;
        return rid;
    }

    // As a member the host exists before SetUp runs and still exists in TearDown, where its count
    // of open loggers is read.
    orb_test::CFakeHost host;
    fs::path dir, wdir, root;
    std::string mapFile;
};

}  // namespace

// Checks a readable definition file and then a directory that has none.
TEST_F(LibraryChecksTest, DefinitionFileCheck) {
    EXPECT_TRUE(checkORBLibraryDefinitionFile(root.string()));
    const std::vector<std::string> lines = host.lines("translation");
    // Stops the test on an empty log, since front() below needs at least one line.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("INFO Reading ORB library definition file: " + definitionFile(), lines.front());
    // The dump of all three blocks follows; the empty block cannot close.
    EXPECT_TRUE(std::count(lines.begin(), lines.end(),
                           "DEBUG **Library name: 'One' library type: source") == 2);
    EXPECT_EQ(host.lines("translation"), host.lines("private"));

    host.log.clear();
    // The directory itself exists, but the definition file lies one level down in lib. The reader
    // logs the cause and the step adds its closing error.
    EXPECT_FALSE(checkORBLibraryDefinitionFile(dir.string()));
    const std::string missing = (dir / DEFINITION_NAME).string();
    EXPECT_EQ((std::vector<std::string>{
                  "INFO Reading ORB library definition file: " + missing,
                  "ERROR ORB library definition file: cannot read the file: " + missing,
                  "ERROR Errors found while reading ORB library definition file: " + missing,
              }),
              host.lines("translation"));
}

TEST_F(LibraryChecksTest, LocationMapCheck) {
    // This map lacks the first line that SetUp writes and is accepted all the same. Two paths for
    // one prefix and a prefix without any path are both worth an INFO line, not a failure. The
    // root directory serves as second path because it exists and so causes no warning.
    writeFile(mapFile, "$LIB\n" + root.string() + "\n/\n$EMPTY\n");
    EXPECT_TRUE(checkTvxLocationMap(mapFile));
    EXPECT_EQ((std::vector<std::string>{
                  "INFO Reading location map file: " + mapFile,
                  "INFO Location map file: more than one hard pathname assigned to  the following "
                  "soft prefix: $LIB",
                  "INFO Location map file: no hard pathnames have been assigned to  the following "
                  "soft prefix: $EMPTY",
                  "INFO Location map file paths:",
                  "INFO     Soft prefix: $LIB",
                  "INFO         Hard pathname: " + root.string(),
                  "INFO         Hard pathname: /",
                  "INFO     Soft prefix: $EMPTY",
              }),
              host.lines("private"));

    host.log.clear();
    // A map with nothing but a comment is valid; the dump then consists of its heading alone.
    writeFile(mapFile, "# nothing\n");
    EXPECT_TRUE(checkTvxLocationMap(mapFile));
    EXPECT_EQ((std::vector<std::string>{"INFO Reading location map file: " + mapFile,
                                        "INFO Location map file paths:"}),
              host.lines("translation"));

    // The final error quotes the argument as typed, backslashes and all.
    host.log.clear();
    // Backslashes count as separators in the argument: what ends in \no\such.map is looked up as
    // /no/such.map.
    const std::string typed = dir.string() + "\\no\\such.map";
    std::string read = typed;
    std::replace(read.begin(), read.end(), '\\', '/');
    EXPECT_FALSE(checkTvxLocationMap(typed));
    // The first error comes from reading and shows the converted path, the second from the step
    // and shows the argument.
    EXPECT_EQ((std::vector<std::string>{
                  "ERROR Location map file: cannot read the file: " + read,
                  "ERROR Errors found while reading location map file: " + typed,
              }),
              translationErrors());
}

// Takes the check through a success, an unknown library and a host without a library location.
TEST_F(LibraryChecksTest, LibraryCheck) {
    EXPECT_TRUE(checkORBLibrary("One", mapFile, root.string()));
    const std::vector<std::string> lines = host.lines("translation");
    EXPECT_EQ("INFO Evaluating ORB library: One defined in: " + definitionFile(), lines.front());
    // With one catalog directory the common path is that directory itself.
    EXPECT_EQ("DEBUG   Catalog common path: " + root.string() + "/catalogs/main", lines.back());
    // Geometries were not found: warned, yet the check passes.
    EXPECT_TRUE(std::count(lines.begin(), lines.end(),
                           "WARN Evaluating ORB Library: invalid (empty) common geometries "
                           "directory.") == 1);

    host.log.clear();
    // Library names are compared with regard to case, so "one" does not find "One".
    EXPECT_FALSE(checkORBLibrary("one", mapFile, root.string()));
    EXPECT_EQ(
        (std::vector<std::string>{
            "ERROR Evaluating ORB Library: library not found: one",
            "ERROR Errors found while reading ORB library definition file: " + definitionFile(),
        }),
        translationErrors());

    host.log.clear();
    // The root passed as argument does not stand in for the host's library location: without the
    // latter the check fails.
    host.text.erase("get library location");
    EXPECT_FALSE(checkORBLibrary("One", mapFile, root.string()));
    EXPECT_EQ(
        (std::vector<std::string>{
            "ERROR Source library location has not been set.",
            "ERROR Errors found while reading ORB library definition file: " + definitionFile(),
        }),
        host.lines("translation"));
    // The cause goes to the translation log only, because the evaluation gives up before it opens
    // a private logger. The closing error of the step reaches both logs.
    EXPECT_EQ((std::vector<std::string>{"ERROR Errors found while reading ORB library definition "
                                        "file: " +
                                        definitionFile()}),
              host.lines("private"));
}

TEST_F(LibraryChecksTest, LibraryList) {
    const std::string rid = getORBLibraryList(root.string());
    // The names come in the order of the file, and a name used twice is listed twice.
    EXPECT_EQ((std::vector<std::string>{"One", "Two", "One"}), listItems(rid));
    EXPECT_EQ(
        (std::vector<std::string>{"INFO Obtaining ORB library list from: " + definitionFile()}),
        host.lines("translation"));
    // The list belongs to the caller, who has to remove it from the shared registry.
    CListRegistry().remove(rid);

    host.log.clear();
    // Counted beforehand to show that a failed call leaves no list behind that nobody has a RID
    // for.
    const std::size_t lists = g_listRegistry->size();
    EXPECT_EQ("", getORBLibraryList(dir.string()));
    EXPECT_EQ(lists, g_listRegistry->size());
    EXPECT_EQ(
        "ERROR Evaluating ORB Library: errors found while reading ORB library definition "
        "file: " +
            (dir / DEFINITION_NAME).string(),
        translationErrors().back());
}

// The near misses below each break one condition of the filter: the suffix as written, at the end
// of the name, with something before it, on a regular file, directly in the directory.
TEST_F(LibraryChecksTest, CatalogListTakesOnlyAttributeFilesOfTheCatalogDirectory) {
    const fs::path main = root / "catalogs/main";
    writeFile(main / "resistors.tvx_catalog.attr", "");
    writeFile(main / "my caps.tvx_catalog.attr", "");
    // The suffix is matched with regard to case.
    writeFile(main / "UPPER.TVX_CATALOG.ATTR", "");
    writeFile(main / "old.tvx_catalog.attr.bak", "");
    // Cutting off the suffix would leave an empty catalog name.
    writeFile(main / ".tvx_catalog.attr", "");
    writeFile(main / "notes.txt", "");
    // The name fits, but a directory is no attribute file.
    fs::create_directories(main / "folder.tvx_catalog.attr");
    fs::create_directories(main / "sub");
    // Subdirectories are not searched.
    writeFile(main / "sub/deep.tvx_catalog.attr", "");

    const std::string rid = getCatalogList("One", mapFile, root.string());
    std::vector<std::string> names = listItems(rid);
    // Directory entries come in no fixed order, so they are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"my caps", "resistors"}), names);
    EXPECT_TRUE(translationErrors().empty());
    CListRegistry().remove(rid);
}

TEST_F(LibraryChecksTest, SeveralCatalogDirectoriesListTheirCommonParent) {
    writeFile(root / "catalogs/main/m.tvx_catalog.attr", "");
    writeFile(root / "catalogs/extra/e.tvx_catalog.attr", "");
    writeFile(root / "catalogs/parent.tvx_catalog.attr", "");
    // catalogs/main and catalogs/extra share the parent catalogs, and that is the directory the
    // lookup gives.
    EXPECT_EQ((root / "catalogs").string(),
              NOrb2RukHelpers::getCatalogDir("Two", mapFile, root.string()));
    const std::string rid = getCatalogList("Two", mapFile, root.string());
    // The files in main and extra are missing from the list, because only the parent itself is
    // searched.
    EXPECT_EQ((std::vector<std::string>{"parent"}), listItems(rid));
    CListRegistry().remove(rid);
}

TEST_F(LibraryChecksTest, CatalogListOfAnUnknownLibrary) {
    const std::size_t lists = g_listRegistry->size();
    EXPECT_EQ("", getCatalogList("Three", mapFile, root.string()));
    EXPECT_EQ(lists, g_listRegistry->size());
    // Two errors for one cause: the evaluation names the library, then the directory lookup names
    // the file it was reading.
    EXPECT_EQ((std::vector<std::string>{
                  "ERROR Evaluating ORB Library: library not found: Three",
                  "ERROR Obtaining catalog directory: problem(s) found while reading ORB library "
                  "definition file: " +
                      definitionFile(),
              }),
              translationErrors());
    EXPECT_EQ("DEBUG Obtaining catalog directory: " + definitionFile(), host.lines("private")[0]);
}

TEST_F(LibraryChecksTest, CatalogListOfALibraryWithoutCatalogDirectory) {
    // The library has a component directory that exists and a catalog directory that does not. The
    // component entry does not count as a catalog path, so no directory remains.
    writeFile(root / DEFINITION_NAME,
              "source \"Syms\" {\n  s $LIB/symbols -tvx_component\n"
              "  c $LIB/catalogs/gone -tvx_catalog\n}\n");
    const std::size_t lists = g_listRegistry->size();
    EXPECT_EQ("", getCatalogList("Syms", mapFile, root.string()));
    EXPECT_EQ(lists, g_listRegistry->size());
    // The evaluation itself finds nothing wrong: the lookup says it, once.
    EXPECT_EQ((std::vector<std::string>{
                  "ERROR Obtaining catalog directory: the catalog paths of library Syms name no "
                  "existing directory, so it has no common catalog directory (location map: " +
                  mapFile + ")"}),
              host.lines("translation"));
}

TEST_F(LibraryChecksTest, CatalogListOfEmptyAndBlankHoldingCatalogDirectories) {
    // An empty catalog directory still gives a list; a catalog directory
    // whose path holds a blank (from its hard pathname) is listed like any other.
    fs::create_directories(root / "my cats");
    writeFile(root / "my cats/big caps.tvx_catalog.attr", "");
    // The prefix $MY stands for a whole path, so the blank enters only when the prefix is replaced
    // and does not split the line of the definition file.
    writeFile(mapFile, "$LIB\n" + root.string() + "\n$MY\n" + (root / "my cats").string() + "\n");
    writeFile(root / DEFINITION_NAME,
              "source \"Empty\" {\n  c $LIB/catalogs/main -tvx_catalog\n}\n"
              "source \"Blank\" {\n  c $MY -tvx_catalog\n}\n");
    const struct {
        const char* library;
        std::vector<std::string> catalogs;
    } cases[] = {
        {"Empty", {}},
        {"Blank", {"big caps"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        // Taken anew for each case, so that the check for one more list does not depend on the
        // cases before.
        const std::size_t lists = g_listRegistry->size();
        const std::string rid = getCatalogList(c.library, mapFile, root.string());
        // An empty RID means failure. A directory without catalogs is a success and gives the RID
        // of an empty list.
        EXPECT_NE("", rid);
        EXPECT_EQ(lists + 1, g_listRegistry->size());
        EXPECT_EQ(c.catalogs, listItems(rid));
        CListRegistry().remove(rid);
    }
    // A successful lookup writes nothing to the translation log.
    EXPECT_TRUE(host.lines("translation").empty());
}

TEST_F(LibraryChecksTest, CatalogListSkipsEntriesThatCannotBeExamined) {
    writeFile(root / "catalogs/main/res.tvx_catalog.attr", "");
    // Both links carry the right suffix. This one points to itself and cannot be resolved; the
    // next one points to a file that does not exist. Neither may end the listing or add a name.
    fs::create_symlink("loop.tvx_catalog.attr", root / "catalogs/main/loop.tvx_catalog.attr");
    fs::create_symlink("nowhere", root / "catalogs/main/gone.tvx_catalog.attr");
    const std::string rid = getCatalogList("One", mapFile, root.string());
    ASSERT_NE("", rid);
    EXPECT_EQ(std::vector<std::string>{"res"}, listItems(rid));
    CListRegistry().remove(rid);
    // The entries are passed over without a message.
    EXPECT_TRUE(host.lines("translation").empty());
}

TEST_F(LibraryChecksTest, CatalogListRegistersNothingWhenTheDirectoryCannotBeRead) {
    const fs::path catalogs = root / "catalogs/main";
    // The directory still exists, so the evaluation accepts it and the failure comes up only when
    // its entries are read.
    fs::permissions(catalogs, fs::no_perms);
    const std::size_t lists = g_listRegistry->size();
    std::string rid;
    {
        // The superuser may read a directory whatever its mode says, so the call runs under this
        // guard, which ends with the block.
        orb_test::CFilePermissionsApply asAnyUser;
        rid = getCatalogList("One", mapFile, root.string());
    }
    // TearDown can delete the tree only if the directory is accessible again.
    fs::permissions(catalogs, fs::owner_all);
    EXPECT_EQ("", rid);
    EXPECT_EQ(lists, g_listRegistry->size());
    // The message carries the system's own error: 13 is the number for permission denied.
    EXPECT_EQ(
        std::vector<std::string>{"ERROR Obtaining catalog list: cannot read catalog directory: " +
                                 catalogs.string() + ": System error: 13 (Permission denied)."},
        translationErrors());
}

TEST_F(LibraryChecksTest, SaveCatalogListWritesOneLinePerName) {
    const std::string rid = newList({"resistors", "my caps", " padded "});
    EXPECT_TRUE(saveCatalogList(rid));
    // Blanks at either end belong to the name and are written as they are.
    EXPECT_EQ("resistors\nmy caps\n padded \n", readFile(catalogList()));
    // Only the private log hears of a successful save.
    EXPECT_EQ((std::vector<std::string>{"DEBUG Saving catalog list."}), host.lines("private"));
    EXPECT_TRUE(host.lines("translation").empty());

    // Saving again replaces the content; the list stays registered.
    *CListRegistry().get<T1DList>(rid) = {"one"};
    EXPECT_TRUE(saveCatalogList(rid));
    // The old three names are gone: the file is replaced and not appended to.
    EXPECT_EQ("one\n", readFile(catalogList()));

    EXPECT_TRUE(saveCatalogList(newList({})));
    // An empty list is no error and gives an empty file, also where a file with names stood
    // before.
    EXPECT_EQ("", readFile(catalogList()));
    EXPECT_TRUE(fs::exists(catalogList()));
}

// Lists and RIDs that cannot be saved. One refused name is enough to fail the call and leave the
// old file as it was, even when the list also holds usable names such as "good" or "ok".
TEST_F(LibraryChecksTest, SaveCatalogListRefusals) {
    writeFile(catalogList(), "kept\n");
    const std::string unknown = "ERROR Saving catalog list to file: unknown RID.";
    // Names are also compared by the files they lead to. "caps" claims catalogs/caps_neut.jxf, so
    // a later "caps_neut" clashes with it. In a .pdb name dots and slashes become underscores:
    // "cat.x" and "cat_x" meet in cat_x.pdb, "sub/ics" and "sub_ics" in sub_ics.pdb. "sub//ics"
    // and "./sub/ics" are other spellings of one path. The first name in the list is kept and the
    // later one reported.
    const struct {
        const char* name;
        // Three cases have no usable list behind the RID: text that is no RID, a list already
        // removed, and a list of the two-dimensional type. They give the same error.
        std::string rid;
        // The complete translation log in the order of the list: a bad name does not end the check
        // of the names after it.
        std::vector<std::string> errors;
    } cases[] = {
        {"not a RID", "abc", {unknown}},
        {"a removed list",
         [] {
             const std::string rid = newList({"x"});
             CListRegistry().remove(rid);
             return rid;
         }(),
         {unknown}},
        {"a two-dimensional list", CListRegistry().create<T2DList>(), {unknown}},
        {"names holding a line feed, a carriage return or a NUL",
         newList({"good", "two\nnames", "cr\r", std::string("nul\0x", 5)}),
         {"ERROR Saving catalog list to file: catalog \"two\\x0anames\" is skipped: it holds a "
          "control character, which no line file or converter script can carry.",
          "ERROR Saving catalog list to file: catalog \"cr\\x0d\" is skipped: it holds a control "
          "character, which no line file or converter script can carry.",
          "ERROR Saving catalog list to file: catalog \"nul\\x00x\" is skipped: it holds a control "
          "character, which no line file or converter script can carry."}},
        {"names no later step carries unchanged",
         newList({"a\\b", "q\"t", "c:x", "../up", "/abs", "ok"}),
         {"ERROR Saving catalog list to file: catalog \"a\\b\" is skipped: it holds a backslash, "
          "which every later path reads as a directory separator.",
          "ERROR Saving catalog list to file: catalog \"q\"t\" is skipped: it holds a double "
          "quote, "
          "which no converter line can carry.",
          "ERROR Saving catalog list to file: catalog \"c:x\" is skipped: it reads as a drive to "
          "the converters, which refuse the whole catalog list.",
          "ERROR Saving catalog list to file: catalog \"../up\" is skipped: it leads out of its "
          "directory.",
          "ERROR Saving catalog list to file: catalog \"/abs\" is skipped: it leads out of its "
          "directory."}},
        {"names that lead to one file",
         newList({"caps", "cat.x", "caps_neut", "cat_x", "caps"}),
         {"ERROR Saving catalog list to file: catalog \"caps_neut\" is skipped: it leads to "
          "\"catalogs/caps_neut.jxf\" as catalog \"caps\" does, which is kept.",
          "ERROR Saving catalog list to file: catalog \"cat_x\" is skipped: it leads to "
          "\"PartsDBLibs/cat_x.pdb\" as catalog \"cat.x\" does, which is kept.",
          "ERROR Saving catalog list to file: catalog \"caps\" is skipped: it is listed "
          "before."}},
        {"names of a subdirectory that lead to one file",
         newList({"sub/ics", "sub_ics", "sub//ics", "./sub/ics"}),
         {"ERROR Saving catalog list to file: catalog \"sub_ics\" is skipped: it leads to "
          "\"PartsDBLibs/sub_ics.pdb\" as catalog \"sub/ics\" does, which is kept.",
          "ERROR Saving catalog list to file: catalog \"sub//ics\" is skipped: it leads to "
          "\"catalogs/sub/ics_neut.jxf\" as catalog \"sub/ics\" does, which is kept.",
          "ERROR Saving catalog list to file: catalog \"./sub/ics\" is skipped: it leads to "
          "\"catalogs/sub/ics_neut.jxf\" as catalog \"sub/ics\" does, which is kept."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.log.clear();
        EXPECT_FALSE(saveCatalogList(c.rid));
        EXPECT_EQ(c.errors, host.lines("translation"));
        // Holds after each case, as no refused save may touch the file.
        EXPECT_EQ("kept\n", readFile(catalogList()));
    }
}

TEST_F(LibraryChecksTest, SaveCatalogListReportsFilesItCannotWrite) {
    const std::string rid = newList({"a"});

    // An empty answer counts as no configuration directory at all.
    host.text["get config"] = "";
    EXPECT_FALSE(saveCatalogList(rid));
    EXPECT_EQ((std::vector<std::string>{"ERROR Saving catalog list to file: cannot obtain path to "
                                        "the configuration directory."}),
              host.lines("translation"));

    host.log.clear();
    // A relative answer is taken from the working directory, as the path in the expected error
    // shows.
    host.text["get config"] = "missing_config";
    EXPECT_FALSE(saveCatalogList(rid));
    EXPECT_EQ((std::vector<std::string>{
                  "ERROR Saving catalog list to file: cannot open file for writing: " +
                  (wdir / "missing_config/catalog.list").string()}),
              host.lines("translation"));
    // The step does not create the directory it misses.
    EXPECT_FALSE(fs::exists(wdir / "missing_config"));

    // A directory in the file's place cannot be opened as the file: the
    // failure is reported, nothing is left behind and what stood there survives.
    host.log.clear();
    host.text["get config"] = "config";
    // The inner directory makes the obstacle non-empty, and its survival below shows that nothing
    // was cleared away for the new file.
    fs::create_directories(catalogList() / "occupied");
    EXPECT_FALSE(saveCatalogList(rid));
    EXPECT_EQ((std::vector<std::string>{
                  "ERROR Saving catalog list to file: cannot open file for writing: " +
                  catalogList().string()}),
              host.lines("translation"));
    EXPECT_TRUE(fs::is_directory(catalogList() / "occupied"));
    // The one entry is the directory catalog.list; a leftover temporary file would be a second.
    EXPECT_EQ(1, std::distance(fs::directory_iterator(wdir / "config"), fs::directory_iterator()));
}

// Removes the translation logger first and the working directory second, and runs the same steps
// each time. A step reports failure by false or by an empty string, depending on its return type.
TEST_F(LibraryChecksTest, StepsNeedTranslationLoggerAndWorkingDirectory) {
    // Made beforehand, so that saving is refused for want of the host's answers and not for an
    // unknown RID.
    const std::string rid = newList({"a"});
    // Every step of the library checks, each refused.
    const auto expectEveryStepRefused = [&] {
        EXPECT_FALSE(checkORBLibraryDefinitionFile(root.string()));
        EXPECT_FALSE(checkTvxLocationMap(mapFile));
        EXPECT_FALSE(checkORBLibrary("One", mapFile, root.string()));
        EXPECT_EQ("", getORBLibraryList(root.string()));
        EXPECT_EQ("", getCatalogList("One", mapFile, root.string()));
        EXPECT_EQ("", NOrb2RukHelpers::getCatalogDir("One", mapFile, root.string()));
        EXPECT_FALSE(saveCatalogList(rid));
    };
    host.refused.insert("get component translation logger");
    expectEveryStepRefused();
    // Without the translation logger there is nowhere to report to, so the return value is the
    // sole sign of failure.
    EXPECT_TRUE(host.log.empty());
    // privateOpened counts openings, whereas privateOpen counts loggers still open. Zero here
    // means that the refusal came before the private logger was asked for.
    EXPECT_EQ(0, host.privateOpened);

    host.refused.clear();
    // The translation logger is available again, so the missing directory can now be reported.
    host.text.erase("get wdir");
    expectEveryStepRefused();
    // Seven steps are called above, and each logs the error once.
    EXPECT_EQ(std::vector<std::string>(7, "ERROR Working directory has not been set."),
              host.lines("translation"));
    EXPECT_EQ(0, host.privateOpened);
    // The refused save did not get as far as creating its file.
    EXPECT_FALSE(fs::exists(catalogList()));
}

// ---- the step forms of the library's readers ----------------------------------

namespace {

const std::string DEFINITION_DATA_DIR = std::string(ORB_TEST_DATA_DIR) + "/library_definition";
const std::string MAPPING_DATA_DIR = std::string(ORB_TEST_DATA_DIR) + "/mapping";
const std::string MISSING = "/no/such/orb2ruk/place";
namespace MF = NComponent::MappingFile;

// Builds the warning as it stands in the host's log, with the level word in front.
std::string missing(const std::string& prefix, const std::string& line) {
    return "WARN Location map file: for the soft prefix: " + prefix +
           " the following hard pathname does not exist in the filesystem: " + line;
}

using EvaluationTest = orb_test::CLibraryTreeTest;
using LocationMapTest = orb_test::CLocationMapTest;

// A step form on a host without the working directory: refused with the one
// error, and its private logger never opened.
template <class Read>
void expectRefusedWithoutWorkingDirectory(Read read) {
    // A new fake host has no answer for the working directory, so nothing needs to be erased. It
    // must be created before read() runs, which finds the host without being given it.
    orb_test::CFakeHost host;
    EXPECT_FALSE(read());
    EXPECT_EQ((std::vector<std::string>{"ERROR Working directory has not been set."}),
              host.lines("translation"));
    EXPECT_EQ(0, host.privateOpened);
}

// Each part has a host of its own, and the blocks end its life before the next host is made.
TEST(ORBLibraryDefinitionStep, NeedsTranslationLoggerAndWorkingDirectory) {
    const fs::path file = DEFINITION_DATA_DIR + "/two_libraries.library_definition";
    {
        orb_test::CFakeHost host;
        host.text["get wdir"] = "/tmp";
        host.refused.insert("get component translation logger");
        NOrb2RukHelpers::TORBLibraryDefinitionFileLibraries libraries;
        EXPECT_FALSE(NOrb2RukHelpers::readORBLibraryDefinition(libraries, file, true));
        EXPECT_TRUE(host.log.empty());
        EXPECT_EQ(0, host.privateOpened);
    }
    expectRefusedWithoutWorkingDirectory([&] {
        NOrb2RukHelpers::TORBLibraryDefinitionFileLibraries libraries;
        return NOrb2RukHelpers::readORBLibraryDefinition(libraries, file, true);
    });
    {
        orb_test::CFakeHost host;
        host.text["get wdir"] = "/tmp";
        NOrb2RukHelpers::TORBLibraryDefinitionFileLibraries libraries;
        EXPECT_TRUE(NOrb2RukHelpers::readORBLibraryDefinition(libraries, file, true));
        EXPECT_EQ(2u, libraries.size());
        // Every message reaches both loggers, and the private one is closed.
        EXPECT_EQ(host.messages("translation"), host.messages("private"));
        // The logger was opened this time, so the test is that none is still open.
        EXPECT_EQ(0, host.privateOpen);
    }
}

// The first call lacks the library location and must fail before the private logger is opened; the
// second has it and must succeed.
TEST_F(EvaluationTest, StepChecksTheLibraryLocation) {
    makeDirs({"cats"});
    // The text is the body of the library that is evaluated below as "Lib".
    writeFiles("c $LIB/cats -tvx_catalog\n");
    orb_test::CFakeHost host;
    host.text["get wdir"] = dir.string();
    NOrb2RukHelpers::TORBLibrary library;
    EXPECT_FALSE(
        NOrb2RukHelpers::evaluateORBLibrary(library, mapFile, definitionFile, "Lib", false));
    EXPECT_EQ((std::vector<std::string>{"ERROR Source library location has not been set."}),
              host.lines("translation"));
    EXPECT_EQ(0, host.privateOpened);

    // Only this answer is added between the two calls, so it alone decides the outcome.
    host.text["get library location"] = root.string();
    EXPECT_TRUE(NOrb2RukHelpers::evaluateORBLibrary(library, mapFile, definitionFile, "Lib", true));
    // $LIB/cats becomes root/cats, and a single catalog directory is its own common path.
    EXPECT_EQ(root.string() + "/cats", library.catalogCommonPath);
    EXPECT_EQ(0, host.privateOpen);
}

// A hard pathname that does not exist gives a warning, while the read still succeeds and keeps
// both logs alike.
TEST_F(LocationMapTest, StepPattern) {
    const fs::path file = put("$A\n" + MISSING + "\n");
    expectRefusedWithoutWorkingDirectory([&] {
        KormGeneral::TLocationMap entries;
        return KormGeneral::readLocationMap(entries, file, true);
    });
    {
        orb_test::CFakeHost host;
        host.text["get wdir"] = dir.string();
        KormGeneral::TLocationMap entries;
        EXPECT_TRUE(KormGeneral::readLocationMap(entries, file, true));
        EXPECT_EQ((std::vector<std::string>{"INFO Reading location map file: " + file.string(),
                                            missing("$A", MISSING)}),
                  host.lines("private"));
        // Same lines in the same order, so a reader of either log misses nothing.
        EXPECT_EQ(host.lines("private"), host.lines("translation"));
        EXPECT_EQ(0, host.privateOpen);
    }
}

TEST(MappingFile, StepFormLogsToBothLoggersAndClosesItsPrivateLogger) {
    // No working directory is set here, and the mapping reader works all the same, unlike the
    // steps above.
    orb_test::CFakeHost host;
    MF::MappingFile result;
    ASSERT_TRUE(MF::readMappingFile(result, MAPPING_DATA_DIR + "/sample.map"));
    const std::string warning =
        "WARN Reading mapping file: pin swap code has not been specified "
        "for a pin at line 4 in file: " +
        MAPPING_DATA_DIR + "/sample.map";
    // The translation log gets the warning alone; the private log also has the DEBUG line about
    // the file.
    EXPECT_EQ(host.lines("translation"), std::vector<std::string>{warning});
    EXPECT_EQ(host.lines("private"),
              (std::vector<std::string>{
                  "DEBUG Reading mapping file: " + MAPPING_DATA_DIR + "/sample.map", warning}));
    EXPECT_EQ(host.privateOpen, 0);

    // Without the translation logger this reader does not give up early: it goes on with the
    // private one, which receives the error about the file.
    host.refused.insert("get component translation logger");
    EXPECT_FALSE(MF::readMappingFile(result, MAPPING_DATA_DIR + "/no_such.map"));
    EXPECT_EQ(host.lines("private").back(),
              "ERROR Reading mapping file: cannot open mapping file "
              "for reading: " +
                  MAPPING_DATA_DIR + "/no_such.map");
    // The private logger is closed after a failed read too.
    EXPECT_EQ(host.privateOpen, 0);
}

}  // namespace
