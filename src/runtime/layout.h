/// The names of the working directory's files and directories, written once:
/// every step, reader and writer that builds one of these paths takes the name
/// from here, so that two places cannot spell the same file differently.
#pragma once

namespace NComponent {

// The two libraries below the working directory: the seed made when the
// working directory is laid out, and the target the translation fills. Both
// hold their index file and one directory per kind of partition.
constexpr const char* SEED_LIBRARY_DIR = "seed_library";
constexpr const char* TARGET_LIBRARY_DIR = "Library";
constexpr const char* LIBRARY_INDEX_FILE = "Library.qyc";
constexpr const char* SYMBOL_LIBS_DIR = "SymbolLibs";
constexpr const char* PARTS_DB_LIBS_DIR = "PartsDBLibs";
constexpr const char* TRANSLATION_DATA_DIR = "TranslationData";
constexpr const char* SYMBOL_NAME_MAP_FILE = "symname_map.txt";  // in TRANSLATION_DATA_DIR

// The neutral directory: the neutral catalogs, their list, and one symbol
// list per catalog or symbol partition ("<name>.sym_list.caf").
constexpr const char* CATALOGS_DIR = "catalogs";
constexpr const char* CATALOG_LIST_FILE = "catalog.list";
constexpr const char* NEUTRAL_CATALOG_SUFFIX = "_neut.jxf";  // "<catalog>_neut.jxf" in CATALOGS_DIR
constexpr const char* PARTS_DB_CATALOG_SUFFIX = ".jxf";      // "<catalog>.jxf" in CATALOGS_DIR
constexpr const char* SYMBOL_LIST_SUFFIX = ".sym_list.caf";
constexpr const char* PROPERTY_LIST_SUFFIX = ".prop.list";  // "<catalog>.prop.list" in CATALOGS_DIR

// The configuration directory.
constexpr const char* SYM_PARTITIONS_FILE = "sym_partitions.caf";
constexpr const char* SYMBOL_PARTITIONS_FILE = "symbol_partitions.caf";
constexpr const char* EXCLUDED_SYMBOLS_FILE = "excluded_symbols.caf";
constexpr const char* PROPERTY_TRANSLATION_FILE = "tvx.caf";
// The default Tremix configuration, also the suffix of a symbol's own
// configuration file ("<name>_" followed by it).
constexpr const char* TREMIX_CONFIG_FILE = "qo2vy_symbols_only.cfg";
constexpr const char* GEOM_TECHNOLOGY_DIR = "geom_technology";
constexpr const char* TECHNOLOGY_LIST_FILE = "technology_list.xml";  // in GEOM_TECHNOLOGY_DIR

// The log directory: the lists of what a converter rejected, and the reports.
constexpr const char* REJECTED_PARTS_FILE = "rejected_parts.caf";
constexpr const char* REJECTED_SYMBOLS_FILE = "rejected_symbols.caf";
constexpr const char* SYMBOL_CONVERTER_INITIAL_LOG = "symbol_converter_initial.log";
constexpr const char* REPORTS_DIR = "reports";
constexpr const char* VERIFY_CATALOGS_REPORT = "verify_catalogs.txt";        // in REPORTS_DIR
constexpr const char* VERIFY_PDB_REPORT = "verify_pdb.txt";                  // in REPORTS_DIR
constexpr const char* VERIFY_SYMBOLS_REPORT = "verify_symbols.txt";          // in REPORTS_DIR
constexpr const char* PIN_SPACING_REPORT = "symbol_pin_spacing_report.txt";  // in REPORTS_DIR
constexpr const char* PATH_DEPTH_REPORT = "symbol_path_depth_report.txt";    // in REPORTS_DIR

}  // namespace NComponent
