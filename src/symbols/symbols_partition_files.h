/// What the export, its reports and the default data mapping share: their
/// set-up, the walk over the per-partition symbol list files, the excluded
/// symbols, and where a symbol's neutral symbol file lies.
#pragma once

#include "library/config_symbol.h"
#include "library/neutral_symbol.h"
#include "library/symbol_list.h"
#include "library/symbol_list_files.h"
#include "platform/file_system.h"
#include "runtime/step.h"

#include <boost/filesystem/path.hpp>

#include <functional>
#include <list>
#include <set>
#include <string>
#include <string_view>

namespace NComponent {

/// Where such a step works, and what it read of "symbol_data.xml".
struct TSymbolStepSetUp {
    boost::filesystem::path configDir, logDir, neutralDir, listsDir;
    int depth = 0;
    /// The partitions in document order.
    std::list<NConfig::NSymbol::TPartitionData> partitions;
    /// The partitions' rename values: the names the list files carry.
    std::set<std::string> renames;
};

/// The set-up messages of one step and the order of its checks.
struct TSymbolStepSetUpTexts {
    /// "Writing neutral symbol data"; every message begins with it and ": ".
    std::string stepName;
    /// What follows when the host refuses "get log"; empty for a step that
    /// needs no log directory.
    std::string logRefused;
    /// What follows, before the path, when the symbol list directory is missing.
    std::string listsMissing;
    /// The symbol list directory is checked before "symbol_data.xml" is read.
    bool listsFirst = false;
};

/// With `listsFirst`, a check of the step's own between the two; it logs its
/// own message, and false ends the set-up.
using TSymbolStepCheck = std::function<bool()>;

/// The directory names from the host, "symbol_data.xml" with its partitions
/// and the symbol list directory, each failure logged to both loggers (the
/// configuration reader logs its own). False when the step cannot go on.
bool setUpSymbolStep(CStep& step, const TSymbolStepSetUpTexts& texts, TSymbolStepSetUp& setUp,
                     const TSymbolStepCheck& beforeConfiguration = TSymbolStepCheck());

/// Reads "excluded_symbols.caf" of the configuration directory. A file that
/// cannot be read leaves the list empty, after the reader's error and the
/// warning "<stepName>: cannot read excluded symbols file, no symbol is
/// excluded: " with its path.
void readExcludedSymbols(CStep& step, const boost::filesystem::path& configDir,
                         const std::string& stepName,
                         zon_common::symbol::CSymbolListFileReader& excluded);

/// True when the symbol is one of the excluded symbols; the step then logs
/// `message` followed by "<directory>/<name>" (information).
bool isExcludedSymbol(CStep& step, const zon_common::symbol::CSymbolListFileReader& excluded,
                      std::string_view directory, std::string_view name, std::string_view message);

/// The rename values of the partitions: the names the list files carry.
std::set<std::string> getPartitionRenames(
    const std::list<NConfig::NSymbol::TPartitionData>& partitions);

/// The neutral symbol file of a symbol: `symbolsRoot` (the neutral directory's
/// "symbols_<depth>"), the level name of `directory` for `depth`, and `name`
/// with ".neut".
boost::filesystem::path getNeutralSymbolFile(const boost::filesystem::path& symbolsRoot, int depth,
                                             const std::string& directory, const std::string& name);
/// The same in two halves, for a pass over many symbols of one directory:
/// the directory of their neutral files, then a symbol's file in it.
boost::filesystem::path getNeutralSymbolDirectory(const boost::filesystem::path& symbolsRoot,
                                                  int depth, const std::string& directory);
boost::filesystem::path getNeutralSymbolFileIn(const boost::filesystem::path& neutralDirectory,
                                               const std::string& name);

/// The neutral symbol files of one pass over a list: the directory of a run
/// of symbols of one directory is made once for the run, and the symbols'
/// directory is held for the pass, so that each file is looked up from it
/// (refreshed at the beginning of each run).
class CNeutralSymbolFiles {
public:
    CNeutralSymbolFiles(const boost::filesystem::path& symbolsRoot, int depth);

    /// getNeutralSymbolFile of the symbol.
    boost::filesystem::path file(std::string_view directory, std::string_view name);

    const boost::filesystem::path& root;
    const int depth;
    NPlatform::CDirectoryAnchor anchor;

private:
    std::string runDirectory;
    boost::filesystem::path runNeutralDirectory;
    bool inRun = false;
};

/// Parses the neutral symbol file into `symbol`. False, after a warning to
/// both loggers under the step's name, when it is no regular file or cannot
/// be opened. The file is looked up once and, when `anchor` holds one of its
/// directories, from there.
bool parseNeutralSymbol(CStep& step, const std::string& stepName,
                        const boost::filesystem::path& file,
                        zon_common::COrb2rukSymbolNeutralHandler& symbol,
                        NPlatform::CDirectoryAnchor& anchor);

/// Called per readable list file of a listed partition with the partition's
/// name, the file and its entries. Answers false to end the walk.
using TPartitionListVisitor =
    std::function<bool(const std::string& partition, const std::string& file,
                       const zon_common::symbol::CSymbolList& list)>;

/// Asked for a listed partition before its file is read; false skips the
/// file (the caller has said why).
using TPartitionAdmission = std::function<bool(const std::string& partition)>;

/// Visits the files of `listsDir` named "<rename>.sym_list.caf" in the order
/// the directory lists them. A file named after no partition of `renames` is
/// skipped with "<stepName>: following symbol partition is not listed ..."
/// (a warning to the private logger only); one that cannot be read with
/// "<stepName>: cannot read symbol partition file: " and its path; `admit`,
/// when given, is asked in between. False when the visitor ended the walk,
/// or, after "<stepName>: cannot read symbol lists directory: ", when the
/// directory cannot be listed.
bool forEachPartitionList(CStep& step, const boost::filesystem::path& listsDir,
                          const std::set<std::string>& renames, const std::string& stepName,
                          const TPartitionListVisitor& visit,
                          const TPartitionAdmission& admit = TPartitionAdmission());

}  // namespace NComponent
