#include "module/orb2ruk_main.h"

#include "parts/catalogs.h"
#include "parts/catalogs_mapping.h"
#include "parts/check_orb_cfg.h"
#include "parts/pdb.h"
#include "parts/central_library.h"
#include "parts/geometries.h"
#include "parts/proptrans.h"
#include "platform/memory.h"
#include "runtime/config_holder.h"
#include "runtime/misc.h"
#include "runtime/orb2ruk_impl.h"
#include "runtime/step.h"
#include "runtime/working_directory.h"
#include "symbols/symbols_mapping_lists.h"
#include "symbols/symbols_partitioning.h"
#include "symbols/symbols_postfix.h"
#include "symbols/symbols_config.h"
#include "symbols/symbols_convert.h"
#include "symbols/symbols_default_config.h"
#include "symbols/symbols_depth.h"
#include "symbols/symbols_default_mapping.h"
#include "symbols/symbols_export.h"
#include "symbols/symbols_pin_spacing.h"
#include "symbols/symbols_verify.h"
#include "symbols/symbols_partition_list.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <luabind/luabind.hpp>
#include <luabind/out_value_policy.hpp>

#include <cstring>
#include <exception>
#include <initializer_list>
#include <new>

namespace NComponent {

namespace {

const char* const CONFIG_FILE_NAME = "config_orb2ruk_main.xml";

// Marks a Lua state in which luabind has been opened by us.
const char* const LUABIND_OPENED_KEY = "orb2ruk_main.luabind_opened";

void ensureLuabind(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, LUABIND_OPENED_KEY);
    const bool opened = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (opened)
        return;
    luabind::open(L);
    lua_pushboolean(L, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, LUABIND_OPENED_KEY);
}

/// One binder per signature: a module over the state without a namespace
/// name, holding the one function under its Lua name.
template <class Function>
void registerLuaDef(lua_State* L, const char* name, Function function) {
    luabind::module(L)[luabind::def(name, function)];
}

/// The out-parameter signature returns its result followed by the three
/// integers.
[[maybe_unused]] void registerLuaDef(lua_State* L, const char* name,
                                     bool (*function)(int&, int&, int&)) {
    luabind::module(L)[luabind::def(
        name, function,
        luabind::pure_out_value(_1) + luabind::pure_out_value(_2) + luabind::pure_out_value(_3))];
}

/// A NUL cuts a text where the system reads it as a C string: a path
/// holding one would name another file (a stray directory at the cut). A
/// call with such a text is refused before the function runs, with an error
/// naming the text, and gives the function's empty result (false, "", 0).
bool holdsNul(const std::string& text) { return text.find('\0') != std::string::npos; }
template <class T>
bool holdsNul(const T&) {
    return false;
}

void reportNul(const std::string& text) {
    // The flow's user reads the translation logger: a refused call shows
    // there as well as in the start-up log.
    const log4cxx::LoggerPtr logger = getInitializationLogger(services());
    const log4cxx::LoggerPtr translation = getTranslationLogger(services());
    if (logger)
        LOG4CXX_ERROR(logger, "Text holds a NUL character, so the call is refused: " << text);
    if (translation && translation != logger)
        LOG4CXX_ERROR(translation, "Text holds a NUL character, so the call is refused: " << text);
}

/// What a step built over a large library it has freed by its end; the
/// allocator would keep it resident until the host ends, so it goes back
/// to the system as the call returns.
struct TReleaseAtEnd {
    ~TReleaseAtEnd() { NPlatform::releaseFreedMemory(); }
};
/// The list accessors a flow calls once per item build nothing large.
template <auto Function>
constexpr bool releasesFreedMemory = true;
template <>
constexpr bool releasesFreedMemory<&get1DListSize> = false;
template <>
constexpr bool releasesFreedMemory<&get1DListItemOfNumber> = false;
template <>
constexpr bool releasesFreedMemory<&new1DList> = false;
template <>
constexpr bool releasesFreedMemory<&addItemTo1DList> = false;
template <>
constexpr bool releasesFreedMemory<&get2DListSize> = false;
template <>
constexpr bool releasesFreedMemory<&get2DListItemOfNumber> = false;
template <>
constexpr bool releasesFreedMemory<&new2DList> = false;
template <>
constexpr bool releasesFreedMemory<&addRowTo2DList> = false;
template <>
constexpr bool releasesFreedMemory<&addRowItemTo2DList> = false;
template <>
constexpr bool releasesFreedMemory<&addTwoColItemTo2DList> = false;

/// The steps that write into the working directory (create_wdir locks it
/// itself once the directory is there). Each takes the host process's lock
/// on it before it runs, so that no other host translates there until this
/// process ends; the steps that only read or set host settings go ahead
/// beside another translation, as a user looking into a working directory
/// would expect.
template <auto Function>
constexpr bool writesWorkingDirectory = false;
template <>
constexpr bool writesWorkingDirectory<&saveCatalogList> = true;
template <>
constexpr bool writesWorkingDirectory<&saveCatalogs> = true;
template <>
constexpr bool writesWorkingDirectory<&verifyCatalogs> = true;
template <>
constexpr bool writesWorkingDirectory<&updateCatalogSymbolLists> = true;
template <>
constexpr bool writesWorkingDirectory<&saveSymbolPropertyList> = true;
template <>
constexpr bool writesWorkingDirectory<&saveSymbolPinPropertyList> = true;
template <>
constexpr bool writesWorkingDirectory<&saveSymbolPinTypeList> = true;
template <>
constexpr bool writesWorkingDirectory<&saveSymbolScalingList> = true;
template <>
constexpr bool writesWorkingDirectory<&partitionSymbolList> = true;
template <>
constexpr bool writesWorkingDirectory<&updatePartitionedSymbolLists> = true;
template <>
constexpr bool writesWorkingDirectory<&setSymbolPathLevels> = true;
template <>
constexpr bool writesWorkingDirectory<&reportSymbolDuplicatesFromPathDepth> = true;
template <>
constexpr bool writesWorkingDirectory<&saveDefaultSymbolConfig> = true;
template <>
constexpr bool writesWorkingDirectory<&createSymbolPartitionList> = true;
template <>
constexpr bool writesWorkingDirectory<&saveSymbolPartitionList> = true;
template <>
constexpr bool writesWorkingDirectory<&saveCatalogPropertyList> = true;
template <>
constexpr bool writesWorkingDirectory<&updateCatalogPropMapping> = true;
template <>
constexpr bool writesWorkingDirectory<&saveValueCatalogList> = true;
template <>
constexpr bool writesWorkingDirectory<&saveValuePropertyList> = true;
template <>
constexpr bool writesWorkingDirectory<&runTvx2pdb> = true;
template <>
constexpr bool writesWorkingDirectory<&verifyTvx2pdb> = true;
template <>
constexpr bool writesWorkingDirectory<&importPdbToQyc> = true;
template <>
constexpr bool writesWorkingDirectory<&writeNeutralSymbolData> = true;
template <>
constexpr bool writesWorkingDirectory<&verifySymbols> = true;
template <>
constexpr bool writesWorkingDirectory<&reportSymbolPinSpacingMap> = true;
template <>
constexpr bool writesWorkingDirectory<&createDefaultSymbolDataMapping> = true;
template <>
constexpr bool writesWorkingDirectory<&prepareTargetCL> = true;
template <>
constexpr bool writesWorkingDirectory<&addPDBPartitions> = true;
template <>
constexpr bool writesWorkingDirectory<&addSymbolPartitions> = true;
template <>
constexpr bool writesWorkingDirectory<&addCellPartitions> = true;
template <>
constexpr bool writesWorkingDirectory<&generateTvxCaf> = true;
template <>
constexpr bool writesWorkingDirectory<&createDefaultContainerFile> = true;
template <>
constexpr bool writesWorkingDirectory<&convertSymbols> = true;

/// The lock for a step that writes into the working directory; true when it
/// may go ahead. Without a translation logger the step itself returns at
/// once and writes nothing.
bool lockWorkingDirectory() {
    CStep step;
    return !step.start() || step.lockWdir();
}

/// An exception that ends a call is the step's failure, logged where the
/// step logs its failures, and the call gives its empty result: a flow
/// sees false (or "", 0) and goes on as after any failed step, never a Lua
/// error that ends the script.
void reportStepException(const char* luaName) {
    try {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            logStepFailure(std::string(luaName) + " failed: not enough memory (std::bad_alloc).");
        } catch (const std::exception& exception) {
            logStepFailure(std::string(luaName) + " failed: " + exception.what() + ".");
        } catch (...) {
            logStepFailure(std::string(luaName) + " failed: an unknown exception.");
        }
    } catch (...) {
        // Not even the message could be made; the empty result stands.
    }
}

