// Start-up and teardown of the built module, loaded as the host loads it.
#include "runtime/services.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <log4cxx/logger.h>

#include "support/capture.h"

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

#include <dlfcn.h>

#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>

namespace fs = boost::filesystem;
using NComponent::TPlatformServices;
using NComponent::TRegisterParams;

namespace {

// Everything the host functions below read or write. They take no context argument, so they reach
// the running test's copy through g_state.
struct TFakeHostState {
    std::vector<orb_test::TLogLine> log;
    log4cxx::LoggerPtr init;
    // Makes request() turn down the initialization logger only; the translation logger is still
    // handed out.
    bool refuseInit = false;
    std::map<std::string, std::string> settings;
};
// Set in SetUp and cleared only after dlclose, so a host function called while the module unloads
// still finds its state.
TFakeHostState* g_state = nullptr;

// Reading an unknown key through operator[] stores an empty entry. A test that expects settings to
// be empty therefore also proves that nothing was read.
std::string getValue(const std::string& key) { return g_state->settings[key]; }
void setValue(const std::string& key, const std::string& value) { g_state->settings[key] = value; }
void ignoreValue(const std::string&, const std::string&) {}
bool markerRelease() { return true; }
// The service name decides what result points to: a LoggerPtr for the two loggers, a std::string
// for "get wdir". Any other service returns false and leaves result untouched.
bool request(const std::string& service, void*, void* result) {
    if (service == "get component initialization logger" && !g_state->refuseInit) {
        *static_cast<log4cxx::LoggerPtr*>(result) = g_state->init;
        return true;
    }
    if (service == "get component translation logger") {
        *static_cast<log4cxx::LoggerPtr*>(result) = g_state->init;
        return true;
    }
    if (service == "get wdir") {
        *static_cast<std::string*>(result) = "/w";
        return true;
    }
    return false;
}

class StartUp : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves all symbols here, so a missing one fails the load instead of a later
        // call. RTLD_LOCAL keeps the module's symbols out of the global scope.
        module = dlopen(ORB_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        // dlsym looks up the exact string, so the entry point must be exported under its unmangled
        // name.
        init = reinterpret_cast<InitFunction>(dlsym(module, "InitComponent"));
        ASSERT_NE(init, nullptr);
        state.init = orb_test::makeCapturingLogger("init", state.log);
        g_state = &state;
        // A random directory name keeps tests that run at the same time from sharing a
        // configuration file.
        home = fs::temp_directory_path() / fs::unique_path("orb-home-%%%%%%%%");
        fs::create_directories(home);
    }
    void TearDown() override {
        fs::remove_all(home);
        // TearDown also runs when an assertion in SetUp failed, so module may still be null.
        if (module)
            dlclose(module);
        g_state = nullptr;
    }
    void writeConfig(const std::string& content) {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before init reads it.
        std::ofstream((home / "config_orb2ruk_main.xml").string()) << content;
    }
    std::vector<std::string> initMessages() const {
        std::vector<std::string> messages;
        for (const auto& line : state.log)
            messages.push_back(line.level + " " + line.message);
        return messages;
    }

    using InitFunction = bool (*)(TRegisterParams*, const TPlatformServices*);
    void* module = nullptr;
    InitFunction init = nullptr;
    TFakeHostState state;
    fs::path home;
};

TEST_F(StartUp, StartsAndTearsDown) {
    // An element with no special meaning to the test shows that start-up accepts more than an
    // empty root.
    writeConfig("<zon><anything at='all'/></zon>");
    TRegisterParams reg{nullptr, nullptr};
    const TPlatformServices services{getValue, setValue, request, home.string()};
    ASSERT_TRUE(init(&reg, &services));
    EXPECT_NE(reg.registerFunction, nullptr);
    ASSERT_NE(reg.release, nullptr);
    EXPECT_EQ(state.settings["translator"], "orb2ruk");
    EXPECT_EQ(initMessages(),
              (std::vector<std::string>{"DEBUG Component is starting: orb2ruk_main",
                                        "DEBUG Component started successfully: orb2ruk_main"}));
    EXPECT_FALSE(reg.registerFunction(nullptr, "Create_Wdir"));
    EXPECT_FALSE(reg.release());  // false although it succeeded
}

