/// Converter configuration files: the Tremix configuration (sections of
/// key=value lines) and the symbol name map (three fields a line).
#pragma once

#include "platform/file_system.h"
#include "platform/log_message.h"
#include "runtime/log4zon.h"

#include <boost/filesystem/path.hpp>
#include <boost/regex.hpp>

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace NComponent {

class TremixConfigManager {
public:
    struct TSection {
        TSection() = default;
        explicit TSection(const std::string& name_) : name(name_) {}
        std::string name;  // with its brackets
        std::vector<std::pair<std::string, std::string>> entries;
    };

    /// Appends the file's sections; false only when it cannot be opened.
    bool read(const boost::filesystem::path& file, zon_common::log4zon::ILogger& logger);
    /// Replaces the file by the sections; false when it cannot be written
    /// (the old file then survives). A section name, key or value holding a
    /// line break is reported and left out.
    /// With an anchor, the file is replaced from the directory it holds.
    bool write(const boost::filesystem::path& file, zon_common::log4zon::ILogger& logger,
               NPlatform::CDirectoryAnchor* anchor = nullptr) const;

    /// The first section of exactly that name, or the placeholder.
    TSection& findSection(const std::string& name);
    /// Sets the first entry of the key, or appends one; nothing on the placeholder.
    void setValue(TSection& section, const std::string& key, const std::string& value);

    std::list<TSection> sections;  // a list: references handed out stay valid

private:
    TSection notFound;
};

class SymNameMapManager {
public:
    struct TEntry {
        std::string key;
        std::string value1;
        std::string value2;
    };

    /// Appends the file's records, fields split by `separatorPattern`; false
    /// only when the file cannot be opened.
    bool read(const boost::filesystem::path& file, zon_common::log4zon::ILogger& logger,
              const std::string& separatorPattern);
    bool read(const boost::filesystem::path& file, zon_common::log4zon::ILogger& logger,
              const boost::regex& separator);
    /// Replaces the file by one line per record, fields joined by
    /// `separator`; false when it cannot be written (the old file survives).
    /// A record holding a line break is reported and left out.
    bool write(const boost::filesystem::path& file, zon_common::log4zon::ILogger& logger,
               const std::string& separator) const;
    /// The same through a step's two loggers, `first` before `second`, for
    /// callers that hold the loggers rather than the step's adapter.
    bool read(const boost::filesystem::path& file, log4cxx::LoggerPtr first,
              log4cxx::LoggerPtr second, const std::string& separatorPattern);
    bool write(const boost::filesystem::path& file, log4cxx::LoggerPtr first,
               log4cxx::LoggerPtr second, const std::string& separator) const;

    /// Replaces the values of the first record of `key`, or appends a record.
    void setEntry(const std::string& key, const std::string& value1, const std::string& value2);

    const std::vector<TEntry>& getEntries() const { return entries; }

private:
    void append(TEntry entry);

    std::vector<TEntry> entries;
    // Key to the position of its first record, so that setting an entry does
    // not walk the whole map.
    std::unordered_map<std::string, std::size_t> index;
};

}  // namespace NComponent
