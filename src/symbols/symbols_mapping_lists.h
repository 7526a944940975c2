/// The "default" data map of the symbol data mapping as Lua lists: body and
/// pin properties (with the display names of the default tables), pin types
/// and pin-spacing scaling. A get returns the RID of a new two-column (or, for
/// scaling, three-column) list; a save adds and replaces entries from a list
/// and never removes one.
#pragma once

#include "library/config_symbol.h"

#include <list>
#include <string>

namespace NComponent {

std::string getSymbolPropertyList();
bool saveSymbolPropertyList(const std::string& rid);
std::string getSymbolPinPropertyList();
bool saveSymbolPinPropertyList(const std::string& rid);

std::string getSymbolPinTypeList();
bool saveSymbolPinTypeList(const std::string& rid);
/// Rows of unit, pin-spacing value and factor, in the order of the scaling map.
std::string getSymbolScalingList();
bool saveSymbolScalingList(const std::string& rid);

using TScalingMap = decltype(NConfig::NSymbol::TDataMapping::scaling);

/// The scaling keys sorted by `lessPinSpacing` (stable): the map's own order.
std::list<NConfig::NSymbol::TPinSpacing> sortedCopy(const TScalingMap& scaling);

}  // namespace NComponent

namespace NMisc {

/// The (value, unit) keys of the scaling map in map order.
std::list<NComponent::NConfig::NSymbol::TPinSpacing> getKeys(
    const NComponent::TScalingMap& scaling);

}  // namespace NMisc
