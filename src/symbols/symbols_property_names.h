/// The fixed tables of QO symbol and pin properties that have a known VY
/// counterpart: the name the mapping stores by default and the label the
/// Lua lists show for it.
#pragma once

#include <map>
#include <string>

namespace NComponent {

/// One row of a default property name table.
struct TDefaultPropertyName {
    /// The label the Lua property lists show, and accept back, for `vyName`.
    std::string displayName;
    /// The VY property name stored by default.
    std::string vyName;
};

/// QO property name (compared byte by byte, case-sensitively) to its row.
typedef std::map<std::string, TDefaultPropertyName> TDefaultPropertyTable;

/// The body (symbol) property table, built anew on every call so that a
/// caller may change its copy.
TDefaultPropertyTable getDefaultBodyPropertyTable();
/// The pin property table, built anew on every call.
TDefaultPropertyTable getDefaultPinPropertyTable();

/// The name a Lua list shows for the stored pair `qoName` -> `vyName`: the
/// row's display name when the row of `qoName` stores exactly `vyName`.
std::string shownPropertyName(const TDefaultPropertyTable& table, const std::string& qoName,
                              const std::string& vyName);
/// The name stored for an entered pair: undoes `shownPropertyName`, so a list
/// read and saved back unchanged leaves the stored names as they were.
std::string storedPropertyName(const TDefaultPropertyTable& table, const std::string& qoName,
                               const std::string& enteredName);

}  // namespace NComponent

namespace NMisc {

/// True when the table has a row for `key`.
bool contains(const NComponent::TDefaultPropertyTable& table, const std::string& key);

}  // namespace NMisc
