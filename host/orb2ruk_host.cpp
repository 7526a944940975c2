// orb2ruk-host: the stand-in of the host translation platform. It loads the
// component, starts it with a services table, binds the component's Lua
// functions into a fresh Lua state, runs one flow script and tears down.
//
//   orb2ruk-host [options] [--] SCRIPT.lua [ARGS...]
//   exit status: 0 script ran through, 1 Lua error, 2 start-up or options failed

#include "capture_appender.h"
#include "console.h"
#include "platform/log_message.h"
#include "runtime/services.h"

#include <log4cxx/logger.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#ifndef ORB2RUK_DEFAULT_COMPONENT
#define ORB2RUK_DEFAULT_COMPONENT "liborb2ruk_main.so"
#endif
#ifndef ORB2RUK_DEFAULT_HOME
#define ORB2RUK_DEFAULT_HOME "home"
#endif

namespace {

using NComponent::TPlatformServices;
using NComponent::TRegisterParams;

// The Lua names a flow script of this translator may use.
const char* const LUA_NAMES[] = {"create_wdir",
                                 "check_tvx_location_map",
                                 "check_orb_library_definition_file",
                                 "check_orb_library",
                                 "get_orb_library_list",
                                 "get_catalog_list",
                                 "save_catalog_list",
                                 "use_part_no_prop",
                                 "save_catalogs",
                                 "update_catalog_symbol_lists",
                                 "verify_catalogs",
                                 "get_catalog_property_list",
                                 "save_catalog_property_list",
                                 "set_catalog_symbols_only",
                                 "save_default_symbol_config",
                                 "create_symbol_partition_list",
                                 "partition_symbol_list",
                                 "update_partitioned_symbol_lists",
                                 "write_neutral_symbol_data",
                                 "verify_symbols",
                                 "report_symbol_pin_spacing_map",
                                 "report_symbol_duplicates_from_path_depth",
                                 "create_default_symbol_data_mapping",
                                 "convert_symbols",
                                 "get_symbol_path_levels",
                                 "set_symbol_path_levels",
                                 "find_symbol_path_depth",
                                 "find_symbol_max_path_depth",
                                 "find_symbol_max_directory_level",
                                 "get_symbol_partition_list",
                                 "save_symbol_partition_list",
                                 "get_symbol_property_list",
                                 "save_symbol_property_list",
                                 "get_symbol_pin_property_list",
                                 "save_symbol_pin_property_list",
                                 "get_symbol_pin_type_list",
                                 "save_symbol_pin_type_list",
                                 "get_symbol_scaling_list",
                                 "save_symbol_scaling_list",
                                 "prepare_target_cl",
                                 "add_symbol_partitions",
                                 "add_pdb_partitions",
                                 "add_cell_partitions",
                                 "update_catalog_prop_mapping",
                                 "generate_tvx_caf",
                                 "run_tvx_to_pdb",
                                 "import_pdb_to_qyc",
                                 "verify_tvx2pdb",
                                 "get_value_catalog_list",
                                 "get_value_property_list",
                                 "save_value_catalog_list",
                                 "save_value_property_list",
                                 "get_lib_unit",
                                 "set_lib_unit",
                                 "obtain_orb_geom_path",
                                 "create_default_container",
                                 "get_1d_list_size",
                                 "get_1d_list_item",
                                 "new_1d_list",
                                 "add_item_to_1d_list",
                                 "remove_1d_list",
                                 "get_2d_list_size",
                                 "get_2d_list_item",
                                 "new_2d_list",
                                 "add_row_to_2d_list",
                                 "add_row_item_to_2d_list",
                                 "add_two_col_item_to_2d_list",
                                 "remove_2d_list"};

struct THost {
    std::map<std::string, std::string> textServices;  // service name -> value
    std::set<std::string> refused;
    int platform = 1;
    std::map<std::string, std::string> settings;
    log4cxx::LoggerPtr initLogger, translationLogger, privateLogger;
    int privateDepth = 0;   // open private loggers
    int privateOpened = 0;  // "create component logger" requests served
    std::ofstream trace;
    TRegisterParams reg{nullptr, nullptr};
    std::set<std::string> registered;
};

THost g_host;

// Made with the loggers and never destroyed: a message logged while the
// process ends still has somewhere to go.
orb2ruk_host::CConsole* g_console = nullptr;

// The host's own complaints go to standard error after every line the
// console holds, in the order they came.
void hostError(const std::string& text) {
    if (g_console)
        g_console->flush();
    std::cerr << text;
}

std::string getValue(const std::string& key) {
    const auto it = g_host.settings.find(key);
    return it == g_host.settings.end() ? std::string() : it->second;
}

void setValue(const std::string& key, const std::string& value) { g_host.settings[key] = value; }

bool request(const std::string& service, void* /*argument*/, void* result) {
    if (g_host.refused.count(service))
        return false;
    if (service == "get component initialization logger") {
        *static_cast<log4cxx::LoggerPtr*>(result) = g_host.initLogger;
        return true;
    }
    if (service == "get component translation logger") {
        *static_cast<log4cxx::LoggerPtr*>(result) = g_host.translationLogger;
        return true;
    }
    if (service == "create component logger") {
        ++g_host.privateDepth;
        ++g_host.privateOpened;
        *static_cast<log4cxx::LoggerPtr*>(result) = g_host.privateLogger;
        return true;
    }
    if (service == "close component logger") {
        --g_host.privateDepth;
        static_cast<log4cxx::LoggerPtr*>(result)->reset();
        return true;
    }
    if (service == "get platform") {
        *static_cast<int*>(result) = g_host.platform;
        return true;
    }
    const auto it = g_host.textServices.find(service);
    if (it == g_host.textServices.end())
        return false;
    *static_cast<std::string*>(result) = it->second;
    return true;
}

// One line per option; --help prints it on stdout, a wrong option on stderr.
const char* const USAGE =
    "usage: orb2ruk-host [options] [--] SCRIPT.lua [ARGS...]\n"
    "  --component FILE     the module to load (default: the built liborb2ruk_main.so)\n"
    "  --home DIR           the component home with config_orb2ruk_main.xml and templates/\n"
    "  --wdir DIR           \"get wdir\"\n"
    "  --library DIR        \"get library location\"\n"
    "  --config NAME        \"get config\" (default config)\n"
    "  --log NAME           \"get log\" (default log)\n"
    "  --neutral NAME       \"get neutral\" (default neutral)\n"
    "  --zon-bin DIR        \"get zon install bin\", the converters' directory\n"
    "  --korm DIR           \"get korm installation path\"\n"
    "  --tvx-home-name NAME \"get korm TVX_HOME dir name\"\n"
    "  --platform N         \"get platform\" (default 1)\n"
    "  --refuse SERVICE     refuse a named service (repeatable)\n"
    "  --set KEY=VALUE      seed the settings store (repeatable)\n"
    "  --settings-out FILE  write the final settings store as KEY=VALUE lines\n"
    "  --log-level LEVEL    level of the host's loggers (default DEBUG)\n"
    "  --trace FILE         write every message as LEVEL<TAB>LOGGER<TAB>MESSAGE\n"
    "  --help               print this text and exit\n"
    "  --                   end of the options: the next word is the script\n"
    "exit status: 0 script ran through, 1 Lua error, 2 start-up or options failed\n";

int usage(const std::string& problem) {
    std::cerr << "orb2ruk-host: " << problem << "\n" << USAGE;
    return 2;
}

// ---- the host's own Lua table, for flow scripts and tests ------------------

// One of the component's functions: when it returns, or fails, the console
// shows every line it logged before the script goes on.
int callThenShow(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    const int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
    if (g_console)
        g_console->flush();
    if (status != LUA_OK)
        return lua_error(L);
    return lua_gettop(L);
}

bool bind(lua_State* L, const char* name) {
    // A name bound before: luabind is shown its own function again, so that
    // it adds the second binding to it as it would without the wrapper.
    lua_getglobal(L, name);
    if (lua_tocfunction(L, -1) == callThenShow) {
        lua_getupvalue(L, -1, 1);
        lua_setglobal(L, name);
    }
    lua_pop(L, 1);
    if (!g_host.reg.registerFunction(L, name))
        return false;
    g_host.registered.insert(name);
    lua_getglobal(L, name);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return true;
    }
    lua_pushcclosure(L, callThenShow, 1);
    lua_setglobal(L, name);
    return true;
}

