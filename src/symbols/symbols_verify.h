/// The symbol verification report "verify_symbols.txt": the symbols whose
/// neutral symbol file is missing, and the problems the converter logged.
#pragma once

#include <string>

namespace NComponent {

/// verify_symbols(any text): writes the report into the reports directory of
/// the log directory. The argument has no effect. False when the step stops
/// early or the converter log cannot be read (the report then holds its
/// first section only).
bool verifySymbols(const std::string& unused);

}  // namespace NComponent
