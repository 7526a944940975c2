/// Symbol list files (".sym_list.caf"): handlers that hold one list, read its
/// file when asked and write it back when they go; and the part list file
/// "excluded_parts.caf".
#pragma once

#include "library/symbol_list.h"
#include "runtime/log4zon.h"

#include <fstream>
#include <istream>
#include <list>
#include <memory>
#include <string>
#include <utility>

namespace zon_common {
namespace symbol {

/// Holds one symbol list bound to its file. Once opened it rewrites the file
/// exactly once, when it is destroyed, on every way out of the step.
///
/// Handlers are moved, never copied: a copy would either write the file a
/// second time or silently hold nothing. A moved-from handler is unopened and
/// empty, and writes nothing.
class CSymbolListFileHandler {
public:
    class CImpl {
    public:
        explicit CImpl(log4zon::ILogger* logger);
        /// Writes the list to its file when the handler was opened.
        virtual ~CImpl();
        CImpl(const CImpl&) = delete;
        CImpl& operator=(const CImpl&) = delete;

        /// With `readExisting`, an existing file is read into the list first;
        /// one that does not parse or cannot be read leaves the handler
        /// unopened (false), so that its file is never truncated. Otherwise
        /// binds the handler to the file, to be rewritten whole.
        bool open(const std::string& fileName, bool readExisting);
        /// Writes the list to its file now, after which the handler is
        /// unopened and writes nothing more; true when there was nothing to
        /// write or the file was written (the error is logged otherwise).
        bool close();
        /// Appends the entries of a stream, without merging.
        bool read(std::istream& in);
        /// Appends the entries of a file, without merging; the handler's own
        /// file stays unset, so a handler that only read writes nothing.
        bool readFile(const std::string& fileName);

        CSymbolList list;
        /// The file the handler writes; empty while unopened.
        std::string fileName;
        log4zon::ILogger* logger;

    private:
        bool readNamed(std::istream& in, const std::string& name);
        bool writeBack();
    };

    explicit CSymbolListFileHandler(log4zon::ILogger* logger);
    virtual ~CSymbolListFileHandler();
    CSymbolListFileHandler(CSymbolListFileHandler&& other);
    CSymbolListFileHandler& operator=(CSymbolListFileHandler&& other);
    CSymbolListFileHandler(const CSymbolListFileHandler&) = delete;
    CSymbolListFileHandler& operator=(const CSymbolListFileHandler&) = delete;

    CImpl& getImpl() { return *impl; }
    const CImpl& getImpl() const { return *impl; }
    CSymbolList& getList() { return impl->list; }
    const CSymbolList& getList() const { return impl->list; }
    bool open(const std::string& fileName, bool readExisting) {
        return impl->open(fileName, readExisting);
    }
    /// Writes the list back now, as the destructor would; see CImpl::close.
    bool close() { return impl->close(); }

private:
    std::unique_ptr<CImpl> impl;
};

class CSymbolListFileReader : public CSymbolListFileHandler {
public:
    explicit CSymbolListFileReader(log4zon::ILogger* logger) : CSymbolListFileHandler(logger) {}
};

class CSymbolListFileWriter : public CSymbolListFileReader {
public:
    explicit CSymbolListFileWriter(log4zon::ILogger* logger) : CSymbolListFileReader(logger) {}
};

}  // namespace symbol

/// The pairs (catalog name, part number) of a part list file; the step fills
/// them with `NComponent::readNameValueFile` and asks `NMisc::contains`.
class CPartListFileHandler {
public:
    class CImpl {
    public:
        CImpl() = default;
        virtual ~CImpl();
        std::list<std::pair<std::string, std::string>> entries;
        std::ofstream out;
    };

    CPartListFileHandler();
    virtual ~CPartListFileHandler();
    CPartListFileHandler(CPartListFileHandler&& other);
    CPartListFileHandler& operator=(CPartListFileHandler&& other);
    CPartListFileHandler(const CPartListFileHandler&) = delete;
    CPartListFileHandler& operator=(const CPartListFileHandler&) = delete;

    CImpl& getImpl() { return *impl; }
    const CImpl& getImpl() const { return *impl; }
    std::list<std::pair<std::string, std::string>>& getEntries() { return impl->entries; }
    const std::list<std::pair<std::string, std::string>>& getEntries() const {
        return impl->entries;
    }

private:
    std::unique_ptr<CImpl> impl;
};

class CPartListFileReader : public CPartListFileHandler {
public:
    CPartListFileReader() = default;
};

}  // namespace zon_common
