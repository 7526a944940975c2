// The converter configuration file: what the reader reads, the writer writes
// so that it reads back as the same sections and entries.
#include "fuzz_support.h"

#include "library/cfg_file_managers.h"
#include "runtime/misc.h"

using NComponent::TremixConfigManager;

namespace {
bool singleLine(const TremixConfigManager& config) {
    for (const auto& section : config.sections) {
        if (!NComponent::isSingleLineValue(section.name))
            return false;
        for (const auto& entry : section.entries)
            if (!NComponent::isSingleLineValue(entry.first) ||
                !NComponent::isSingleLineValue(entry.second))
                return false;
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto log = orb_fuzz::silentLogger();
    zon_common::log4zon::Log4Cxx both(log, log);
    const auto file = orb_fuzz::writeInput("tremix.cfg", data, size);
    TremixConfigManager config;
    ORB_FUZZ_CHECK(config.read(file, both));
    const auto copy = orb_fuzz::scratchFile("tremix-copy.cfg");
    ORB_FUZZ_CHECK(config.write(copy, both));
    TremixConfigManager back;
    ORB_FUZZ_CHECK(back.read(copy, both));
    if (!singleLine(config))
        return 0;  // such texts are refused by the writer, reported
    ORB_FUZZ_CHECK(back.sections.size() == config.sections.size());
    auto b = back.sections.begin();
    for (const auto& section : config.sections) {
        ORB_FUZZ_CHECK(section.name == b->name);
        ORB_FUZZ_CHECK(section.entries == b->entries);
        ++b;
    }
    return 0;
}
