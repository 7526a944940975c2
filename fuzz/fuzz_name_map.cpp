// The symbol name map: any file reads; and records made of the input's
// pieces are written so that the reader reads every written record back.
#include "fuzz_support.h"

#include "library/cfg_file_managers.h"

#include <boost/regex.hpp>

using NComponent::SymNameMapManager;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto log = orb_fuzz::silentLogger();
    zon_common::log4zon::Log4Cxx both(log, log);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto file = orb_fuzz::writeInput("names.map", text);
    SymNameMapManager read;
    ORB_FUZZ_CHECK(read.read(file, both, "\\s+"));

    // Records: lines of the input, fields split at byte 1; separator picked
    // by the first byte.
    if (text.empty())
        return 0;
    static const char* const separators[] = {"\t", " ", ",", ";"};
    const std::string separator = separators[static_cast<unsigned char>(text[0]) % 4];
    SymNameMapManager made;
    std::string::size_type start = 1;
    while (start <= text.size()) {
        std::string::size_type end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        const auto a = line.find('\x01');
        const auto b = a == std::string::npos ? a : line.find('\x01', a + 1);
        if (b != std::string::npos)
            made.setEntry(line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1));
        start = end + 1;
    }
    const auto copy = orb_fuzz::scratchFile("names-copy.map");
    ORB_FUZZ_CHECK(made.write(copy, both, separator));
    SymNameMapManager back;
    ORB_FUZZ_CHECK(back.read(
        copy, both,
        boost::regex(boost::regex_replace(separator, boost::regex("[.^$|()\\[\\]{}*+?\\\\]"),
                                          "\\\\&", boost::format_sed))));
    // Every record read back is one that was written, in order; no record
    // that was written is lost.
    std::size_t lines = 0;
    for (char c : orb_fuzz::readBytes(copy))
        lines += c == '\n';
    ORB_FUZZ_CHECK(back.getEntries().size() == lines);
    std::size_t i = 0;
    for (const auto& entry : made.getEntries()) {
        if (i < back.getEntries().size() && back.getEntries()[i].key == entry.key &&
            back.getEntries()[i].value1 == entry.value1 &&
            back.getEntries()[i].value2 == entry.value2)
            ++i;
    }
    ORB_FUZZ_CHECK(i == back.getEntries().size());
    return 0;
}