/// `Name::text()` is the Lua name the function is bound under.
template <auto Function, class Name>
struct TNulGuard;
template <class R, class... A, R (*Function)(A...), class Name>
struct TNulGuard<Function, Name> {
    static R call(A... arguments) {
        // Outside the try block: the handler still finds the loggers of the
        // frame the exception left.
        const CStepFailureScope failures;
        try {
            bool refused = false;
            (void)std::initializer_list<int>{
                (refused = refused || (holdsNul(arguments) && (reportNul(text(arguments)), true)),
                 0)...};
            if (refused)
                return R();
            if constexpr (writesWorkingDirectory<Function>) {
                if (!lockWorkingDirectory())
                    return R();
            }
            if constexpr (releasesFreedMemory<Function>) {
                const TReleaseAtEnd release;
                return Function(arguments...);
            } else {
                return Function(arguments...);
            }
        } catch (...) {
            reportStepException(Name::text());
        }
        return R();
    }
    static const std::string& text(const std::string& value) { return value; }
    template <class T>
    static std::string text(const T&) {
        return std::string();
    }
};

struct TLuaRow {
    const char* name;
    void (*bind)(lua_State* L, const char* name);
};

#define ORB_LUA_ROW(luaName, function)                                \
    {                                                                 \
        luaName, [](lua_State* L, const char* n) {                    \
            struct TName {                                            \
                static const char* text() { return luaName; }         \
            };                                                        \
            registerLuaDef(L, n, &TNulGuard<&function, TName>::call); \
        }                                                             \
    }

