/*
 * Checks a catalog name and works out the files that it leads to. catalogNameReason returns the
 * first objection it meets, or an empty string for an accepted name. CCatalogTargets::add turns a
 * name into five target paths and looks them up in its map from file to owner, so the order of the
 * calls decides which catalog keeps a shared file. When it refuses, its two output strings feed
 * collisionMessage.
 */
#include "library/catalog_names.h"

#include "runtime/layout.h"
#include "runtime/misc.h"

#include <boost/filesystem/path.hpp>

namespace fs = boost::filesystem;

namespace NComponent {

std::string catalogNameReason(const std::string& catalog) {
    if (catalog.empty())
        return std::string();
    const std::string_view uncarriable = uncarriableNameReason(catalog);
    if (!uncarriable.empty())
        return std::string(uncarriable);
    if (!isSafeRelativeName(catalog))
        return "it leads out of its directory";
    // Lorvane reads "c:x" in the catalog list as a drive and refuses the
    // whole list, every other catalog's partition with it.
    if (isDriveLikeName(catalog))
        return "it reads as a drive to the converters, which refuse the whole catalog list";
    return std::string();
}

std::string catalogPartitionName(std::string catalog) {
    for (char& c : catalog)
        if (c == '.' || c == '/')
            c = '_';
    return catalog;
}

bool CCatalogTargets::add(const std::string& catalog, std::string& earlier, std::string& file) {
    // One spelling per file: "sub//ics" and "./ics" name the files of
    // "sub/ics" and "ics".
    const auto inDirectory = [](const std::string& directory, const std::string& leaf) {
        return (fs::path(directory) / leaf).lexically_normal().generic_string();
    };
    // Only the first four paths are normalized. "sub//ics" gives the partition "sub__ics" and
    // "sub/ics" gives "sub_ics", so such a pair is caught by the catalog files and not by the
    // partition.
    const std::string files[] = {
        inDirectory(CATALOGS_DIR, catalog + NEUTRAL_CATALOG_SUFFIX),
        inDirectory(CATALOGS_DIR, catalog + PROPERTY_LIST_SUFFIX),
        inDirectory(CATALOGS_DIR, catalog + SYMBOL_LIST_SUFFIX),
        inDirectory(CATALOGS_DIR, catalog + PARTS_DB_CATALOG_SUFFIX),
        std::string(PARTS_DB_LIBS_DIR) + "/" + catalogPartitionName(catalog) + ".pdb",
    };
    // All targets are looked up before one is recorded, so a refused catalog leaves no entries
    // that could block a later one.
    for (const std::string& target : files) {
        const auto owner = owners.find(target);
        if (owner != owners.end()) {
            earlier = owner->second;
            file = target;
            return false;
        }
    }
    for (const std::string& target : files)
        owners.emplace(target, catalog);
    return true;
}

std::string CCatalogTargets::collisionMessage(const std::string& prefix, const std::string& catalog,
                                              const std::string& earlier, const std::string& file) {
    // This compares the spelling: "ics" listed twice ends here, while "./ics" after "ics" gets the
    // longer message that names the file.
    if (earlier == catalog)
        return skippedNameMessage(prefix + ": catalog", catalog, "it is listed before");
    return skippedNameMessage(
        prefix + ": catalog", catalog,
        "it leads to \"" + file + "\" as catalog \"" + earlier + "\" does, which is kept");
}

}  // namespace NComponent
