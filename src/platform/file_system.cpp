#include "platform/file_system.h"

#include <boost/filesystem/operations.hpp>

#include <fstream>
#include <sstream>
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
    const fs::path temporary =
        file.parent_path() / (file.filename().string() + ".tmp" + std::to_string(::getpid()));
    bool written = false;
    {
        std::ofstream out(temporary.string(), std::ios::out | std::ios::trunc | std::ios::binary);
        if (!out.is_open())
            return false;
        try {
            written = writer(out);
        } catch (...) {
            out.close();
            boost::system::error_code ignored;
            fs::remove(temporary, ignored);
            throw;
        }
        out.close();
        written = written && !out.fail();
    }
    boost::system::error_code error;
    if (written) {
        fs::rename(temporary, file, error);
        if (!error)
            return true;
    }
    fs::remove(temporary, error);
    return false;
}

bool writeFileReplacing(const fs::path& file, const std::string& content) {
    return writeFileReplacing(file, [&content](std::ostream& out) {
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return static_cast<bool>(out);
    });
}

}  // namespace NComponent
