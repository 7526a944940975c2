/// The rule of a catalog name, wherever one enters (a catalog file of the
/// library, a line of "catalog.list", a Lua list), and the files the
/// catalogs of one list lead to, so that no two write over each other.
#pragma once

#include <map>
#include <string>

namespace NComponent {

/// Why a catalog name cannot be carried unchanged to every later step and
/// the target library; empty when it can. The empty name is the catalog of
/// the file names without a name and is carried.
std::string catalogNameReason(const std::string& catalog);

/// The parts-database partition of a catalog below "PartsDBLibs": "a.b/c"
/// gives "a_b_c", one file name.
std::string catalogPartitionName(std::string catalog);

/// The files that the catalogs of one list lead to, in list order: the
/// neutral catalog, property list, symbol list and parts-database catalog in
/// the neutral catalogs directory (each in its normal form), and the
/// parts-database partition. Two catalogs that lead to one file would write
/// over each other's results ("caps_neut" writes "caps_neut.jxf", the
/// neutral catalog of "caps"; "cat.x" and "cat_x" import into one
/// partition), so the first in list order keeps its files and the second is
/// skipped: both are the user's, and the order of the list is the only
/// choice that is neither a guess nor a loss of both.
class CCatalogTargets {
public:
    /// True when `catalog` leads to no file of a catalog added before; it is
    /// then added. Otherwise false with the earlier catalog and the file.
    bool add(const std::string& catalog, std::string& earlier, std::string& file);
    /// The error of a catalog `add` refused, in the form of a skipped name.
    static std::string collisionMessage(const std::string& prefix, const std::string& catalog,
                                        const std::string& earlier, const std::string& file);

private:
    std::map<std::string, std::string> owners;  // file -> catalog
};

}  // namespace NComponent
