// One write of the file-system layer, run in a process of its own so that
// the fault shim can be loaded into it: the tests start it with the shim's
// switches in its environment and look at its answer and at the files.
//
//   fault_probe rewrite FILE TEXT       writeFileReplacing with a text
//   fault_probe stream FILE TEXT        writeFileReplacing with a writer
//   fault_probe append FILE TEXT        appendToFile
//   fault_probe appended FILE TEXT      CAppendedFile: an append, then close
//   fault_probe copy FROM TO            copyRegularFile
//   fault_probe directory TARGET        CTemporaryDirectory beside TARGET,
//                                       a file written into it, moved there
//   fault_probe sweep DIRECTORY         removeStrayTemporaries
//
// Prints "ok" or the system error, and exits 0 or 1 accordingly.

#include "platform/file_system.h"

#include <boost/filesystem/path.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

namespace fs = boost::filesystem;

int answer(bool succeeded, const boost::system::error_code& error) {
    if (succeeded)
        std::cout << "ok\n";
    else
        std::cout << NPlatform::formatSystemError(error, true) << "\n";
    return succeeded ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: fault_probe OPERATION PATH [TEXT|TO]\n";
        return 2;
    }
    const std::string operation = argv[1];
    const fs::path path = argv[2];
    const std::string text = argc > 3 ? argv[3] : "";
    boost::system::error_code error;
    if (operation == "rewrite")
        return answer(NPlatform::writeFileReplacing(path, text, nullptr, &error), error);
    if (operation == "stream") {
        const bool written = NPlatform::writeFileReplacing(
            path,
            [&text](std::ostream& out) {
                out << text;
                return static_cast<bool>(out);
            },
            &error);
        return answer(written, error);
    }
    if (operation == "append")
        return answer(NPlatform::appendToFile(path, text, nullptr, &error), error);
    if (operation == "appended") {
        NPlatform::CAppendedFile appended(path);
        const bool written = appended.append(text);
        const bool closed = appended.close();
        if (!closed)
            error = appended.error();
        return answer(written && closed, error);
    }
    if (operation == "copy")
        return answer(NPlatform::copyRegularFile(path, text, error), error);
    if (operation == "directory") {
        NPlatform::CTemporaryDirectory directory(path);
        if (!directory.made())
            return answer(false, directory.error());
        std::ofstream((directory.path() / "Library.qyc").string()) << "index\n";
        const bool moved = directory.moveTo(path);
        return answer(moved, directory.error());
    }
    if (operation == "sweep") {
        NPlatform::removeStrayTemporaries(path);
        return answer(true, error);
    }
    std::cerr << "fault_probe: unknown operation: " << operation << "\n";
    return 2;
}
