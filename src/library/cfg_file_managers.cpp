/*
 * Reads and writes two kinds of text file: a configuration of sections with "key=value" entries,
 * and a symbol map with three fields on a line. Both readers append to what the object already
 * holds, warn about unusable lines and go on, and fail only when the file cannot be opened. Both
 * writers leave out records that the matching reader would not give back unchanged. The name map
 * also keeps an index from key to position, which append and setEntry hold in step with the list
 * of records.
 */
#include "library/cfg_file_managers.h"

#include "platform/file_system.h"
#include "runtime/log4zon.h"
#include "runtime/misc.h"

#include <boost/filesystem/operations.hpp>

#include <cctype>
#include <fstream>

namespace fs = boost::filesystem;

namespace NComponent {

namespace {

using zon_common::log4zon::ILogger;
using zon_common::log4zon::LVL_DEBUG;
using zon_common::log4zon::LVL_ERROR;
using zon_common::log4zon::LVL_WARN;

const std::string TREMIX_READING = "Reading Tremix configuration file: ";
const std::string TREMIX_WRITING = "Writing Tremix configuration file: ";
const std::string NAME_MAP_READING = "Reading symbol name mapping file: ";
const std::string NAME_MAP_WRITING = "Writing symbol name mapping file: ";

// std::isspace is undefined for negative values other than EOF, and a plain char above 127 can be
// negative, hence the cast.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Leading blanks always go, trailing ones only when `right` is set: "  a b  " gives "a b  "
// without it and "a b" with it. Text of blanks alone gives an empty string either way, as `first`
// then reaches `last`.
std::string trimSpace(const std::string& text, bool right) {
    std::string::size_type first = 0;
    std::string::size_type last = text.size();
    while (first < last && isSpace(text[first]))
        ++first;
    while (right && last > first && isSpace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

/// Whether the line "key=value" is read back as this very entry: the
/// reader drops a line's leading blanks, ends the key at the last "=" and
/// takes a line from "[" to "]" for a section. So the key is not empty and
/// begins with no blank, the value holds no "=", and a key that begins with
/// "[" has a value that does not end with "]".
bool isReadBackEntry(const std::string& key, const std::string& value) {
    // The key may hold "=", the value may not: "a" with "b=c" is written as "a=b=c", which the
    // reader splits into "a=b" and "c".
    if (key.empty() || isSpace(key.front()) || value.find('=') != std::string::npos)
        return false;
    // The section pattern allows blanks after "]", so they are dropped before the test. Key "[a"
    // with value "b] " would make the line "[a=b] ", which is read as a section.
    const std::string end = trimSpace(value, true);
    return key.front() != '[' || end.empty() || end.back() != ']';
}

bool openForReading(std::ifstream& in, const fs::path& file) {
    return NPlatform::openRegularFile(in, file);
}

/// The fields of a trimmed name map line.
std::vector<std::string> splitNameMapLine(const std::string& line, const boost::regex& separator) {
    return NMisc::splitByRegex(line, separator);
}

/// One line as a text-mode read gives it: without its CR.
bool getTextLine(std::istream& in, std::string& line) {
    // A last line without a line break still counts as a line; the result is false only when
    // nothing more could be read.
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

}  // namespace

// ---- Tremix configuration ---------------------------------------------------------

bool TremixConfigManager::read(const fs::path& file, ILogger& logger) {
    // The captured name includes its brackets, so a section is stored, and has to be looked up, as
    // "[name]". Being static, both patterns are compiled once.
    static const boost::regex sectionLine("^(\\[.+\\])\\s*");  // [name]
    static const boost::regex entryLine("^(.+)=(.*)");         // key=value, key up to the last "="

    const std::string path = NPlatform::nativeString(file);
    logger(LVL_DEBUG, TREMIX_READING + path);
    std::ifstream in;
    if (!openForReading(in, file)) {
        logger(LVL_ERROR, TREMIX_READING + "cannot open file for reading: " + path);
        return false;
    }
    std::string raw;
    long number = 0;
    boost::smatch match;
    while (getTextLine(in, raw)) {
        // Counted before blank lines are skipped, so the number in a warning is the line's
        // position in the file, starting at 1.
        ++number;
        // Only the left side is trimmed, because trailing blanks belong to the value: "  k = v "
        // is stored as key "k " and value " v ".
        const std::string line = trimSpace(raw, false);
        if (line.empty())
            continue;
        // Tested before the entry pattern, since "[a=b]" fits both and counts as a section. A
        // repeated section name adds a second section, and findSection returns the first.
        if (boost::regex_match(line, match, sectionLine)) {
            sections.emplace_back(trimSpace(match[1].str(), true));
            continue;
        }
        if (sections.empty()) {
            logger(LVL_WARN,
                   TREMIX_READING +
                       "line with following number exists before first section, so will be "
                       "skipped: " +
                       std::to_string(number));
            continue;
        }
        // The key needs at least one character and the value none: "k=" is an entry with an empty
        // value, while "=v" falls through to the warning.
        if (boost::regex_match(line, match, entryLine)) {
            sections.back().entries.emplace_back(match[1].str(), match[2].str());
            continue;
        }
        logger(LVL_WARN,
               TREMIX_READING +
                   "the content of line with following number seems to be improper, so will "
                   "be skipped: " +
                   std::to_string(number));
    }
    return true;
}

// Builds the whole text in memory and then hands it over in one write. Skipped sections and
// entries are only logged; the result is false when opening, writing or committing fails.
bool TremixConfigManager::write(const fs::path& file, ILogger& logger,
                                NPlatform::CDirectoryAnchor* anchor) const {
    const std::string path = NPlatform::nativeString(file);
    logger(LVL_DEBUG, TREMIX_WRITING + path);
    NPlatform::CReplacingFile replacing(file, anchor);
    if (!replacing.open()) {
        logger(LVL_ERROR, TREMIX_WRITING + " cannot open file for writing: " + path);
        return false;
    }
    // Made whole and written in one go: the file is a few dozen short lines.
    if (sections.empty())
        logger(LVL_WARN, TREMIX_WRITING + " no data, so the file will be empty: " + path);
    std::string text;
    for (const TSection& section : sections) {
        // A line break would give the converter lines that nobody wrote.
        if (!isSingleLineValue(section.name)) {
            logger(LVL_WARN, TREMIX_WRITING +
                                 " section name holds a line break, so the section will be "
                                 "skipped: " +
                                 section.name);
            // The entries go with their section. Written without its name line, they would be read
            // as part of the section before it.
            continue;
        }
        text += section.name;
        text += '\n';
        for (const auto& entry : section.entries) {
            if (!isSingleLineValue(entry.first) || !isSingleLineValue(entry.second)) {
                logger(LVL_WARN,
                       TREMIX_WRITING +
                           " entry holds a line break, so will be skipped: " + entry.first);
                continue;
            }
            if (!isReadBackEntry(entry.first, entry.second)) {
                logger(LVL_WARN, TREMIX_WRITING +
                                     " entry would be read back as another entry or as a "
                                     "section, so will be skipped: " +
                                     entry.first + "=" + entry.second);
                continue;
            }
            text += entry.first;
            text += '=';
            text += entry.second;
            text += '\n';
        }
        // The blank line only separates sections for the eye; the reader skips it.
        text += '\n';
    }
    // The commit is attempted only after the whole text was written, and a failure of either step
    // ends in the same error below.
    if (replacing.write(text.data(), text.size()) && replacing.commit())
        return true;
    logger(LVL_ERROR, TREMIX_WRITING + " problem found during writing to file: " + path);
    return false;
}

// Returns the first section with exactly this name, brackets included. When there is none, the
// result is a reference to the shared `notFound` member, which callers recognize by its address.
TremixConfigManager::TSection& TremixConfigManager::findSection(const std::string& name) {
    for (TSection& section : sections)
        if (section.name == name)
            return section;
    return notFound;
}

void TremixConfigManager::setValue(TSection& section, const std::string& key,
                                   const std::string& value) {
    // The address is compared, not the content. Without this test, values for missing sections
    // would collect in the shared placeholder and show up in later failed lookups.
    if (&section == &notFound)
        return;
    // Only the first entry with the key changes. The reader keeps repeated keys, so later
    // duplicates stay as they were.
    for (auto& entry : section.entries)
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    section.entries.emplace_back(key, value);
}

// ---- symbol name map ---------------------------------------------------------------

bool SymNameMapManager::read(const fs::path& file, ILogger& logger,
                             const std::string& separatorPattern) {
    // Compiled before the file is touched; a malformed pattern makes boost::regex throw here
    // instead of returning false.
    const boost::regex separator(separatorPattern);
    return read(file, logger, separator);
}

bool SymNameMapManager::read(const fs::path& file, log4cxx::LoggerPtr first,
                             log4cxx::LoggerPtr second, const std::string& separatorPattern) {
    // Joins the two loggers into the one ILogger that the other overloads expect.
    zon_common::log4zon::Log4Cxx both(std::move(first), std::move(second));
    return read(file, both, separatorPattern);
}

bool SymNameMapManager::read(const fs::path& file, ILogger& logger, const boost::regex& separator) {
    const std::string path = NPlatform::nativeString(file);
    logger(LVL_DEBUG, NAME_MAP_READING + path);
    std::ifstream in;
    if (!openForReading(in, file)) {
        logger(LVL_ERROR, NAME_MAP_READING + " cannot open file for reading: " + path);
        return false;
    }
    std::string raw;
    while (getTextLine(in, raw)) {
        // <key> <value1> <value2>, separated as the caller says
        const std::string line = trimSpace(raw, true);
        if (line.empty())
            continue;
        const std::vector<std::string> fields = splitNameMapLine(line, separator);
        // Blanks at the line's end are already trimmed, so with a tab as separator a line whose
        // third field is empty keeps two fields and is skipped here.
        if (fields.size() < 3) {
            logger(LVL_WARN,
                   NAME_MAP_READING +
                       " following line contains not enough data, so will be skipped: " + line);
            continue;
        }
        if (fields.size() > 3)
            logger(LVL_WARN,
                   NAME_MAP_READING +
                       " following line contains some extra data. This extra data will be "
                       "skipped: " +
                       line);
        // Goes through append and not setEntry, so a repeated key stays as a record of its own and
        // does not overwrite the earlier one.
        append({fields[0], fields[1], fields[2]});
    }
    return true;
}

bool SymNameMapManager::write(const fs::path& file, log4cxx::LoggerPtr first,
                              log4cxx::LoggerPtr second, const std::string& separator) const {
    zon_common::log4zon::Log4Cxx both(std::move(first), std::move(second));
    return write(file, both, separator);
}

bool SymNameMapManager::write(const fs::path& file, ILogger& logger,
                              const std::string& separator) const {
    const std::string path = NPlatform::nativeString(file);
    logger(LVL_DEBUG, NAME_MAP_WRITING + path);
    // The separator is plain text here, whereas `read` takes a pattern. The literal flag makes "|"
    // mean that character and not an alternation, so the check below splits where the text was
    // joined.
    const boost::regex literal(separator.empty() ? std::string("(?!)") : separator,
                               boost::regex::literal);
    // Set inside the callback, which tells the two failures apart later: if it is still false, the
    // callback never ran and there was no stream to write to.
    bool opened = false;
    boost::system::error_code error;
    const bool written = NPlatform::writeFileReplacing(
        file,
        [&](std::ostream& out) {
            opened = true;
            if (entries.empty())
                logger(LVL_WARN, NAME_MAP_WRITING + " no data, so the file will be empty: " + path);
            for (const TEntry& entry : entries) {
                if (!isSingleLineValue(entry.key) || !isSingleLineValue(entry.value1) ||
                    !isSingleLineValue(entry.value2)) {
                    logger(LVL_WARN,
                           NAME_MAP_WRITING +
                               " following entry holds a line break, so will be skipped: " +
                               entry.key);
                    continue;
                }
                // The reader trims the line and splits it at every separator: a
                // record that would not come back as these three fields (an empty
                // or blank-ended last field, a leading blank, a separator inside
                // a field) would be lost or changed on the next read.
                const std::string line =
                    entry.key + separator + entry.value1 + separator + entry.value2;
                // Runs the line through the same trimming and splitting as the reader. With a
                // blank as separator, key "a b" and values "c" and "d" make "a b c d", which gives
                // four fields, so the entry is skipped.
                const std::vector<std::string> fields =
                    splitNameMapLine(trimSpace(line, true), literal);
                if (fields.size() != 3 || fields[0] != entry.key || fields[1] != entry.value1 ||
                    fields[2] != entry.value2) {
                    logger(LVL_WARN,
                           NAME_MAP_WRITING +
                               " following entry would not be read back as written, so will be "
                               "skipped: " +
                               entry.key);
                    continue;
                }
                out << line << '\n';
            }
            // Reports a stream that failed during the output, so that lost text is not taken for
            // success.
            return static_cast<bool>(out);
        },
        &error);
    if (written)
        return true;
    // What the file system said, where it said anything (a quota reached at
    // the close of a file on a network share).
    const std::string why = error ? ". " + NPlatform::formatSystemError(error, true) : "";
    if (!opened)
        logger(LVL_ERROR, NAME_MAP_WRITING + " cannot open file for writing: " + path + why);
    else
        logger(LVL_ERROR,
               NAME_MAP_WRITING + " problem found during writing to file: " + path + why);
    return false;
}

// Changes the values of the first record with this key in place, so its position in the file stays
// the same, or appends a new record. The key itself is not touched, which keeps the index valid.
void SymNameMapManager::setEntry(const std::string& key, const std::string& value1,
                                 const std::string& value2) {
    const auto found = index.find(key);
    if (found != index.end()) {
        TEntry& entry = entries[found->second];
        entry.value1 = value1;
        entry.value2 = value2;
        return;
    }
    append({key, value1, value2});
}

// New records have to enter through here, or setEntry would not find them and would add a
// duplicate. The index stores positions, so removing or reordering records would make it point at
// the wrong ones.
void SymNameMapManager::append(TEntry entry) {
    // `entry` is moved from here, so the next line takes the key from the stored record. The third
    // record, for example, gets position 2.
    entries.push_back(std::move(entry));
    index.emplace(entries.back().key, entries.size() - 1);  // the first record of a key stays found
}

}  // namespace NComponent