TEST_F(StartUp, RefusedInitializationLoggerLeavesTheRecordAlone) {
    writeConfig("<zon/>");
    state.refuseInit = true;
    // A non-null start value makes an overwrite visible; with null, a refused start that cleared
    // the field would go unnoticed.
    bool (*marker)() = markerRelease;
    TRegisterParams reg{nullptr, marker};
    const TPlatformServices services{getValue, setValue, request, home.string()};
    EXPECT_FALSE(init(&reg, &services));
    EXPECT_EQ(reg.release, marker);
    EXPECT_TRUE(state.log.empty());
    EXPECT_TRUE(state.settings.empty());
}

// The home directory exists but holds no file. The starting message comes before the check, so
// both lines are expected, and release stays null.
TEST_F(StartUp, MissingConfigurationFile) {
    TRegisterParams reg{nullptr, nullptr};
    const TPlatformServices services{getValue, setValue, request, home.string()};
    EXPECT_FALSE(init(&reg, &services));
    EXPECT_EQ(reg.release, nullptr);
    EXPECT_EQ(initMessages(),
              (std::vector<std::string>{
                  "DEBUG Component is starting: orb2ruk_main",
                  "FATAL Configuration file does not exist: component: orb2ruk_main, path: '" +
                      home.string() + "/config_orb2ruk_main.xml'"}));
}

TEST_F(StartUp, MalformedConfigurationFile) {
    // The root element is never closed, so the file is found but cannot be parsed.
    writeConfig("<zon>");
    TRegisterParams reg{nullptr, nullptr};
    const TPlatformServices services{getValue, setValue, request, home.string()};
    EXPECT_FALSE(init(&reg, &services));
    EXPECT_EQ(reg.release, nullptr);
    EXPECT_TRUE(state.settings.empty());
    // The XML layer's own message names the file; start-up adds none.
    const std::vector<std::string> messages = initMessages();
    // Must be an ASSERT, because the lines below index both messages.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "DEBUG Component is starting: orb2ruk_main");
    // rfind with position 0 can match only at the start, so this is a "starts with" test.
    EXPECT_EQ(messages[1].rfind("ERROR ", 0), 0u) << messages[1];
    EXPECT_NE(messages[1].find("config_orb2ruk_main.xml"), std::string::npos) << messages[1];
}

void throwingSetValue(const std::string&, const std::string&) { throw std::runtime_error("store"); }

TEST_F(StartUp, SettingsSetterThatThrows) {
    writeConfig("<zon/>");
    TRegisterParams reg{nullptr, nullptr};
    const TPlatformServices services{getValue, throwingSetValue, request, home.string()};
    // The exception must neither leave init nor turn the start into a failure; release is filled
    // in as usual.
    EXPECT_TRUE(init(&reg, &services));
    ASSERT_NE(reg.release, nullptr);
    reg.release();
}

TEST_F(StartUp, TheHostsTableNeedNotOutliveTheCall) {
    writeConfig("<zon/>");
    TRegisterParams reg{nullptr, nullptr};
    {
        auto services = std::make_unique<TPlatformServices>(
            TPlatformServices{getValue, setValue, request, home.string()});
        ASSERT_TRUE(init(&reg, services.get()));
        // Overwrites the table before it is destroyed at the end of the block, so a component that
        // kept the pointer or a reference to the string would not see the old values.
        services->componentHome.assign(100, 'x');
        services->setValue = nullptr;
    }
    // A bound step reaches the host through the component's own copy.
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    ASSERT_TRUE(reg.registerFunction(L, "new_1d_list"));
    // luaL_dostring gives 0 on success; on an error the message lies on top of the stack and is
    // printed here.
    ASSERT_EQ(luaL_dostring(L, "rid = new_1d_list()"), 0) << lua_tostring(L, -1);
    lua_getglobal(L, "rid");
    EXPECT_STRNE(lua_tostring(L, -1), "");
    lua_close(L);
    reg.release();
}

TEST_F(StartUp, SettingsSetterThatIgnoresTheTranslator) {
    writeConfig("<zon/>");
    TRegisterParams reg{nullptr, nullptr};
    // The setter drops the value, so start-up must succeed without the translator name being
    // stored.
    const TPlatformServices services{getValue, ignoreValue, request, home.string()};
    EXPECT_TRUE(init(&reg, &services));
    reg.release();
}

}  // namespace
