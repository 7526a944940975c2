// Lorvane, the Rodeziz Avazere tool:
//   -CreateSeed -qycpath=Q -log=L
//       makes the library of index file Q: Q itself, "CentLib.prp" with a few
//       text-property definitions, the "SymbolLibs", "PartsDBLibs" and
//       "CellLibs" directories;
//   -CreatePartition -qycpath=Q (-partitiontype=T -partitionname=N
//       | -cellpartitionfile=F | -sympartitionfile=F | -pdbpartitionfile=F) -log=L
//       adds partitions to an existing library: a directory below "SymbolLibs"
//       or "CellLibs", a file below "PartsDBLibs", and a line in Q.
// A partition name that leads out of its directory (absolute, with a drive,
// or with a ".." piece, a backslash separating pieces as it does for the tool)
// is refused before anything is made: the tool writes only inside the library.
// Exit codes: 0 done, 2 bad arguments, 3 library missing or not writable.

#include "standin.h"

#include <algorithm>
#include <cctype>
#include <iostream>

namespace orb_standin {

namespace {

namespace fs = std::filesystem;

const char* const PROPERTY_FILE = "CentLib.prp";

// Definitions as a fresh library has them: some below, inside and above the
// first range of free numbers, in ascending order.
const char* const SEED_PROPERTIES =
    "*VERSION 3\n"
    "*TEXTPROP 1 CELL 132 \".*\" 1 \"Part Number\" 0.080in INVISIBLE SINGLE TEMPLATE "
    "\"engineering\" 6 3 3 1 1 1\n"
    "*TEXTPROP 2 CELL 132 \".*\" 1 \"Part Name\" 0.080in INVISIBLE SINGLE TEMPLATE \"engineering\" "
    "6 3 3 1 1 1\n"
    "*TEXTPROP 3 CELL 132 \".*\" 1 \"Description\" 0.080in INVISIBLE SINGLE TEMPLATE "
    "\"engineering\" 6 3 3 1 1 1\n"
    "*TEXTPROP 221 CELL 132 \".*\" 1 \"Value\" 0.080in INVISIBLE SINGLE TEMPLATE \"engineering\" 6 "
    "3 3 1 1 1\n"
    "*TEXTPROP 222 CELL 132 \".*\" 1 \"Tolerance\" 0.080in INVISIBLE SINGLE TEMPLATE "
    "\"engineering\" 6 3 3 1 1 1\n"
    "*TEXTPROP 300 CELL 132 \".*\" 1 \"Height\" 0.080in INVISIBLE SINGLE TEMPLATE \"engineering\" "
    "6 3 3 1 1 1\n"
    "*END\n";

void log(const std::string& internalLog, const std::string& line) {
    std::cout << "Lorvane: " << line << "\n";
    if (!internalLog.empty())
        appendTextFile(internalLog, line + "\n");
}

int createSeed(const TInvocation& invocation, const fs::path& index,
               const std::string& internalLog) {
    const fs::path library = index.parent_path();
    const TScenario& scenario = invocation.scenario;
    if (!makeDirectory(library))
        return 3;
    if (scenario.writes(index.filename().string()) &&
        !writeTextFile(index, "LIBRARY " + library.filename().string() + "\nFLOW VY\n"))
        return 3;
    if (scenario.writes(PROPERTY_FILE) && !writeTextFile(library / PROPERTY_FILE, SEED_PROPERTIES))
        return 3;
    for (const char* directory : {"SymbolLibs", "PartsDBLibs", "CellLibs"})
        if (scenario.writes(directory) && !makeDirectory(library / directory))
            return 3;
    log(internalLog, "seed library created: " + index.string());
    return 0;
}

/// Whether `name`, joined onto a partition directory of the library, names a
/// place outside it.
bool leadsOut(const std::string& name) {
    if (name.empty())
        return false;
    if (name[0] == '/' || name[0] == '\\')
        return true;
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return true;
    std::string::size_type start = 0;
    while (true) {
        const std::string::size_type end = name.find_first_of("/\\", start);
        if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") ==
            0)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

bool refusedName(const std::string& name) {
    if (!leadsOut(name))
        return false;
    std::cerr << "Error: partition name leads out of the library: " << name << "\n";
    return true;
}

int addPartition(const TInvocation& invocation, const fs::path& index, const std::string& type,
                 const std::string& name, const std::string& internalLog) {
    const fs::path library = index.parent_path();
    bool made = true;
    if (!invocation.scenario.writes(name)) {
        // left out on purpose
    } else if (type == "symbol") {
        made = makeDirectory(library / "SymbolLibs" / name);
    } else if (type == "cell") {
        made = makeDirectory(library / "CellLibs" / name);
    } else if (type == "pdb") {
        made = appendTextFile(library / "PartsDBLibs" / (name + ".pdb"), "");
    } else {
        std::cerr << "Error: unknown partition type: " << type << "\n";
        return 2;
    }
    if (!made)
        return 3;
    // A partition the library has already is kept, not listed twice: a
    // flow run again over the same working directory adds its partitions again.
    const std::string line = "PARTITION " + type + " " + name;
    std::vector<std::string> listed;
    readLines(index, listed);
    if (std::find(listed.begin(), listed.end(), line) != listed.end()) {
        log(internalLog, "partition exists: " + type + " " + name);
        return 0;
    }
    if (!appendTextFile(index, line + "\n"))
        return 3;
    log(internalLog, "partition added: " + type + " " + name);
    return 0;
}

int createPartitions(const TInvocation& invocation, const fs::path& index,
                     const std::string& internalLog) {
    if (!fs::is_regular_file(index)) {
        std::cerr << "Error: Rodeziz Avazere index file not found: " << index.string() << "\n";
        return 3;
    }
    std::string type, name, listFile;
    if (invocation.option("-partitiontype=", type)) {
        if (!invocation.option("-partitionname=", name)) {
            std::cerr << "Error: -partitionname= is missing\n";
            return 2;
        }
        if (refusedName(name))
            return 2;
        return addPartition(invocation, index, type, name, internalLog);
    }
    const std::pair<const char*, const char*> listOptions[] = {{"-cellpartitionfile=", "cell"},
                                                               {"-sympartitionfile=", "symbol"},
                                                               {"-pdbpartitionfile=", "pdb"}};
    for (const auto& listOption : listOptions) {
        if (!invocation.option(listOption.first, listFile))
            continue;
        std::vector<std::string> names;
        if (!readLines(listFile, names)) {
            std::cerr << "Error: cannot read partition list file: " << listFile << "\n";
            return 3;
        }
        // One bad name refuses the whole list: nothing of it is made.
        if (std::count_if(names.begin(), names.end(), refusedName) != 0)
            return 2;
        int result = 0;
        for (const std::string& entry : names)
            if (!entry.empty() && result == 0)
                result = addPartition(invocation, index, listOption.second, entry, internalLog);
        return result;
    }
    std::cerr << "Error: no partition given\n";
    return 2;
}

}  // namespace

int runLorvane(const TInvocation& invocation) {
    std::string index, internalLog;
    if (!invocation.option("-qycpath=", index) || index.empty()) {
        std::cerr << "Error: -qycpath= is missing\n";
        return 2;
    }
    invocation.option("-log=", internalLog);
    if (invocation.has("-CreateSeed"))
        return createSeed(invocation, index, internalLog);
    if (invocation.has("-CreatePartition"))
        return createPartitions(invocation, index, internalLog);
    std::cerr << "Error: neither -CreateSeed nor -CreatePartition given\n";
    return 2;
}

}  // namespace orb_standin
