/*
 * Runs an external converter over the catalogs of the catalog list, reports on what it left behind
 * and completes its symbol lists with pin maps. The steps are joined by files, not by memory: the
 * converter's outputs in the catalogs directory and its log in the log directory, which the later
 * steps find under the same names. So saveCatalogs has to run before verifyCatalogs and
 * updateCatalogSymbolLists have anything to work on. These three open a CStep, resolve their
 * directories, read the list and go through it name by name; a refused name makes the answer false
 * without ending the loop. usePartNoProp only leaves a host setting that saveCatalogs turns into a
 * converter option.
 */
#include "parts/catalogs.h"

#include "library/config_catalog.h"
#include "library/korm_general.h"
#include "library/mapping_file.h"
#include "library/symbol_list.h"
#include "library/symbol_list_files.h"
#include "parts/catalogs_mapping.h"
#include "parts/check_orb_cfg.h"
#include "parts/neutral_catalog.h"
#include "runtime/command_line.h"
#include "runtime/layout.h"
#include "runtime/misc.h"
#include "runtime/run_program.h"
#include "runtime/step.h"
#include "runtime/tool_environment.h"

#include <boost/filesystem/operations.hpp>

#include <fstream>
#include <list>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fs = boost::filesystem;

namespace NComponent {

namespace {

// Written by usePartNoProp and read by saveCatalogs, so both must use the same key.
const char* const PART_NO_SETTING = "catalog use PART_NO";
const char* const VORPEX_TOOL = "vorpex.exe";
// saveCatalogs lets the converter append to this log and verifyCatalogs reads it; both look for it
// in the log directory.
const char* const VORPEX_LOG = "vorpex.log";
// Looked for in the configuration directory. saveCatalogs hands its path to the converter,
// updateCatalogSymbolLists passes over the parts it lists.
const char* const EXCLUDED_PARTS_FILE = "excluded_parts.caf";
const char* const QUOTES = "'\"";

// Each of these three texts is both the line openCatalogStep logs and the prefix of the step's
// messages.
const char* const SAVING = "Saving catalogs to neutral format";
const char* const VERIFYING = "Verifying catalog data";
const char* const UPDATING = "Update catalog symbol lists";

// Chooses only how the message about a missing neutral directory ends; the lookup is the same for
// both.
enum class ENeutralMessage { WITH_COLON, WITH_FULL_STOP };

/// Resolves the directories in the order the steps ask the host, each
/// refusal reported under the step's prefix. `needLog`: the step uses the
/// log directory.
bool resolveDirs(CStep& step, const std::string& prefix, bool needLog,
                 ENeutralMessage neutralMessage, TCatalogStepDirs& dirs) {
    // The members of dirs are filled as the lookups succeed, so after a false some are set and
    // others are not. Callers have to return without using them.
    const TPlatformServices& host = step.host();
    dirs.wdir = toPath(getWdir(host));
    std::string configName;
    if (!requireConfigName(step, prefix, configName))
        return false;
    dirs.config = joinPath(dirs.wdir, configName);
    // Without needLog, dirs.log is left as it was, so a step that passes false must not build
    // paths from it.
    if (needLog) {
        std::string logName;
        if (!step.logDirName(logName, prefix + ": cannot obtain path to the log directory."))
            return false;
        dirs.log = joinPath(dirs.wdir, logName);
    }
    std::string neutralName;
    if (!step.neutralDirName(neutralName,
                             prefix + (neutralMessage == ENeutralMessage::WITH_COLON
                                           ? ": cannot obtain path to the neutral directory: "
                                           : ": cannot obtain path to the neutral directory.")))
        return false;
    dirs.neutral = joinPath(dirs.wdir, neutralName);
    // Derived from the neutral directory and not tested for existence here, because the steps
    // differ: saveCatalogs makes it when it is missing, updateCatalogSymbolLists refuses to go on.
    dirs.catalogs = toPath(getCatalogsDir(dirs.neutral.string()));
    return true;
}

// The name may hold "/", and the suffix goes after its last part: "sub/ics" with ".prop.list"
// becomes "sub/ics.prop.list" below the directory.
fs::path catalogFile(const fs::path& directory, const std::string& name, const char* suffix) {
    return joinPath(directory, name + suffix);
}

// ---- save_catalogs -------------------------------------------------------------

/// A double quote would end the quoted operand early, a line break would
/// end the line: such a path is refused before anything runs.
bool acceptOperand(CStep& step, const std::string& text) {
    // Serves two moments of saveCatalogs: the check of the paths common to all catalogs before the
    // loop, and the message for a value that a single catalog's command line refused.
    if (CCommandLine::isPassable(text))
        return true;
    step.error(
        std::string(SAVING) +
        ": path holds a double quote or a line break and cannot be passed to the converter: '" +
        text + "'");
    return false;
}

}  // namespace

void usePartNoProp(bool flag) {
    CStep step;
    // Without a started step or a working directory the setting keeps its old value. The function
    // returns nothing, so the caller cannot tell.
    if (!step.start() || !step.requireWdir())
        return;
    step.open();
    step.debugPrivate(std::string("Setting catalog swapping tvx_index with PART_NO to: ") +
                      (flag ? "1" : "0"));
    // Stored as text because saveCatalogs compares the value with "1"; any other answer of the
    // host counts as off there.
    step.host().setValue(PART_NO_SETTING, flag ? "1" : "0");
}

bool saveCatalogs(const std::string& libraryName, const std::string& locationMapFile,
                  const std::string& libraryRoot) {
    CStep step;
    if (!openCatalogStep(step, SAVING, true))
        return false;
    const TPlatformServices& host = step.host();
    // Read once before the loop, so that all catalogs of one call are converted with the same
    // choice.
    const bool usePartNo = host.getValue(PART_NO_SETTING) == "1";

    TCatalogStepDirs dirs;
    if (!resolveDirs(step, SAVING, true, ENeutralMessage::WITH_COLON, dirs))
        return false;
    // The converter's three output files per catalog go into this directory, so a missing one is
    // made and only a failure to make it ends the step.
    if (!NPlatform::isDirectoryPath(dirs.catalogs) && !ensureDirectory(dirs.catalogs)) {
        step.error("Cannot create directory: " + NPlatform::nativeString(dirs.catalogs));
        return false;
    }
    const std::string catalogDir =
        NOrb2RukHelpers::getCatalogDir(libraryName, locationMapFile, libraryRoot);
    // The source catalogs are read from here. Without the directory the step ends before it has
    // removed any earlier result or the old log.
    if (!NPlatform::isDirectoryPath(toPath(catalogDir)))
        return false;
    // Carries a refusal from the list reading or from the loop to the final answer, while the
    // remaining catalogs are still converted.
    bool allAccepted = true;
    std::vector<std::string> lines;
    if (!readCatalogList(step, SAVING, dirs, lines, &allAccepted))
        return false;

    // The paths from here to the loop do not depend on the catalog, so they are built and checked
    // once.
    const fs::path program = joinPath(getZonInstallBin(host), VORPEX_TOOL);
    const fs::path valueProperties =
        joinPath(dirs.config, NConfig::NCatalog::CATALOG_VAL_PROP_FILE);
    const fs::path excludedParts = joinPath(dirs.config, EXCLUDED_PARTS_FILE);
    const fs::path rejectedParts = joinPath(dirs.log, REJECTED_PARTS_FILE);
    const fs::path converterLog = joinPath(dirs.log, VORPEX_LOG);
    // Each of these texts enters every command line, catalogDir and dirs.catalogs as the front of
    // longer paths. One that cannot be passed would spoil all runs, so the first refusal ends the
    // step while the old log and results are still in place.
    for (const std::string& text :
         {program.string(), catalogDir, dirs.catalogs.string(), locationMapFile,
          valueProperties.string(), excludedParts.string(), rejectedParts.string(),
          converterLog.string()})
        if (!acceptOperand(step, text))
            return false;

    // The runs append to the log, so it has to go once before the loop. Left there, it would show
    // verifyCatalogs the messages of an earlier call; removed inside the loop, it would keep only
    // those of the last catalog.
    if (NPlatform::isRegularFile(converterLog))
        removeFile(converterLog);

    for (const std::string& line : lines) {
        const std::string name = catalogNameOf(line);
        if (!acceptCatalogName(step, SAVING, name, true)) {
            allAccepted = false;
            continue;
        }
        step.info("Saving catalog: " + name);
        // Made anew for each catalog, so that neither the environment nor the exit code of one run
        // is carried into the next.
        NMisc::CRunProgram starter(step.privateLog());
        // A failure here is only logged and the step goes on to set its own variables.
        if (!starter.obtainCurrentEnvironment())
            step.error("Cannot obtain the environment for current process.");
        // Ends the whole step, unlike a refused catalog, which is only skipped. Catalogs converted
        // before this point keep their results.
        if (!setKormEnvironment(starter, host, step.logger()))
            return false;
        // A run that ends before it writes them must not leave an earlier
        // call's files to be verified and read as its own. Only a catalog
        // about to run loses them: a step that stops before its run leaves
        // every catalog's files as they were.
        if (!removeEarlierResults(step, SAVING,
                                  {catalogFile(dirs.catalogs, name, NEUTRAL_CATALOG_SUFFIX),
                                   catalogFile(dirs.catalogs, name, PROPERTY_LIST_SUFFIX),
                                   catalogFile(dirs.catalogs, name, SYMBOL_LIST_SUFFIX)})) {
            allAccepted = false;
            continue;
        }

        // The name is joined as it stands, so "sub/ics" is read below catalogDir and written to
        // the same relative place below dirs.catalogs.
        const fs::path catalog = joinPath(toPath(catalogDir), name);
        const CCommandLine::EForm path = CCommandLine::UNIX_PATH;
        // The pieces given to text() bring their own blanks; without them an option would run into
        // the path beside it. With the setting on, the line ends in -r, the rejected parts path,
        // -w, >> and the log path, then 2>&1. That last piece must follow the redirection: put
        // before it, error output would go to the earlier standard output and not to the log.
        CCommandLine command(CCommandLine::KSH);
        command.operand(program, path)
            .text(" -i ")
            .operand(catalog, path)
            .text(" -o ")
            .operand(catalogFile(dirs.catalogs, name, NEUTRAL_CATALOG_SUFFIX), path)
            .text(" -s TVX")
            .text(" -d TVX2PDB")
            .text(" -m ")
            .operand(locationMapFile, path)
            .text(" -z ")
            .operand(catalogFile(dirs.catalogs, name, PROPERTY_LIST_SUFFIX), path)
            .text(" -y ")
            .operand(catalogFile(dirs.catalogs, name, SYMBOL_LIST_SUFFIX), path)
            .text(" -v ")
            .operand(valueProperties, path)
            .text(" -e ")
            .operand(excludedParts, path)
            .text(" -r ")
            .operand(rejectedParts, path)
            .text(usePartNo ? " -w" : "")
            .text(" >> ")
            .operand(converterLog, path)
            .text(" 2>&1");
        // A refused operand does not break the chain above; it is remembered and asked for once
        // here. The fixed paths have already passed the check before the loop, so what is new in
        // this line are the paths that hold the catalog's name.
        if (command.refused()) {
            acceptOperand(step, command.refusedValue());
            allAccepted = false;
            continue;
        }
        // A program that cannot be started is logged and the loop goes on. As the earlier results
        // are gone by now, verifyCatalogs will list the catalog as not saved.
        if (!starter.runProgram(command.line(), true, NMisc::CREATE_NO_WINDOW))
            step.error(NPlatform::nativeString(program) + " cannot be loaded.");
        // A failing exit code is logged with the catalog's path but leaves allAccepted alone; the
        // converter's own messages are in the log.
        if (starter.exitCode != 0)
            ORB_STEP_ERROR(step, "Vorpex program failed for catalog: "
                                     << NPlatform::nativeString(catalog)
                                     << ". Returned code: " << starter.exitCode);
        // Only a regular file is appended to: a FIFO there would hold the
        // open for ever, a link would lead the line end elsewhere.
        NPlatform::appendToFile(converterLog, "\n");
    }
    // True says that no catalog was refused or skipped, not that each conversion succeeded. The
    // messages and verifyCatalogs tell that.
    return allAccepted;
}

// ---- verify_catalogs -------------------------------------------------------------

namespace {

const std::string RULE(79, '-');

// Writes three lines: 79 dashes, the title, 79 dashes. The titles bring their own leading blank.
void writeHeading(std::ostream& out, const char* heading) {
    out << RULE << '\n' << heading << '\n' << RULE << '\n';
}

}  // namespace

bool verifyCatalogs(const std::string& libraryName, const std::string& locationMapFile,
                    const std::string& libraryRoot) {
    CStep step;
    if (!openCatalogStep(step, VERIFYING, true))
        return false;

    TCatalogStepDirs dirs;
    if (!resolveDirs(step, VERIFYING, true, ENeutralMessage::WITH_FULL_STOP, dirs))
        return false;
    const fs::path reportFile = joinPath(joinPath(dirs.log, REPORTS_DIR), VERIFY_CATALOGS_REPORT);
    // The report replaces the old one only once it is complete as far as the
    // step got; a report that cannot be written leaves the old one in place.
    NPlatform::CReplacingFile report(reportFile);
    if (!report.open()) {
        step.error(std::string(VERIFYING) +
                   ": cannot open report file for writing: " + NPlatform::nativeString(reportFile));
        return false;
    }
    // Each return after the report has been opened must go through here, otherwise the sections
    // written so far would not reach the report file. A failed commit turns any result into false.
    auto finish = [&](bool result) {
        if (report.commit())
            return result;
        step.error(std::string(VERIFYING) +
                   ": cannot write report file: " + NPlatform::nativeString(reportFile) + ". " +
                   NPlatform::formatSystemError(report.error(), true));
        return false;
    };
    std::ostream& out = report.stream();

    const std::string catalogDir =
        NOrb2RukHelpers::getCatalogDir(libraryName, locationMapFile, libraryRoot);
    // Nothing is read from this directory; only its existence counts. Without it the step commits
    // a report that is still empty.
    if (!NPlatform::isDirectoryPath(toPath(catalogDir)))
        return finish(false);
    bool allAccepted = true;
    std::vector<std::string> lines;
    if (!readCatalogList(step, VERIFYING, dirs, lines, &allAccepted))
        return finish(false);

    // Written even when nothing is missing, so an empty section means that no accepted catalog
    // lacks its file.
    writeHeading(out, " Problems related due to absence of neutral catalog data files");
    for (const std::string& line : lines) {
        const std::string name = catalogNameOf(line);
        if (!acceptCatalogName(step, VERIFYING, name, false)) {
            allAccepted = false;
            continue;
        }
        // Tests only that the file is there, not what it holds. saveCatalogs removes it before it
        // runs the converter, so a file of an earlier call does not hide a run that wrote nothing.
        if (!NPlatform::isRegularFile(catalogFile(dirs.catalogs, name, NEUTRAL_CATALOG_SUFFIX))) {
            out << "ERROR: "
                << "content of the following catalog has not been saved: ";
            zon_common::log4zon::writeShown(out, name);
            out << '\n';
        }
    }
    out << '\n';

    const fs::path converterLog = joinPath(dirs.log, VORPEX_LOG);
    const std::string cannotRead =
        std::string(VERIFYING) + ": cannot read the log file produced by vorpex tool: ";
    NPlatform::CLineReader log;
    // saveCatalogs removes the log before its loop, so it can be absent when no converter ran. The
    // report then keeps its first section alone.
    if (!log.open(converterLog)) {
        step.error(cannotRead + NPlatform::nativeString(converterLog));
        return finish(false);
    }
    // Comes after the log has been opened, so the heading does not appear when there is no log to
    // take lines from.
    writeHeading(out, " Problems found by the vorpex tool");
    // The pieces go straight into the report, so a read error halfway leaves the earlier ones
    // there. They are written with their length because a string_view need not end in a NUL.
    if (!copyToolMessageLines(log, [&](std::string_view piece) {
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        })) {
        step.error(cannotRead + NPlatform::nativeString(converterLog) + ": " +
                   NPlatform::formatSystemError(log.error(), true));
        return finish(false);
    }
    // A missing neutral file or a tool message is a finding for the reader of the report and does
    // not make the answer false; a refused name does.
    return finish(allAccepted);
}

// ---- update_catalog_symbol_lists ----------------------------------------------------

namespace {

using TExcludedParts = std::set<std::pair<std::string, std::string>>;

std::string unquoted(const std::string& text) { return trim(text, true, true, QUOTES); }

/// "D" with the numbers 5,6,7 becomes the vector pin "D[0:2]".
std::string vectorPinName(const MappingFile::Pin& pin) {
    // The range comes from how many numbers there are, not from their values: 5,6,7 are three, so
    // the upper bound is 2. The count is unsigned and an empty list would wrap to a huge bound, so
    // call this only for a pin that has several numbers, as addPartPinMaps does.
    return pin.name + "[" + "0:" + std::to_string(pin.numbers.size() - 1) + "]";
}

/// The pin maps of one part's mapping file into the catalog's symbol list.
void addPartPinMaps(CStep& step, const std::string& catalog, const std::string& partNumber,
                    const NeutralCatalogs::TNeutralPart& part,
                    zon_common::symbol::CSymbolList& list) {
    // Each reason to give up on the part is a warning and a plain return: the caller goes on with
    // the next part and its answer does not change.
    const std::string prefix = std::string(UPDATING) + ":";
    const std::string where = " for catalog: " + catalog + ", part number: " + partNumber;
    if (part.comps.empty()) {
        step.warn(prefix + " there are no components defined for catalog: " + catalog +
                  ", part number: " + partNumber);
        return;
    }
    if (isEmptyStringPair(part.mapFile)) {
        step.warn(prefix + " mapping file does not exist or is not resolveable for catalog: " +
                  catalog + ", part number: " + partNumber);
        return;
    }
    MappingFile::MappingFile mapping;
    step.debugPrivate("Reading mapping file: " + NPlatform::nativeString(part.mapFile.path));
    if (!MappingFile::readMappingFile(mapping, part.mapFile.path, step.logger())) {
        step.warn(prefix + " cannot load mapping file for  catalog: " + catalog +
                  ", part number: " + partNumber);
        return;
    }
    const bool single = part.comps.size() == 1;
    for (const MappingFile::Symbol& portion : mapping.symbols) {
        // Decides whether the portion is used. With the components A and B, a portion naming A
        // passes, while one naming C or nothing is skipped with a warning. With A alone all three
        // pass, since there is no doubt which component is meant.
        const std::string& compProperty = portion.option1;
        if (single) {
            // Only a note: the property is not compared with the component's name and the portion
            // is used all the same.
            if (!compProperty.empty())
                step.info(prefix + " there is a single tvx component in the neutral catalog file" +
                          where + ", but the COMP property has been specified in mapping file for" +
                          " symbol portion " + portion.name);
        } else if (compProperty.empty()) {
            step.warn(prefix +
                      " there are multiple tvx component entries in the neutral catalog file" +
                      where + ", but the COMP property has not been specified in mapping file for" +
                      " symbol portion " + portion.name + ". This symbol portion will be skipped.");
            continue;
        } else if (!part.hasComp(compProperty)) {
            step.warn(prefix +
                      " there are multiple tvx component entries in the neutral catalog file" +
                      where + ", but the COMP property specified in mapping file for" +
                      " symbol portion " + portion.name +
                      " has no tvx component enty with the same name" +
                      ". This symbol portion will be skipped.");
            continue;
        }
        for (const MappingFile::Pin& pin : portion.pins) {
            if (!pin.hasSeveralNumbers())
                continue;
            // Logged before the test of single, so the entry is noted for a part with several
            // components too, although no pin map follows.
            step.info(prefix + " comma separated entry found" + where);
            if (!single)
                continue;  // pin maps come from the single component of a part only
            const NeutralCatalogs::TNeutralComp& comp = part.comps.front();
            // The same vector name goes to each symbol of the component: pin D with 5,6,7 and the
            // symbols S1 and S2 gives two entries, both mapping D to "D[0:2]".
            const std::string vyPin = vectorPinName(pin);
            for (const std::string& symbol : comp.symbols) {
                // The symbol's name is kept as the catalog's line gives it,
                // as the catalog converter wrote it into the list: a quote
                // or backslash taken out would name another symbol, and the
                // symbol steps report such a name where they list it.
                const std::string container = part.container.path.string();
                // An empty symbol would give a path that ends in "/" and names nothing.
                if (container.empty() || symbol.empty())
                    continue;  // no container: a path-less entry is never written
                zon_common::symbol::CSymbolEntry entry = zon_common::symbol::CSymbolEntry::listed(
                    &step.logger(), toUnquotedUnixPath(container) + "/" + symbol);
                // In the pin map the quotes come off the part number, the component and the
                // symbol, while the entry's path keeps the symbol as listed. The two forms are not
                // interchangeable.
                entry.addPinMapping(catalog, unquoted(partNumber), unquoted(comp.name),
                                    unquoted(symbol), pin.name, vyPin);
                // This is the writer's own list, so the entry reaches the file when the caller
                // closes the writer.
                list.addEntry(entry);
            }
        }
    }
}

}  // namespace

bool updateCatalogSymbolLists(const std::string& /*libraryName*/, const std::string& locationMap,
                              const std::string& /*libraryRoot*/) {
    CStep step;
    if (!openCatalogStep(step, UPDATING, true))
        return false;

    TCatalogStepDirs dirs;
    if (!resolveDirs(step, UPDATING, false, ENeutralMessage::WITH_COLON, dirs))
        return false;
    // Unlike saveCatalogs this step does not make the directory: it completes files that a
    // converter run left there.
    if (!NPlatform::isDirectoryPath(dirs.catalogs)) {
        step.error(std::string(UPDATING) + ": neutral catalogs directory does not exist: " +
                   NPlatform::nativeString(dirs.catalogs));
        return false;
    }
    TLocationVariableMap variables;
    // Each catalog's NeutralCatalogs is built with these variables, so a map that cannot be read
    // ends the step before any symbol list is opened.
    if (!readLocationMapVariables(variables, toPath(locationMap))) {
        step.error(std::string(UPDATING) + ": cannot load the location map file: " + locationMap);
        return false;
    }

    // Looked up once per part: a set, not the list the file gives.
    TExcludedParts excluded;
    const fs::path excludedFile = joinPath(dirs.config, EXCLUDED_PARTS_FILE);
    // The file is optional: when it is absent, no part is excluded and nothing is logged.
    if (NPlatform::isRegularFile(excludedFile)) {
        zon_common::CPartListFileReader reader;
        if (readNameValueFile(excludedFile, reader.getEntries()))
            excluded.insert(reader.getEntries().begin(), reader.getEntries().end());
        else
            step.error(std::string(UPDATING) +
                       ": cannot open the excluded part file for reading: " +
                       NPlatform::nativeString(excludedFile));
    }

    bool allAccepted = true;
    std::vector<std::string> lines;
    if (!readCatalogList(step, UPDATING, dirs, lines, &allAccepted))
        return false;

    for (const std::string& line : lines) {
        const std::string catalog = catalogNameOf(line);
        if (!acceptCatalogName(step, UPDATING, catalog, false)) {
            allAccepted = false;
            continue;
        }
        // Made per catalog, and before the writer: the writer holds a pointer to the logger, and
        // locals are destroyed in reverse order, so the logger outlives it.
        zon_common::log4zon::Log4Cxx logger(step.translation(), step.privateLog());
        zon_common::symbol::CSymbolListFileWriter writer(&logger);
        const fs::path symbolListFile = catalogFile(dirs.catalogs, catalog, SYMBOL_LIST_SUFFIX);
        if (!writer.open(NPlatform::nativeString(symbolListFile), true)) {
            step.warn(std::string(UPDATING) +
                      ": cannot read symbol list file: " + NPlatform::nativeString(symbolListFile));
            // The catalog's list is not completed: the step did not do its work.
            allAccepted = false;
            continue;
        }
        NeutralCatalogs neutral(variables);
        const fs::path neutralFile = catalogFile(dirs.catalogs, catalog, NEUTRAL_CATALOG_SUFFIX);
        // Ends the whole step, whereas a symbol list that cannot be opened costs only its own
        // catalog. Lists completed before this one stay completed.
        if (!neutral.readTvxNeutralCatalog(neutralFile, catalog, step.translation(),
                                           step.privateLog())) {
            step.warn(std::string(UPDATING) + ": cannot parse neutral catalog file: " +
                      NPlatform::nativeString(neutralFile));
            return false;  // the writer puts the list back as it was read
        }
        step.debugPrivate(std::string(UPDATING) + ": processing data for catalog: " + catalog);
        for (const auto& entry : neutral.parts) {
            const std::string& partNumber = entry.first;
            // Both halves must match exactly: the trimmed catalog name and the part number as the
            // neutral catalog gives it, with no quotes taken off.
            if (excluded.count(std::make_pair(catalog, partNumber))) {
                step.debugPrivate(std::string(UPDATING) + ": catalog: " + catalog +
                                  ", part number: " + partNumber + "." +
                                  " This part was found in excluded file, so will be excluded from "
                                  "translation.");
                continue;
            }
            addPartPinMaps(step, catalog, partNumber, entry.second, writer.getList());
        }
        // A list that cannot be written back (its name too long for a file,
        // say) is logged by the writer, and the step did not do its work.
        if (!writer.close())
            allAccepted = false;
    }
    // False when a name was refused or a list could not be opened or written back. A part passed
    // over with a warning does not count.
    return allAccepted;
}

}  // namespace NComponent