// Compared in this order; the first equal name is bound.
const TLuaRow LUA_ROWS[] = {
    ORB_LUA_ROW("create_wdir", CreateWDir),
    ORB_LUA_ROW("check_tvx_location_map", checkTvxLocationMap),
    ORB_LUA_ROW("check_orb_library_definition_file", checkORBLibraryDefinitionFile),
    ORB_LUA_ROW("check_orb_library", checkORBLibrary),
    ORB_LUA_ROW("get_orb_library_list", getORBLibraryList),
    ORB_LUA_ROW("get_catalog_list", getCatalogList),
    ORB_LUA_ROW("save_catalog_list", saveCatalogList),
    ORB_LUA_ROW("use_part_no_prop", usePartNoProp),
    ORB_LUA_ROW("save_catalogs", saveCatalogs),
    ORB_LUA_ROW("verify_catalogs", verifyCatalogs),
    ORB_LUA_ROW("update_catalog_symbol_lists", updateCatalogSymbolLists),
    ORB_LUA_ROW("get_1d_list_size", get1DListSize),
    ORB_LUA_ROW("get_1d_list_item", get1DListItemOfNumber),
    ORB_LUA_ROW("new_1d_list", new1DList),
    ORB_LUA_ROW("add_item_to_1d_list", addItemTo1DList),
    ORB_LUA_ROW("remove_1d_list", removeList),
    ORB_LUA_ROW("get_2d_list_size", get2DListSize),
    ORB_LUA_ROW("get_2d_list_item", get2DListItemOfNumber),
    ORB_LUA_ROW("new_2d_list", new2DList),
    ORB_LUA_ROW("add_row_to_2d_list", addRowTo2DList),
    ORB_LUA_ROW("add_row_item_to_2d_list", addRowItemTo2DList),
    ORB_LUA_ROW("add_two_col_item_to_2d_list", addTwoColItemTo2DList),
    ORB_LUA_ROW("remove_2d_list", removeList),
    // The symbol data mapping lists.
    ORB_LUA_ROW("get_symbol_property_list", getSymbolPropertyList),
    ORB_LUA_ROW("save_symbol_property_list", saveSymbolPropertyList),
    ORB_LUA_ROW("get_symbol_pin_property_list", getSymbolPinPropertyList),
    ORB_LUA_ROW("save_symbol_pin_property_list", saveSymbolPinPropertyList),
    ORB_LUA_ROW("get_symbol_pin_type_list", getSymbolPinTypeList),
    ORB_LUA_ROW("save_symbol_pin_type_list", saveSymbolPinTypeList),
    ORB_LUA_ROW("get_symbol_scaling_list", getSymbolScalingList),
    ORB_LUA_ROW("save_symbol_scaling_list", saveSymbolScalingList),
    // The symbol list split by partition and the name postfixes of the uses.
    ORB_LUA_ROW("partition_symbol_list", partitionSymbolList),
    ORB_LUA_ROW("update_partitioned_symbol_lists", updatePartitionedSymbolLists),
    // The symbol configuration: path levels and the list source.
    ORB_LUA_ROW("set_catalog_symbols_only", setCatalogSymbolsOnly),
    ORB_LUA_ROW("get_symbol_path_levels", getSymbolPathLevels),
    ORB_LUA_ROW("set_symbol_path_levels", setSymbolPathLevels),
    ORB_LUA_ROW("find_symbol_path_depth", findSymbolPathDepth),
    ORB_LUA_ROW("find_symbol_max_path_depth", findSymbolMaxPathDepth),
    ORB_LUA_ROW("find_symbol_max_directory_level", findSymbolMaxDirectoryLevel),
    ORB_LUA_ROW("report_symbol_duplicates_from_path_depth", reportSymbolDuplicatesFromPathDepth),
    ORB_LUA_ROW("save_default_symbol_config", saveDefaultSymbolConfig),
    ORB_LUA_ROW("create_symbol_partition_list", createSymbolPartitionList),
    ORB_LUA_ROW("get_symbol_partition_list", getSymbolPartitionList),
    ORB_LUA_ROW("save_symbol_partition_list", saveSymbolPartitionList),
    // Catalog property mapping and value lists.
    ORB_LUA_ROW("get_catalog_property_list", getCatalogPropertyList),
    ORB_LUA_ROW("save_catalog_property_list", saveCatalogPropertyList),
    ORB_LUA_ROW("update_catalog_prop_mapping", updateCatalogPropMapping),
    ORB_LUA_ROW("save_value_catalog_list", saveValueCatalogList),
    ORB_LUA_ROW("save_value_property_list", saveValuePropertyList),
    // The parts database.
    ORB_LUA_ROW("run_tvx_to_pdb", runTvx2pdb),
    ORB_LUA_ROW("verify_tvx2pdb", verifyTvx2pdb),
    ORB_LUA_ROW("import_pdb_to_qyc", importPdbToQyc),
    // The neutral symbol export, its reports and the default data mapping.
    ORB_LUA_ROW("write_neutral_symbol_data", writeNeutralSymbolData),
    ORB_LUA_ROW("verify_symbols", verifySymbols),
    ORB_LUA_ROW("report_symbol_pin_spacing_map", reportSymbolPinSpacingMap),
    ORB_LUA_ROW("create_default_symbol_data_mapping", createDefaultSymbolDataMapping),
    // The target library.
    ORB_LUA_ROW("prepare_target_cl", prepareTargetCL),
    ORB_LUA_ROW("add_pdb_partitions", addPDBPartitions),
    ORB_LUA_ROW("add_symbol_partitions", addSymbolPartitions),
    ORB_LUA_ROW("add_cell_partitions", addCellPartitions),
    ORB_LUA_ROW("get_lib_unit", GetLibraryUnit),
    ORB_LUA_ROW("set_lib_unit", SetLibraryUnit),
    ORB_LUA_ROW("generate_tvx_caf", generateTvxCaf),
    ORB_LUA_ROW("get_value_catalog_list", getValueCatalogList),
    ORB_LUA_ROW("get_value_property_list", getValuePropertyList),
    ORB_LUA_ROW("obtain_orb_geom_path", obtainOrbGeomPath),
    ORB_LUA_ROW("create_default_container", createDefaultContainerFile),
    // The symbol conversion into the target library.
    ORB_LUA_ROW("convert_symbols", convertSymbols),
};

