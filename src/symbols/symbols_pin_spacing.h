/// The pin spacing report "symbol_pin_spacing_report.txt": the exported
/// symbols grouped by the pin spacing and unit of their neutral symbol files.
#pragma once

namespace NComponent {

/// report_symbol_pin_spacing_map(): writes the report into the reports
/// directory of the log directory; false when the step stops early.
bool reportSymbolPinSpacingMap();

}  // namespace NComponent
