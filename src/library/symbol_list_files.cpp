#include "library/symbol_list_files.h"

#include "runtime/misc.h"

#include <boost/filesystem/operations.hpp>

namespace fs = boost::filesystem;

namespace zon_common {
namespace symbol {

namespace {

const char* const MSG_CANNOT_OPEN_FOR_READING =
    "Cannot open the following symbol list file for reading: ";
const char* const MSG_READ_PROBLEM =
    "Problem found during reading from the following symbol list file: ";
const char* const MSG_CANNOT_OPEN_FOR_WRITING =
    "Cannot open the following symbol list file for writing: ";
const char* const MSG_WRITE_PROBLEM =
    "Problem found during writing to the following symbol list file: ";

}  // namespace

// ---- implementation --------------------------------------------------------------

CSymbolListFileHandler::CImpl::CImpl(log4zon::ILogger* logger_) : list(logger_), logger(logger_) {}

CSymbolListFileHandler::CImpl::~CImpl() { writeBack(); }

bool CSymbolListFileHandler::CImpl::open(const std::string& name, bool readExisting) {
    // The name is held in the generic form: the system gets forward slashes
    // whatever separators the caller wrote.
    const fs::path file = NComponent::toPath(name);
    const std::string generic = file.string();
    if (readExisting) {
        boost::system::error_code error;
        const fs::file_status status = fs::status(file, error);
        if (status.type() == fs::status_error || fs::exists(status)) {
            // An existing file that cannot be read must not be truncated by
            // the write-back: the handler stays unopened. The type is tested
            // before opening: opening a pipe would wait for a writer forever.
            std::ifstream in;
            if (!NPlatform::openRegularFile(in, file)) {
                if (logger)
                    (*logger)(log4zon::LVL_ERROR, MSG_READ_PROBLEM + generic);
                return false;
            }
            if (!readNamed(in, generic))
                return false;
        }
    }
    fileName = generic;
    return true;
}

bool CSymbolListFileHandler::CImpl::read(std::istream& in) { return readNamed(in, fileName); }

bool CSymbolListFileHandler::CImpl::readFile(const std::string& name) {
    // Only a regular file is opened: a pipe in its place would wait for a
    // writer forever.
    std::ifstream in;
    if (!NPlatform::openRegularFile(in, NComponent::toPath(name))) {
        if (logger)
            (*logger)(log4zon::LVL_ERROR, MSG_CANNOT_OPEN_FOR_READING + name);
        return false;
    }
    return readNamed(in, name);
}

bool CSymbolListFileHandler::CImpl::readNamed(std::istream& in, const std::string& name) {
    bool loaded = list.load(in);
    // A read error ends the lines early; what came before is no whole list.
    loaded = loaded && !in.bad();
    if (!loaded && logger)
        (*logger)(log4zon::LVL_ERROR, MSG_READ_PROBLEM + name);
    return loaded;
}

bool CSymbolListFileHandler::CImpl::close() {
    const bool written = writeBack();
    fileName.clear();
    return written;
}

bool CSymbolListFileHandler::CImpl::writeBack() {
    if (fileName.empty())
        return true;
    bool opened = false;
    bool written = false;
    try {
        written = NPlatform::writeFileReplacing(NComponent::toPath(fileName),
                                                [this, &opened](std::ostream& out) {
                                                    opened = true;
                                                    list.write(out);
                                                    return !out.fail();
                                                });
    } catch (...) {
        // Runs in a destructor: a failure is reported, never thrown.
        written = false;
    }
    if (!written && logger)
        (*logger)(log4zon::LVL_ERROR,
                  (opened ? MSG_WRITE_PROBLEM : MSG_CANNOT_OPEN_FOR_WRITING) + fileName);
    return written;
}

// ---- handler ---------------------------------------------------------------------

CSymbolListFileHandler::CSymbolListFileHandler(log4zon::ILogger* logger)
    : impl(new CImpl(logger)) {}

CSymbolListFileHandler::~CSymbolListFileHandler() = default;

CSymbolListFileHandler::CSymbolListFileHandler(CSymbolListFileHandler&& other)
    : impl(std::move(other.impl)) {
    other.impl.reset(new CImpl(impl->logger));
}

CSymbolListFileHandler& CSymbolListFileHandler::operator=(CSymbolListFileHandler&& other) {
    if (this != &other) {
        impl = std::move(other.impl);  // our own file is written back here
        other.impl.reset(new CImpl(impl->logger));
    }
    return *this;
}

}  // namespace symbol

// ---- part list ---------------------------------------------------------------------

CPartListFileHandler::CImpl::~CImpl() {
    if (out.is_open())
        out.close();
}

CPartListFileHandler::CPartListFileHandler() : impl(new CImpl) {}

CPartListFileHandler::~CPartListFileHandler() = default;

CPartListFileHandler::CPartListFileHandler(CPartListFileHandler&& other)
    : impl(std::move(other.impl)) {
    other.impl.reset(new CImpl);
}

CPartListFileHandler& CPartListFileHandler::operator=(CPartListFileHandler&& other) {
    if (this != &other) {
        impl = std::move(other.impl);
        other.impl.reset(new CImpl);
    }
    return *this;
}

}  // namespace zon_common
