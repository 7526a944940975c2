// The names the symbol steps derive from the entries of a symbol list file a
// converter wrote: level, partition and target names, the neutral symbol file
// of an entry, the unique path depth search and the name postfixes.
#include "fuzz_support.h"

#include "library/symbol_list.h"
#include "symbols/symbols_depth.h"
#include "symbols/symbols_names.h"
#include "symbols/symbols_partition_files.h"
#include "symbols/symbols_postfix.h"

#include <list>
#include <sstream>

using zon_common::symbol::CSymbolList;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orb_fuzz::CNullLogger logger;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CSymbolList list(&logger);
    std::istringstream in(text);
    if (!list.load(in))
        return 0;

    const boost::filesystem::path root("/neutral/symbols_2");
    for (const auto& entry : list) {
        const std::string directory = entry.getDirectory();
        const std::string name = entry.getName();
        for (int depth = 0; depth < 4; ++depth) {
            const std::string level = NComponent::makeNameFromPathLevels(directory, depth);
            ORB_FUZZ_CHECK(level.find('/') == std::string::npos);
            NComponent::makeTargetSymbolName(directory, name, depth);
            // The export refuses a symbol whose level name could lead out of
            // the symbols root; any other neutral symbol file lies below it.
            const boost::filesystem::path file =
                NComponent::getNeutralSymbolFile(root, depth, directory, name);
            if (NComponent::isUsableNameComponent(level))
                ORB_FUZZ_CHECK(file.lexically_normal().string().rfind(root.string() + "/", 0) == 0);
            for (int stop = depth; stop < 4; ++stop) {
                std::string partition;
                NComponent::makePartitionNameFromPath(directory, depth, stop, partition);
            }
        }
        NOrb2RukHelpers::countDirectoryLevel(directory);
        NComponent::isPathInList(list, directory, name);
    }

    std::list<NOrb2RukHelpers::TDepthLevelDuplicates> levels;
    const int depth = NOrb2RukHelpers::findUniqueSymbolPathDepth(levels, list);
    ORB_FUZZ_CHECK(depth >= 1 && !levels.empty() && levels.back().level == depth);

    CSymbolList postfixed(&logger);
    NComponent::assignNamePostfixes(list, depth, postfixed);
    // Entries of one path are merged, none is lost.
    for (const auto& entry : list)
        ORB_FUZZ_CHECK(postfixed.hasPath(entry.getPath()));
    return 0;
}