int luaRegister(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const bool bound = bind(L, name);
    lua_pushboolean(L, bound);
    return 1;
}

int luaIsRegistered(lua_State* L) {
    lua_pushboolean(L, g_host.registered.count(luaL_checkstring(L, 1)) != 0);
    return 1;
}

int luaPrivateDepth(lua_State* L) {
    lua_pushinteger(L, g_host.privateDepth);
    return 1;
}

int luaPrivateOpened(lua_State* L) {
    lua_pushinteger(L, g_host.privateOpened);
    return 1;
}

int luaGetSetting(lua_State* L) {
    const auto it = g_host.settings.find(luaL_checkstring(L, 1));
    if (it == g_host.settings.end())
        lua_pushnil(L);
    else
        lua_pushstring(L, it->second.c_str());
    return 1;
}

// The text a service gives the component ("get config": the configuration
// directory's name), so that a flow names the same directories; nil when the
// service is refused or gives no text.
int luaGetService(lua_State* L) {
    const std::string service = luaL_checkstring(L, 1);
    const auto it = g_host.textServices.find(service);
    if (g_host.refused.count(service) || it == g_host.textServices.end() || it->second.empty())
        lua_pushnil(L);
    else
        lua_pushlstring(L, it->second.data(), it->second.size());
    return 1;
}

