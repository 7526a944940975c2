/// The neutral catalog file that the catalog converter writes per catalog,
/// read into one record per part number: container, mapping file,
/// geometries, and components with their schematic symbols.
#pragma once

#include "library/korm_general.h"
#include "platform/log_message.h"
#include "runtime/misc.h"

#include <boost/filesystem/path.hpp>

#include <list>
#include <map>
#include <string>

namespace NComponent {

class NeutralCatalogs {
public:
    struct TNeutralComp {
        std::string name;
        std::list<std::string> symbols;
    };

    struct TNeutralPart {
        TNeutralPart();
        /// True when a component of the part has exactly that name.
        bool hasComp(const std::string& name) const;

        TNamedPath container;
        std::list<TNeutralComp> comps;
        std::list<std::string> geoms;
        TNamedPath mapFile;
    };

    explicit NeutralCatalogs(const TLocationVariableMap& variables);

    /// Adds the parts of one neutral catalog file to `parts`. False only when
    /// the file cannot be read or parsed (the records of earlier reads stay);
    /// empty and repeated nodes are warnings. Messages go to `first`, then to
    /// `second`. The catalog name is not consulted.
    bool readTvxNeutralCatalog(const boost::filesystem::path& file, const std::string catalog,
                               log4cxx::LoggerPtr first, log4cxx::LoggerPtr second);

    /// The value with every location variable replaced by its path, as plain
    /// text, the variables taken in ascending order of their names except
    /// that a name goes before every name it begins with ("$LIB2" before
    /// "$LIB"), so that a name never takes the front of a longer one.
    std::string expand(const std::string& value) const;

    std::map<std::string, TNeutralPart> parts;
    TLocationVariableMap locationVariables;
};

}  // namespace NComponent
