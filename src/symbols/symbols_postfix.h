/// The name postfixes of the catalog uses of symbols: every use of a symbol
/// becomes a variant of its own in the target, and each variant needs a name
/// no other symbol of its partition has.
#pragma once

#include "library/symbol_list.h"

namespace NComponent {

/// update_partitioned_symbol_lists(): gives every catalog use in each
/// per-partition symbol list a postfix "_<n>" and writes the list back.
bool updatePartitionedSymbolLists();

/// Adds to `result` a copy of every entry of `read`, in order, whose uses
/// carry their name postfix. A use takes the smallest n from 1 for which the
/// VY symbol name of its symbol, "_" and n is no VY symbol name of the list
/// and no name given to an earlier use.
void assignNamePostfixes(const zon_common::symbol::CSymbolList& read, int depth,
                         zon_common::symbol::CSymbolList& result);

}  // namespace NComponent