int luaSetSetting(lua_State* L) {
    g_host.settings[luaL_checkstring(L, 1)] = luaL_checkstring(L, 2);
    return 0;
}

// What a path names, the last name not followed: "file", "directory",
// "link", "other" (a FIFO, a socket, a device); nil when nothing is there,
// nil and the system's message when it cannot be told. Lua's own io.open
// follows links and blocks on a FIFO, so a flow looks first.
int luaFileKind(lua_State* L) {
    std::size_t length = 0;
    const char* path = luaL_checklstring(L, 1, &length);
    // The system would see the path only up to a NUL: another path.
    if (std::strlen(path) != length)
        return luaL_argerror(L, 1, "the path holds a NUL");
    struct stat status;
    if (::lstat(path, &status) != 0) {
        const int error = errno;
        lua_pushnil(L);
        if (error == ENOENT || error == ENOTDIR)
            return 1;
        lua_pushstring(L, std::strerror(error));
        return 2;
    }
    if (S_ISREG(status.st_mode))
        lua_pushliteral(L, "file");
    else if (S_ISDIR(status.st_mode))
        lua_pushliteral(L, "directory");
    else if (S_ISLNK(status.st_mode))
        lua_pushliteral(L, "link");
    else
        lua_pushliteral(L, "other");
    return 1;
}

void installHostTable(lua_State* L) {
    lua_newtable(L);
    const luaL_Reg functions[] = {{"register", luaRegister},
                                  {"is_registered", luaIsRegistered},
                                  {"private_depth", luaPrivateDepth},
                                  {"private_opened", luaPrivateOpened},
                                  {"get_setting", luaGetSetting},
                                  {"set_setting", luaSetSetting},
                                  {"get_service", luaGetService},
                                  {"file_kind", luaFileKind},
                                  {nullptr, nullptr}};
    luaL_setfuncs(L, functions, 0);
    lua_newtable(L);
    int index = 1;
    for (const char* name : LUA_NAMES) {
        lua_pushstring(L, name);
        lua_rawseti(L, -2, index++);
    }
    lua_setfield(L, -2, "names");
    lua_setglobal(L, "host");
}

