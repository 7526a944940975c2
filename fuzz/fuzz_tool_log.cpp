// The converter logs the verification steps read back (vorpex, tvx2pdb and
// divez2er logs): their lines, and the error and warning messages found in
// them. A message is part of its line, and an error line stays one with
// warnings asked for as well.
#include "fuzz_support.h"

#include "runtime/misc.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = orb_fuzz::writeInput("tool.log", data, size);
    std::vector<std::string> lines;
    if (!NComponent::readLines(file, lines))
        return 0;
    for (const std::string& line : lines) {
        ORB_FUZZ_CHECK(line.find('\n') == std::string::npos);
        const std::string errors = NComponent::extractToolMessage(line, false);
        const std::string both = NComponent::extractToolMessage(line, true);
        ORB_FUZZ_CHECK(errors.size() <= line.size() && both.size() <= line.size());
        ORB_FUZZ_CHECK(errors.empty() || !both.empty());
    }
    return 0;
}
