/// The geometry technology documents: the technology list and the container
/// definition files (per technology, source geometry directory to cell partition).
#pragma once

#include "runtime/config_parser.h"

#include <boost/filesystem/path.hpp>

#include <string>

namespace NComponent {
namespace NConfig {
namespace NGeom {
namespace NTechnology {

/// One technology of the list; every value read trimmed.
struct TTechnology {
    std::string id;
    std::string container_def_file;
    std::string translated_cells_file;
    std::string padstack_name;
};

/// One container: a source geometry directory and the cell partition that
/// receives its cells; both read trimmed.
struct TContainerEntry {
    std::string directory;
    std::string cell_partition;
};

/// configDir/"geom_technology"/"technology_list.xml".
boost::filesystem::path getTechnologyListFile(const boost::filesystem::path& configDir);

/// A bare file name lives beside the technology list; a value with a
/// directory part stands as written; "" gives an empty path.
boost::filesystem::path getContainerFile(const boost::filesystem::path& configDir,
                                         const std::string& fileName);

/// The technology list: zon/geom_data/technologies/list/technology
/// (id, container_def_file, translated_cells_file, padstack_name).
class CTechnologyParser : public CConfigParser {
    /// The technology at `index`; an empty record, after an error, when there is none.
    TTechnology technologyAt(const CDOMNodeList* nodes, int index);

public:
    /// Index over the `technology` elements; compare by index only.
    using iterator = NXmlPlatform::TNodeListIterator<CTechnologyParser, TTechnology,
                                                     &CTechnologyParser::technologyAt>;

    /// Every element called `name` below the first root "zon", at any
    /// depth; null when there is no root or no such element.
    CDOMNodeList* getDataNodeList(const std::string& name);

    /// The `technology` children of the `list` children of the first
    /// zon/geom_data/technologies (the first at each level); null when
    /// there is none.
    CDOMNodeList* getTechnologyNodeList();

    iterator begin();
    iterator end();
};

/// Parses `file` into `parser` and returns the first technology whose id is
/// `id`; an empty record when the file does not parse or none matches.
TTechnology findTechnology(CTechnologyParser& parser, const boost::filesystem::path& file,
                           const std::string& id);

struct TTechnologyContainer;

/// A container definition file: zon/geom_data/technologies/containers (id)
/// holding container (directory, cell_partition).
class CTechnologyContainerParser : public CConfigParser {
    /// The technology's containers at `index`; a record with an empty id,
    /// after an error, when there is none.
    TTechnologyContainer containersAt(const CDOMNodeList* nodes, int index);

public:
    /// Index over the `containers` elements; compare by index only.
    using iterator =
        NXmlPlatform::TNodeListIterator<CTechnologyContainerParser, TTechnologyContainer,
                                        &CTechnologyContainerParser::containersAt>;

    iterator begin();
    iterator end();

    /// Replaces the document by one holding the root "zon" only.
    void createEmpty();

    /// Whether the document's root element is "zon", and the only element at
    /// its top: the only document the containers can be added to without a
    /// second root.
    bool hasRoot();

    /// Appends a `containers` element with `id` below zon/geom_data/technologies,
    /// creating that path when missing.
    bool addContainers(const std::string& id);

    /// Removes every `containers` element whose trimmed id is `id`.
    void removeContainers(const std::string& id);

    /// Appends a `container` to the first `containers` of that id; false when
    /// there is none.
    bool addContainer(const std::string& id, const std::string& directory,
                      const std::string& cellPartition);

    /// The last `containers` child of that id of the first
    /// zon/geom_data/technologies (the first at each level); a record with
    /// an empty id when none matches.
    TTechnologyContainer find(const std::string& id);

private:
    friend struct TTechnologyContainer;
    TTechnologyContainer makeContainer(CDOMElement* containers);
    TContainerEntry readEntry(const CDOMNodeList* nodes, int index);
};

/// The containers of one technology, as `CTechnologyContainerParser::find` gives them.
struct TTechnologyContainer {
    using CDOMNodeList = NXmlPlatform::CXML_Parser::CDOMNodeList;

    /// Index over the `container` elements; compare by index only. An entry
    /// that is not there reads, silently, as an empty entry.
    using iterator = NXmlPlatform::TNodeListIterator<CTechnologyContainerParser, TContainerEntry,
                                                     &CTechnologyContainerParser::readEntry>;

    std::string id;  // empty when no technology matched
    CTechnologyContainerParser* parser = nullptr;
    CDOMNodeList* nodes = nullptr;

    iterator begin() const;
    iterator end() const;
};

}  // namespace NTechnology
}  // namespace NGeom
}  // namespace NConfig
}  // namespace NComponent
