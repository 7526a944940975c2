/// The component trees of the symbol benchmarks and the host they need: a
/// scratch directory of generated trees, removed at exit, and a host that
/// hands out silent loggers and that directory as the working directory.
#pragma once

#include "runtime/services.h"

#include <boost/filesystem.hpp>
#include <log4cxx/logger.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace orb_bench {

/// Scratch trees by name, removed at exit.
struct TScratchTrees {
    boost::filesystem::path dir = boost::filesystem::temp_directory_path() /
                                  boost::filesystem::unique_path("orb-bench-trees-%%%%-%%%%");
    std::map<std::string, boost::filesystem::path> roots;
    TScratchTrees() { boost::filesystem::create_directories(dir); }
    ~TScratchTrees() {
        boost::system::error_code error;
        boost::filesystem::remove_all(dir, error);
    }
};
inline TScratchTrees& scratchTrees() {
    static TScratchTrees instance;
    return instance;
}

/// group<g>/sub<s>/sym_<k>.smbl_1 below the root, 100 symbols a directory,
/// ten directories a group; made once a size.
inline const boost::filesystem::path& wideTree(int symbols) {
    boost::filesystem::path& root = scratchTrees().roots["wide" + std::to_string(symbols)];
    if (!root.empty())
        return root;
    root = scratchTrees().dir / ("wide_" + std::to_string(symbols));
    for (int d = 0; d < symbols / 100; ++d) {
        const boost::filesystem::path sub =
            root / ("group" + std::to_string(d / 10)) / ("sub" + std::to_string(d % 10));
        boost::filesystem::create_directories(sub);
        for (int k = 0; k < 100; ++k)
            std::ofstream((sub / ("sym_" + std::to_string(k) + ".smbl_1")).string());
    }
    return root;
}

// The component steps reach the host for their loggers and the working
// directory: a host with silent loggers is enough here.
inline log4cxx::LoggerPtr silentTreeLogger() {
    static const log4cxx::LoggerPtr logger = [] {
        log4cxx::LoggerPtr l = log4cxx::Logger::getLogger("bench.trees.silent");
        l->setLevel(log4cxx::Level::getOff());
        l->setAdditivity(false);
        return l;
    }();
    return logger;
}

namespace detail {
inline std::string noSetting(const std::string&) { return std::string(); }
inline void ignoreSetting(const std::string&, const std::string&) {}
inline bool serveSilently(const std::string& service, void*, void* result) {
    if (service.find("logger") != std::string::npos) {
        *static_cast<log4cxx::LoggerPtr*>(result) =
            service == "close component logger" ? log4cxx::LoggerPtr() : silentTreeLogger();
        return true;
    }
    if (service == "get wdir") {
        *static_cast<std::string*>(result) = scratchTrees().dir.string();
        return true;
    }
    return false;
}
}  // namespace detail

/// Installs the silent host unless one is there.
inline void ensureSilentHost() {
    if (NComponent::g_pComponent)
        return;
    NComponent::g_pComponent = std::make_shared<NComponent::CComponent>();
    NComponent::g_pComponent->services = NComponent::TPlatformServices{
        detail::noSetting, detail::ignoreSetting, detail::serveSilently, "."};
}

}  // namespace orb_bench
