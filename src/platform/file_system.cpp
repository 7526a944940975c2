#include "platform/file_system.h"

#include <boost/filesystem/operations.hpp>

#include <cerrno>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace NComponent {

std::string nativeString(const fs::path& path) {
    // On this platform the native form is the generic one; a Windows build
    // would turn the separators back into backslashes here.
    return path.string();
}

bool isRegularFile(const fs::path& path) {
    boost::system::error_code error;
    return fs::is_regular_file(fs::status(path, error));
}

bool isDirectoryPath(const fs::path& path) {
    boost::system::error_code error;
    return fs::is_directory(fs::status(path, error));
}

bool pathExists(const fs::path& path) {
    boost::system::error_code error;
    return fs::exists(fs::status(path, error));
}

bool openRegularFile(std::ifstream& in, const fs::path& file) {
    if (in.is_open())
        in.close();
    if (!isRegularFile(file))
        return false;
    in.open(file.string(), std::ios::in | std::ios::binary);
    return in.is_open();
}

bool readRegularFile(const fs::path& file, std::string& content) {
    content.clear();
    // A FIFO is not even opened: opening it would release a writer waiting
    // at its other end. What is opened is checked again, as the name may
    // have been replaced in between.
    struct stat named;
    if (::stat(file.c_str(), &named) != 0 || !S_ISREG(named.st_mode))
        return false;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (ok) {
        // The size is a first guess only: the file may grow or shrink while
        // it is read, and whatever the reads give is the content.
        content.resize(static_cast<std::size_t>(status.st_size) + 1);
        std::size_t size = 0;
        for (;;) {
            if (size == content.size())
                content.resize(content.size() * 2);
            const ssize_t got = ::read(fd, &content[size], content.size() - size);
            if (got > 0) {
                size += static_cast<std::size_t>(got);
            } else if (got == 0) {
                break;
            } else if (errno != EINTR) {
                ok = false;
                break;
            }
        }
        content.resize(ok ? size : 0);
    }
    ::close(fd);
    return ok;
}

std::string formatSystemError(const boost::system::error_code& error, bool dot) {
    std::ostringstream text;
    text << "System error: " << error.value() << " (" << error.message() << ")" << (dot ? "." : "");
    return text.str();
}

std::string formatSystemError(int errnoValue, bool dot) {
    return formatSystemError(boost::system::error_code(errnoValue, boost::system::system_category()),
                             dot);
}

bool writeFileReplacing(const fs::path& file, const std::function<bool(std::ostream&)>& writer) {
    CReplacingFile replacing(file);
    if (!replacing.open())
        return false;
    // A writer that throws leaves the temporary file to the destructor.
    if (!writer(replacing.stream()))
        return false;
    return replacing.commit();
}

bool writeFileReplacing(const fs::path& file, const std::string& content) {
    return writeFileReplacing(file, [&content](std::ostream& out) {
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return static_cast<bool>(out);
    });
}

CReplacingFile::CReplacingFile(const fs::path& file_)
    : file(file_),
      temporary(file_.parent_path() / (file_.filename().string() + ".tmp" + std::to_string(::getpid()))) {}

CReplacingFile::~CReplacingFile() { discard(); }

bool CReplacingFile::open() {
    if (out.is_open())
        return true;
    // Only a file is replaced: a directory, FIFO or device in the file's place
    // is a file that cannot be opened for writing, before anything is written.
    if (pathExists(file) && !isRegularFile(file))
        return false;
    out.open(temporary.string(), std::ios::out | std::ios::trunc | std::ios::binary);
    return out.is_open();
}

bool CReplacingFile::commit() {
    if (!out.is_open())
        return false;
    out.close();
    if (!out.fail()) {
        boost::system::error_code error;
        fs::rename(temporary, file, error);
        if (!error)
            return true;
    }
    discard();
    return false;
}

void CReplacingFile::discard() {
    if (out.is_open())
        out.close();
    boost::system::error_code ignored;
    if (fs::exists(temporary, ignored))
        fs::remove(temporary, ignored);
}

}  // namespace NComponent
