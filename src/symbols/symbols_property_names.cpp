/*
 * Holds two fixed tables from a source property name to a stored name and its label, and the
 * look-ups that translate between the two. Both look-ups find the row by the source name and swap
 * only on an exact match, so other text passes through unchanged.
 */
#include "symbols/symbols_property_names.h"

namespace NComponent {

TDefaultPropertyTable getDefaultBodyPropertyTable() {
    // "PART_NO" and "SP_RWQN" are two source spellings of the same device name.
    return TDefaultPropertyTable{
        {"REF", {"Ref Designator", "REFDES"}},
        {"PART_NO", {"Part Number", "DEVICE"}},
        {"SP_RWQN", {"Part Number", "DEVICE"}},
        {"SP_SYM_SET", {"COMP", "COMP"}},
        {"GLOBAL", {"Global Signal Name", "Global Signal Name"}},
        {"POWER_NETS", {"Supply Rename", "Supply Rename"}},
        {"VALUE", {"Value", "VALUE"}},
        {"CLASS", {"CLASS", "CLASS"}},
        {"COMP", {"P/D_NUM", "P/D_NUM"}},
        {"GEOM", {"PKG_TYPE", "PKG_TYPE"}},
    };
}

TDefaultPropertyTable getDefaultPinPropertyTable() {
    // "PIN" and "PINID" share one stored name, so a stored name alone does not identify a row.
    return TDefaultPropertyTable{
        {"PIN", {"PIN", "PIN"}},
        {"PINID", {"PIN", "PIN"}},
        {"PIN_NO", {"Pin Number", "#"}},
        {"PINTYPE", {"Pin Type", "PINTYPE"}},
    };
}

std::string shownPropertyName(const TDefaultPropertyTable& table, const std::string& qoName,
                              const std::string& vyName) {
    // For "REF", "REFDES" is shown as "Ref Designator", while any other stored name is shown as it
    // is.
    const auto row = table.find(qoName);
    return row != table.end() && row->second.vyName == vyName ? row->second.displayName : vyName;
}

std::string storedPropertyName(const TDefaultPropertyTable& table, const std::string& qoName,
                               const std::string& enteredName) {
    // For "REF", "Ref Designator" is stored as "REFDES"; "ref designator" differs in case and is
    // stored as entered.
    const auto row = table.find(qoName);
    return row != table.end() && row->second.displayName == enteredName ? row->second.vyName
                                                                        : enteredName;
}

}  // namespace NComponent

namespace NMisc {

bool contains(const NComponent::TDefaultPropertyTable& table, const std::string& key) {
    return table.count(key) != 0;
}

}  // namespace NMisc
