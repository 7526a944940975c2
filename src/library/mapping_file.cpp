/*
 * Turns the text of a mapping file into symbols with their pins. The file is read whole, then cut
 * into trimmed lines and blank-separated words, and the first word picks a table row that fixes
 * the word count and the handling. A symbol line opens a symbol that takes the pins after it until
 * another symbol or an ignored entry comes. Lines that fit no row and pins without an open symbol
 * are logged and skipped, so content never makes the read fail.
 */
#include "library/mapping_file.h"

#include "runtime/misc.h"

#include <cctype>
#include <cstring>

namespace fs = boost::filesystem;

namespace NComponent {
namespace MappingFile {

namespace {

using zon_common::log4zon::ILogger;

const std::string MSG_PREFIX = "Reading mapping file:";
const std::string QUOTES = "'\"";

enum class EEntry { SYMBOL, PIN, IGNORED };

/// A line's keyword and the number of words it needs: every entry is the
/// keyword and blank-separated words, and one with too few (or, unless
/// `more` allows it, too many) is no entry of that kind.
struct TEntryShape {
    const char* keyword;
    std::size_t words;  // including the keyword
    bool more;
    EEntry entry;
};

// The IGNORED rows keep known keywords from being reported as unknown. BLOCK needs exactly three
// words, so "BLOCK a b c" with four fits no row, while PIN takes three or more.
const TEntryShape SHAPES[] = {
    // SYMBOL <name> <second> [option1 option2 option3 ...]
    {"SYMBOL", 3, true, EEntry::SYMBOL},
    // PIN <name> <numbers> [swap code]
    {"PIN", 3, true, EEntry::PIN},
    {"BLOCK", 3, false, EEntry::IGNORED},
    {"SUBSYMBOL", 1, false, EEntry::IGNORED},
    {"SUBPIN", 3, false, EEntry::IGNORED},
    {"COMMON", 3, false, EEntry::IGNORED},
    {"PINSET", 2, true, EEntry::IGNORED},
    {"POWER", 3, false, EEntry::IGNORED},
    {"UNATTPHY", 2, false, EEntry::IGNORED},
};

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Only the text is converted, so keywords in the table must be in upper case. "Pin" equals PIN;
// "PINSET" fails at its fourth letter, where PIN has ended, and "PI" fails on the last check
// because PIN has a letter left.
bool equalsUpper(const char* text, std::size_t size, const char* keyword) {
    for (std::size_t i = 0; i < size; ++i, ++keyword)
        if (*keyword == '\0' || std::toupper(static_cast<unsigned char>(text[i])) !=
                                    static_cast<unsigned char>(*keyword))
            return false;
    return *keyword == '\0';
}

/// The shape whose keyword the first word is (case ignored) and whose
/// word count the line has; none otherwise.
const TEntryShape* shapeOf(const std::vector<std::string>& words) {
    // There must be at least one word; the caller skips blank lines before it splits.
    const std::string& first = words.front();
    for (const TEntryShape& shape : SHAPES)
        if (equalsUpper(first.data(), first.size(), shape.keyword))
            return words.size() == shape.words || (shape.more && words.size() > shape.words)
                       ? &shape
                       : nullptr;
    return nullptr;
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
    // Every piece between commas counts, empty ones too, except an empty
    // last piece: a list may end in a comma.
    std::vector<std::string> pieces;
    std::string::size_type from = 0;
    for (;;) {
        const std::string::size_type comma = text.find(',', from);
        if (comma == std::string::npos)
            break;
        pieces.emplace_back(text, from, comma - from);
        from = comma + 1;
    }
    // For "1,,2" the loop has taken "1" and an empty piece, and "2" is added here. For "1,2," from
    // has reached 4, the size, so nothing is added; an empty text gives an empty list.
    if (from < text.size())
        pieces.emplace_back(text, from, std::string::npos);
    return pieces;
}

bool readMappingFile(MappingFile& result, const fs::path& file, ILogger& logger) {
    const std::string path = NPlatform::nativeString(file);
    std::string content;
    if (!NPlatform::readRegularFile(file, content)) {
        logger(zon_common::log4zon::LVL_ERROR,
               MSG_PREFIX + " cannot open mapping file for reading: " + path);
        return false;
    }

    // Tells whether a symbol of this call can take pins. The list in result may hold symbols from
    // before the call, so its not being empty would not show that.
    bool open = false;
    long number = 0;
    std::vector<std::string> words;
    const char* next = content.data();
    const char* const end = next + content.size();
    while (next < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(next, '\n', end - next));
        if (!lineEnd)
            lineEnd = end;
        const char* first = next;
        // For a last line without a newline this is one past end, so the loop has to test with <
        // and not with !=.
        next = lineEnd + 1;
        ++number;
        while (first < lineEnd && isSpace(*first))
            ++first;
        const char* last = lineEnd;
        while (last > first && isSpace(last[-1]))
            --last;
        // A '#' anywhere drops the whole line, not just the text after it. Skipped lines have
        // already been counted, so the numbers in messages match the file.
        if (first == last || std::memchr(first, '#', last - first))
            continue;

        words.clear();
        for (const char* word = first; word < last;) {
            const char* wordEnd = word;
            while (wordEnd < last && !isSpace(*wordEnd))
                ++wordEnd;
            words.emplace_back(word, wordEnd);
            word = wordEnd;
            while (word < last && isSpace(*word))
                ++word;
        }
        const TEntryShape* shape = shapeOf(words);
        if (!shape) {
            logger(zon_common::log4zon::LVL_WARN,
                   MSG_PREFIX + " unknown keyword found in entry: '" + std::string(first, last) +
                       "'" + atLine(number, path));
            // The state of open is left as it was, so pins after a bad line still go to the
            // current symbol.
            continue;
        }

        switch (shape->entry) {
        case EEntry::SYMBOL: {
            Symbol symbol(words[1], words[2]);
            if (words.size() > 3)
                symbol.option1 = unquote(words[3]);
            if (words.size() > 4)
                symbol.option2 = unquote(words[4]);
            if (words.size() > 5)
                symbol.option3 = unquote(words[5]);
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
            if (words.size() == 3)
                logger(zon_common::log4zon::LVL_WARN,
                       MSG_PREFIX + " pin swap code has not been specified for a pin" +
                           atLine(number, path));
            else if (words.size() > 4)
                logger(zon_common::log4zon::LVL_WARN,
                       MSG_PREFIX + " more than one pin swap code has been specified for a pin" +
                           atLine(number, path));
            // The pin is stored despite the warnings above, and open guarantees that back()
            // exists. "PIN A '1,2' S" gives the name A, the numbers 1 and 2 and the swap code S;
            // further words are dropped.
            result.symbols.back().pins.emplace_back(
                unquote(words[1]), splitCommaList(unquote(words[2])),
                words.size() > 3 ? unquote(words[3]) : std::string());
            break;
        }
        case EEntry::IGNORED:
            open = false;
            break;
        }
    }
    return true;
}

}  // namespace MappingFile
}  // namespace NComponent
