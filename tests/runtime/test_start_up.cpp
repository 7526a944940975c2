// Start-up and teardown of the built module, loaded as the host loads it.
#include "runtime/services.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <log4cxx/logger.h>

#include "support/capture.h"

#include <dlfcn.h>

#include <fstream>
#include <map>

namespace fs = boost::filesystem;
using NComponent::TPlatformServices;
using NComponent::TRegisterParams;

namespace {

struct TFakeHostState {
    std::vector<orb_test::TLogLine> log;
    log4cxx::LoggerPtr init;
    bool refuseInit = false;
    std::map<std::string, std::string> settings;
};
TFakeHostState* g_state = nullptr;

std::string getValue(const std::string& key) { return g_state->settings[key]; }
void setValue(const std::string& key, const std::string& value) { g_state->settings[key] = value; }
void ignoreValue(const std::string&, const std::string&) {}
bool markerRelease() { return true; }
bool request(const std::string& service, void*, void* result) {
    if (service == "get component initialization logger" && !g_state->refuseInit) {
        *static_cast<log4cxx::LoggerPtr*>(result) = g_state->init;
        return true;
    }
    return false;
}

class StartUp : public ::testing::Test {
protected:
    void SetUp() override {
        module = dlopen(ORB_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        init = reinterpret_cast<InitFunction>(dlsym(module, "InitComponent"));
        ASSERT_NE(init, nullptr);
        state.init = orb_test::makeCapturingLogger("init", state.log);
        g_state = &state;
        home = fs::temp_directory_path() / fs::unique_path("orb-home-%%%%%%%%");
        fs::create_directories(home);
    }
    void TearDown() override {
        fs::remove_all(home);
        if (module)
            dlclose(module);
        g_state = nullptr;
    }
    void writeConfig(const std::string& content) {
        std::ofstream(( home / "config_orb2ruk_main.xml").string()) << content;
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
    writeConfig("<zon><anything at='all'/></zon>");
    TRegisterParams reg{nullptr, nullptr};
    const TPlatformServices services{getValue, setValue, request, home.string()};
    ASSERT_TRUE(init(&reg, &services));
    EXPECT_NE(reg.registerFunction, nullptr);
    ASSERT_NE(reg.release, nullptr);
    EXPECT_EQ(state.settings["translator"], "orb2ruk");
    EXPECT_EQ(initMessages(), (std::vector<std::string>{
                                  "DEBUG Component is starting: orb2ruk_main",
                                  "DEBUG Component started successfully: orb2ruk_main"}));
    EXPECT_FALSE(reg.registerFunction(nullptr, "Create_Wdir"));
    EXPECT_FALSE(reg.release());  // false although it succeeded
}

TEST_F(StartUp, RefusedInitializationLoggerLeavesTheRecordAlone) {
    writeConfig("<zon/>");
    state.refuseInit = true;
    bool (*marker)() = markerRelease;
    TRegisterParams reg{nullptr, marker};
    const TPlatformServices services{getValue, setValue, request, home.string()};
    EXPECT_FALSE(init(&reg, &services));
    EXPECT_EQ(reg.release, marker);
    EXPECT_TRUE(state.log.empty());
    EXPECT_TRUE(state.settings.empty());
}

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
    writeConfig("<zon>");
    TRegisterParams reg{nullptr, nullptr};
    const TPlatformServices services{getValue, setValue, request, home.string()};
    EXPECT_FALSE(init(&reg, &services));
    EXPECT_EQ(reg.release, nullptr);
    EXPECT_TRUE(state.settings.empty());
}

TEST_F(StartUp, SettingsSetterThatIgnoresTheTranslator) {
    writeConfig("<zon/>");
    TRegisterParams reg{nullptr, nullptr};
    const TPlatformServices services{getValue, ignoreValue, request, home.string()};
    EXPECT_TRUE(init(&reg, &services));
    reg.release();
}

}  // namespace
