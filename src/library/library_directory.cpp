/*
 * Evaluates a library definition and returns one directory field of the result, picked by a
 * pointer to member, so the same routine serves different fields. The stand-alone entry prepares
 * its own step, then delegates to the in-step routine, which evaluates and reports.
 */
#include "library/library_directory.h"

#include "runtime/misc.h"
#include "runtime/services.h"

namespace NOrb2RukHelpers {

std::string libraryDirectoryForStep(NComponent::CStep& step, const std::string& libraryName,
                                    const std::string& locationMapFile,
                                    const std::string& definitionDirectory,
                                    std::string TORBLibrary::*directory,
                                    const TDirectoryLookupMessages& messages, bool* evaluated) {
    const boost::filesystem::path definitionFile = NComponent::joinPath(
        NComponent::toPath(definitionDirectory), ORB_LIBRARY_DEFINITION_FILE_NAME);
    const std::string shownFile = NPlatform::nativeString(definitionFile);
    (step.*messages.writeOpening)(messages.opening + shownFile);
    TORBLibrary library;
    // The order matters: the library location is read only once `requireLibLoc` has succeeded;
    // otherwise evaluation is skipped and the failure text below is still written.
    const bool done =
        step.requireLibLoc() &&
        evaluateORBLibrary(library, NComponent::toPath(locationMapFile), definitionFile,
                           libraryName, false,
                           NComponent::toPath(NComponent::getLibLoc(step.host())), step.logger());
    if (evaluated)
        *evaluated = done;
    if (!done) {
        step.error(messages.failure + shownFile);
        return std::string();
    }
    return library.*directory;
}

std::string libraryDirectoryStep(const std::string& libraryName, const std::string& locationMapFile,
                                 const std::string& definitionDirectory,
                                 std::string TORBLibrary::*directory,
                                 const TDirectoryLookupMessages& messages) {
    NComponent::CStep step;
    // Stops before `open`, without the opening or failure text; `requireWdir` is not called when
    // `start` fails.
    if (!step.start() || !step.requireWdir())
        return std::string();
    step.open();
    // With no `evaluated` passed, "" covers both a failed evaluation and an empty field; only the
    // former writes `messages.failure`.
    return libraryDirectoryForStep(step, libraryName, locationMapFile, definitionDirectory,
                                   directory, messages);
}

}  // namespace NOrb2RukHelpers
