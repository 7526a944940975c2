/// Mapping files of the source library: the symbol portions of a part and
/// the pin numbers of their pins, read as the file says.
#pragma once

#include "runtime/log4zon.h"

#include <boost/filesystem/path.hpp>

#include <string>
#include <vector>

namespace NComponent {
namespace MappingFile {

struct Pin {
    Pin(const std::string& name, const std::vector<std::string>& numbers,
        const std::string& swapCode);
    /// True for a pin written with a comma-separated list of numbers.
    bool hasSeveralNumbers() const { return numbers.size() > 1; }

    std::string name;
    std::vector<std::string> numbers;
    std::string swapCode;
};

struct Symbol {
    Symbol(const std::string& name, const std::string& second);

    std::string name;
    std::string second;
    std::string option1;  // the portion's COMP property
    std::string option2;
    std::string option3;
    std::vector<Pin> pins;
};

struct MappingFile {
    std::vector<Symbol> symbols;
};

/// Appends the portions of `file` to `result`; false only when the file
/// cannot be opened. Warnings go to `logger`.
bool readMappingFile(MappingFile& result, const boost::filesystem::path& file,
                     zon_common::log4zon::ILogger& logger);

/// The numbers of a comma-separated list: "1,,2" gives three, "1,2," two.
std::vector<std::string> splitCommaList(const std::string& text);

}  // namespace MappingFile
}  // namespace NComponent