#undef ORB_LUA_ROW

}  // namespace

bool InitComponent(TRegisterParams* reg, const TPlatformServices* hostServices) {
    const std::shared_ptr<CComponent> previous = g_pComponent;
    try {
        log4cxx::LoggerPtr initLogger;
        if (!hostServices->request("get component initialization logger", nullptr, &initLogger))
            return false;
        LOG4CXX_DEBUG(initLogger, "Component is starting: " << MODULE_NAME);
        {
            CConfig config;
            config.setLogger(initLogger);
            if (!config.parse(toPath(hostServices->componentHome + "/" + CONFIG_FILE_NAME)))
                return false;

            g_pComponent = std::make_shared<CComponent>();
            g_pComponent->services.getValue = hostServices->getValue;
            g_pComponent->services.setValue = hostServices->setValue;
            g_pComponent->services.request = hostServices->request;
            g_pComponent->services.componentHome = hostServices->componentHome;

            reg->registerFunction = registerLuaFunction;
            reg->release = releaseComponent;

            try {
                g_pComponent->services.setValue("translator", "orb2ruk");
            } catch (...) {
                // The setting is a courtesy to the host; start-up stands without it.
            }
            LOG4CXX_DEBUG(initLogger, "Component started successfully: " << MODULE_NAME);
        }
        return true;
    } catch (...) {
        // Nothing may leave the module's entry; the host sees a failed start
        // and no half-made component is left behind.
        g_pComponent = previous;
        return false;
    }
}

bool registerLuaFunction(lua_State* L, const char* name) {
    try {
        const std::string wanted = name ? name : "";
        for (const TLuaRow& row : LUA_ROWS) {
            if (wanted == row.name) {
                ensureLuabind(L);
                row.bind(L, row.name);
                return true;
            }
        }
        return false;
    } catch (...) {
        return false;
    }
}

bool releaseComponent() {
    try {
        g_pComponent.reset();
    } catch (...) {
    }
    return false;
}

}  // namespace NComponent