bool knownLevel(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* name : {"ALL", "TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL", "OFF"})
        if (text == name)
            return true;
    return false;
}

bool setUpLoggers(const std::string& levelText, const std::string& traceFile) {
    log4cxx::LevelPtr level = log4cxx::Level::toLevel(levelText, log4cxx::Level::getDebug());
    log4cxx::LoggerPtr root = log4cxx::Logger::getRootLogger();
    root->setLevel(level);
    // Every logger has somewhere to go, so log4cxx never complains about a
    // logger without appenders.
    root->addAppender(std::make_shared<orb2ruk_host::CCallbackAppender>());

    if (!traceFile.empty()) {
        g_host.trace.open(traceFile, std::ios::out | std::ios::trunc);
        if (!g_host.trace.is_open()) {
            hostError("orb2ruk-host: cannot write the trace file " + traceFile + "\n");
            return false;
        }
        root->addAppender(std::make_shared<orb2ruk_host::CCallbackAppender>(
            [](const std::string& lvl, const std::string& logger, const std::string& message) {
                g_host.trace << lvl << '\t' << logger << '\t' << message << '\n';
                g_host.trace.flush();
            }));
    }
    g_host.initLogger = log4cxx::Logger::getLogger("init");
    g_host.translationLogger = log4cxx::Logger::getLogger("translation");
    g_host.privateLogger = log4cxx::Logger::getLogger("private");

    // A person reads the console: the private logger repeats the translation
    // logger's messages, so only the other two are shown there, as
    // "%-5p [%c] %m%n" would show them. The bytes go out as the component
    // logged them: log4cxx's console writer would encode them with the
    // process's locale, which makes "?" of every byte above 127 outside a
    // UTF-8 locale, and would stop at a NUL.
    g_console = new orb2ruk_host::CConsole(STDERR_FILENO);
    std::atexit([] { g_console->stop(); });
    auto console = std::make_shared<orb2ruk_host::CCallbackAppender>(
        [](const std::string& lvl, const std::string& logger, const std::string& message) {
            std::string line = lvl;
            line.resize(std::max<std::size_t>(line.size(), 5), ' ');
            line.append(" [").append(logger).append("] ").append(message).push_back('\n');
            g_console->line(line);
        });
    console->setThreshold(log4cxx::Level::getInfo());
    g_host.initLogger->addAppender(console);
    g_host.translationLogger->addAppender(console);
    return true;
}

bool writeSettings(const std::string& file) {
    if (file.empty())
        return true;
    std::ofstream out(file, std::ios::out | std::ios::trunc);
    // A value from outside (a library unit, a path) may hold a line end:
    // written raw it would make a line of its own, "KEY=VALUE" of a key
    // nobody set. Keys and values show as the messages show them.
    for (const auto& entry : g_host.settings)
        out << zon_common::log4zon::shown(entry.first) << '='
            << zon_common::log4zon::shown(entry.second) << '\n';
    out.close();
    if (out.fail()) {
        hostError("orb2ruk-host: cannot write the settings file " + file + "\n");
        return false;
    }
    return true;
}

// A standard stream the host was started without is /dev/null: the next
// file the host opens (the trace) would otherwise take its number and get
// the console's lines.
void openStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
}

}  // namespace

