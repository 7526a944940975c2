/// The default symbol data mapping: "symbol_data_mapping.xml" made anew from
/// the exported neutral symbols, the default property names and pin types.
#pragma once

#include "library/config_symbol.h"

namespace NComponent {

/// create_default_symbol_data_mapping(): writes the file with the one data
/// map "default"; false when the step stops early or the write fails.
bool createDefaultSymbolDataMapping();

/// Gives every body and pin property that a default table knows the table's
/// VY name; other properties keep theirs, none is added or removed.
void applyDefaultPropertyNames(NConfig::NSymbol::TDataMapping& mapping);

/// Sets the fixed source-to-target pin type pairs, leaving other keys alone.
void setDefaultPinTypes(NConfig::NSymbol::TDataMapping& mapping);

}  // namespace NComponent
