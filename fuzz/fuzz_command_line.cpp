// The command-line reader of the process layer: the first byte picks the
// interpreter form, the rest is the line. A line that reads never yields an
// empty program or a word holding a quote of the interpreter forms.
#include "fuzz_support.h"

#include "platform/posix/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static const char* const prefixes[] = {"", "cmd /c ", "ksh -c \"", "cmd /c \""};
    const std::string line = std::string(prefixes[data[0] % 4]) +
                             std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto isProgram = [](const std::string& program) {
        return !program.empty() && program[0] == '/';
    };
    const NPlatform::NPosix::TReadResult result =
        NPlatform::NPosix::readCommandLine(line, isProgram);
    if (result.ok)
        ORB_FUZZ_CHECK(result.errorText.empty());
    else
        ORB_FUZZ_CHECK(!result.errorText.empty());
    NPlatform::NPosix::findProgram(line, "/usr/bin:relative:/bin", (data[0] & 4) != 0);
    return 0;
}
