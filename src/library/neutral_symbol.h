/// Neutral symbol files written by the symbol converter: the symbol's name,
/// reference designator, unit, pin spacing, and its property and pin names.
#pragma once

#include <boost/filesystem/path.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zon_common {

class COrb2rukSymbolNeutralHandler {
public:
    struct CImpl {
        std::string symbol;
        std::string refdesValue;
        std::string unitName;
        std::string pinSpacing;
        std::vector<std::string> bodyProperties;
        std::vector<std::string> pinProperties;
        std::vector<std::string> pinNames;
    };

    COrb2rukSymbolNeutralHandler();
    virtual ~COrb2rukSymbolNeutralHandler();
    COrb2rukSymbolNeutralHandler(const COrb2rukSymbolNeutralHandler&) = delete;
    COrb2rukSymbolNeutralHandler& operator=(const COrb2rukSymbolNeutralHandler&) = delete;

    /// Reads the file into the fields without clearing them first: single
    /// keys take the value of their last line, list keys append. False only
    /// when the file cannot be opened; nothing is logged (the caller reports).
    bool parse(const boost::filesystem::path& file);
    /// The same on a file's content already read.
    void parseContent(std::string_view content);

    const std::string& getSymbol() const { return impl->symbol; }
    const std::string& getRefdesValue() const { return impl->refdesValue; }
    const std::string& getUnitName() const { return impl->unitName; }
    const std::string& getPinSpacing() const { return impl->pinSpacing; }
    const std::vector<std::string>& getBodyProperties() const { return impl->bodyProperties; }
    const std::vector<std::string>& getPinProperties() const { return impl->pinProperties; }
    const std::vector<std::string>& getPinNames() const { return impl->pinNames; }

private:
    std::unique_ptr<CImpl> impl;
};

}  // namespace zon_common
