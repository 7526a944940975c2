/// The directory lookups of the steps: the source library evaluated inside a
/// step and one of its common directories (components, geometries, catalogs)
/// picked, each step writing its own opening and failure texts.
#pragma once

#include "library/orb_library_cfg.h"
#include "runtime/step.h"

#include <string>

namespace NOrb2RukHelpers {

/// What one step writes while it looks up a directory; each text is followed
/// by the definition file's path.
struct TDirectoryLookupMessages {
    /// How the step writes its opening: `CStep::info`, `CStep::debugPrivate`.
    void (NComponent::CStep::*writeOpening)(const std::string&);
    const char* opening;
    /// The error, to both loggers, when the library cannot be evaluated.
    const char* failure;
};

/// The common directory `directory` of `libraryName`, evaluated from the
/// definition file in `definitionDirectory` inside the opened `step`: the
/// library location must be set (its error goes to the translation logger
/// only) and is the root the evaluation tests the directories against; the
/// evaluation writes to both loggers. "" when the library cannot be evaluated
/// (then `evaluated`, when given, is false) and when it has no such common
/// directory (`evaluated` true: the step says what that means for it).
std::string libraryDirectoryForStep(NComponent::CStep& step, const std::string& libraryName,
                                    const std::string& locationMapFile,
                                    const std::string& definitionDirectory,
                                    std::string TORBLibrary::*directory,
                                    const TDirectoryLookupMessages& messages,
                                    bool* evaluated = nullptr);

/// The same as a step of its own: needs the host's translation logger and a
/// working directory, and writes to the translation and the call's private logger.
std::string libraryDirectoryStep(const std::string& libraryName, const std::string& locationMapFile,
                                 const std::string& definitionDirectory,
                                 std::string TORBLibrary::*directory,
                                 const TDirectoryLookupMessages& messages);

}  // namespace NOrb2RukHelpers
