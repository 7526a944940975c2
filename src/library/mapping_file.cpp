#include "library/mapping_file.h"

#include "runtime/misc.h"
#include "runtime/services.h"

#include <boost/filesystem/operations.hpp>
#include <boost/regex.hpp>

#include <cctype>
#include <fstream>
#include <memory>

namespace fs = boost::filesystem;

namespace NComponent {
namespace MappingFile {

namespace {

using zon_common::log4zon::ILogger;

const std::string MSG_PREFIX = "Reading mapping file:";
const std::string QUOTES = "'\"";

enum class EEntry { SYMBOL, PIN, IGNORED };

struct TEntryPattern {
    const char* keyword;
    boost::regex pattern;
    EEntry entry;
};

// Every pattern must match the whole trimmed line, so an ignored keyword is
// recognised only with exactly the words its pattern asks for.
const TEntryPattern& patternFor(std::string keyword, bool& found) {
    static const boost::regex::flag_type flags = boost::regex::perl | boost::regex::icase;
    static const TEntryPattern patterns[] = {
        // SYMBOL <name> <second> [option1 option2 option3 ...]
        {"SYMBOL", boost::regex("\\s*SYMBOL\\s+(\\S+)\\s+(\\S+)(.*)", flags), EEntry::SYMBOL},
        // PIN <name> <numbers> [swap code]
        {"PIN", boost::regex("\\s*PIN\\s+(\\S+)\\s+(\\S+)(.*)", flags), EEntry::PIN},
        {"BLOCK", boost::regex("\\s*BLOCK\\s+(\\S+)\\s+(\\S+)", flags), EEntry::IGNORED},
        {"SUBSYMBOL", boost::regex("\\s*SUBSYMBOL", flags), EEntry::IGNORED},
        {"SUBPIN", boost::regex("\\s*SUBPIN\\s+(\\S+)\\s+(\\S+)", flags), EEntry::IGNORED},
        {"COMMON", boost::regex("\\s*COMMON\\s+(\\S+)\\s+(\\S+)", flags), EEntry::IGNORED},
        {"PINSET", boost::regex("\\s*PINSET\\s+(.+)", flags), EEntry::IGNORED},
        {"POWER", boost::regex("\\s*POWER\\s+(\\S+)\\s+(\\S+)", flags), EEntry::IGNORED},
        {"UNATTPHY", boost::regex("\\s*UNATTPHY\\s+(\\S+)", flags), EEntry::IGNORED},
    };
    // Each pattern begins with its keyword and a blank (or the line's end),
    // so only the pattern of the line's first word can match it.
    for (char& c : keyword)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const TEntryPattern& candidate : patterns)
        if (keyword == candidate.keyword) {
            found = true;
            return candidate;
        }
    found = false;
    return patterns[0];
}

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string trimSpace(const std::string& text) {
    std::string::size_type first = 0;
    std::string::size_type last = text.size();
    while (first < last && isSpace(text[first]))
        ++first;
    while (last > first && isSpace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::vector<std::string> splitWords(const std::string& rest) {
    static const boost::regex blanks("\\s+");
    return NMisc::splitByRegex(trimSpace(rest), blanks);
}

std::string unquote(const std::string& text) { return trim(text, true, true, QUOTES); }

std::string atLine(long line, const std::string& path) {
    return " at line " + std::to_string(line) + " in file: " + path;
}

}  // namespace

Pin::Pin(const std::string& name_, const std::vector<std::string>& numbers_,
         const std::string& swapCode_)
    : name(name_), numbers(numbers_), swapCode(swapCode_) {}

Symbol::Symbol(const std::string& name_, const std::string& second_)
    : name(name_), second(second_) {}

std::vector<std::string> splitCommaList(const std::string& text) {
    static const boost::regex comma(",");
    return NMisc::splitByRegex(text, comma);
}

bool readMappingFile(MappingFile& result, const fs::path& file, ILogger& logger) {
    const std::string path = nativeString(file);
    std::ifstream in;
    if (!openRegularFile(in, file)) {
        logger(zon_common::log4zon::LVL_ERROR,
               MSG_PREFIX + " cannot open mapping file for reading: " + path);
        return false;
    }

    bool open = false;
    long number = 0;
    std::string raw;
    boost::smatch match;
    while (std::getline(in, raw)) {
        ++number;
        const std::string line = trimSpace(raw);
        if (line.empty() || line.find('#') != std::string::npos)
            continue;

        std::string::size_type wordEnd = 0;
        while (wordEnd < line.size() && !isSpace(line[wordEnd]))
            ++wordEnd;
        bool known = false;
        const TEntryPattern& candidate = patternFor(line.substr(0, wordEnd), known);
        if (!known || !boost::regex_match(line, match, candidate.pattern)) {
            logger(zon_common::log4zon::LVL_WARN, MSG_PREFIX + " unknown keyword found in entry: '" +
                                                      line + "'" + atLine(number, path));
            continue;
        }

        switch (candidate.entry) {
        case EEntry::SYMBOL: {
            Symbol symbol(match[1].str(), match[2].str());
            const std::vector<std::string> options = splitWords(match[3].str());
            if (options.size() > 0)
                symbol.option1 = unquote(options[0]);
            if (options.size() > 1)
                symbol.option2 = unquote(options[1]);
            if (options.size() > 2)
                symbol.option3 = unquote(options[2]);
            result.symbols.push_back(std::move(symbol));
            open = true;
            break;
        }
        case EEntry::PIN: {
            if (!open) {
                logger(zon_common::log4zon::LVL_WARN,
                       MSG_PREFIX + " orphaned pin entry found" + atLine(number, path));
                break;
            }
            const std::vector<std::string> words = splitWords(match[3].str());
            if (words.empty())
                logger(zon_common::log4zon::LVL_WARN,
                       MSG_PREFIX + " pin swap code has not been specified for a pin" +
                           atLine(number, path));
            else if (words.size() > 1)
                logger(zon_common::log4zon::LVL_WARN,
                       MSG_PREFIX + " more than one pin swap code has been specified for a pin" +
                           atLine(number, path));
            result.symbols.back().pins.emplace_back(
                unquote(match[1].str()), splitCommaList(unquote(match[2].str())),
                words.empty() ? std::string() : unquote(words.front()));
            break;
        }
        case EEntry::IGNORED:
            open = false;
            break;
        }
    }
    return true;
}

bool readMappingFile(MappingFile& result, const fs::path& file) {
    log4cxx::LoggerPtr translation;
    std::unique_ptr<CPrivateLogger> privateLogger;
    if (g_pComponent) {
        translation = getTranslationLogger(services());
        privateLogger.reset(new CPrivateLogger(services()));
    }
    const log4cxx::LoggerPtr own = privateLogger ? privateLogger->logger() : log4cxx::LoggerPtr();
    LOG4CXX_DEBUG(own, "Reading mapping file: " << nativeString(file));
    zon_common::log4zon::Log4Cxx logger(translation, own);
    return readMappingFile(result, file, logger);
}

}  // namespace MappingFile
}  // namespace NComponent