int main(int argc, char** argv) {
    openStandardStreams();
    // A console whose reader went away (`| head -1`) must not end the
    // translation: the write fails with EPIPE and the console stops. The
    // converters start with SIGPIPE at its default again.
    std::signal(SIGPIPE, SIG_IGN);
    std::string component = ORB2RUK_DEFAULT_COMPONENT;
    std::string home = ORB2RUK_DEFAULT_HOME;
    std::string logLevel = "DEBUG";
    std::string traceFile;
    std::string settingsOut;
    g_host.textServices["get config"] = "config";
    g_host.textServices["get log"] = "log";
    g_host.textServices["get neutral"] = "neutral";

    const std::map<std::string, std::string> serviceOptions = {
        {"--wdir", "get wdir"},
        {"--library", "get library location"},
        {"--config", "get config"},
        {"--log", "get log"},
        {"--neutral", "get neutral"},
        {"--zon-bin", "get zon install bin"},
        {"--korm", "get korm installation path"},
        {"--tvx-home-name", "get korm TVX_HOME dir name"}};

    int i = 1;
    for (; i < argc; ++i) {
        const std::string option = argv[i];
        if (option.size() < 2 || option.compare(0, 2, "--") != 0)
            break;
        if (option == "--") {
            ++i;
            break;
        }
        if (option == "--help") {
            std::cout << USAGE;
            return 0;
        }
        if (i + 1 >= argc)
            return usage("option " + option + " needs a value");
        const std::string value = argv[++i];
        const auto service = serviceOptions.find(option);
        if (service != serviceOptions.end()) {
            g_host.textServices[service->second] = value;
        } else if (option == "--component") {
            component = value;
        } else if (option == "--home") {
            home = value;
        } else if (option == "--platform") {
            std::size_t used = 0;
            try {
                g_host.platform = std::stoi(value, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used == 0 || used != value.size())
                return usage("--platform needs a number: " + value);
        } else if (option == "--refuse") {
            g_host.refused.insert(value);
        } else if (option == "--set") {
            const std::string::size_type eq = value.find('=');
            if (eq == std::string::npos || eq == 0)
                return usage("--set needs KEY=VALUE: " + value);
            g_host.settings[value.substr(0, eq)] = value.substr(eq + 1);
        } else if (option == "--settings-out") {
            settingsOut = value;
        } else if (option == "--log-level") {
            if (!knownLevel(value))
                return usage("unknown log level " + value);
            logLevel = value;
        } else if (option == "--trace") {
            traceFile = value;
        } else {
            return usage("unknown option " + option);
        }
    }
    if (i >= argc)
        return usage("no script given");
    const std::string script = argv[i++];

    if (!setUpLoggers(logLevel, traceFile))
        return 2;

    void* module = dlopen(component.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        hostError(std::string("orb2ruk-host: cannot load component: ") + dlerror() + "\n");
        return 2;
    }
    using InitFunction = bool (*)(TRegisterParams*, const TPlatformServices*);
    auto init = reinterpret_cast<InitFunction>(dlsym(module, "InitComponent"));
    if (!init) {
        hostError("orb2ruk-host: the component exports no InitComponent\n");
        dlclose(module);
        return 2;
    }

    int status = 0;
    {
        TPlatformServices services{getValue, setValue, request, home};
        if (!init(&g_host.reg, &services)) {
            hostError("orb2ruk-host: the component did not start\n");
            writeSettings(settingsOut);
            dlclose(module);
            return 2;
        }
    }

    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_newtable(L);
    lua_pushstring(L, script.c_str());
    lua_rawseti(L, -2, 0);
    for (int n = 1; i < argc; ++i, ++n) {
        lua_pushstring(L, argv[i]);
        lua_rawseti(L, -2, n);
    }
    lua_setglobal(L, "arg");
    installHostTable(L);
    for (const char* name : LUA_NAMES)
        bind(L, name);

    if (luaL_dofile(L, script.c_str()) != LUA_OK) {
        const char* message = lua_tostring(L, -1);
        hostError(std::string("orb2ruk-host: ") + (message ? message : "Lua error") + "\n");
        status = 1;
    }
    lua_close(L);
    g_host.reg.release();
    if (!writeSettings(settingsOut) && status == 0)
        status = 2;
    g_host.trace.close();
    dlclose(module);
    return status;
}
