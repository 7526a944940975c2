-- verify_symbols, report_symbol_pin_spacing_map and
-- create_default_symbol_data_mapping through the stand-in host, over neutral
-- symbol files written by hand: both reports and the mapping byte for byte.
local H = require("harness")

local mkdir = H.mkdir

local RULE = string.rep("-", 79)

local SYMBOL_DATA = [[
<?xml version="1.0" encoding="UTF-8"?>
<zon>
  <symbol_data>
    <common start="1" stop="2" depth="2"/>
    <default file="symbol_data_mapping.xml" id="default"/>
    <partition_data>
      <partition name="analog" rename="ana" file="" id="other"/>
    </partition_data>
  </symbol_data>
</zon>
]]

local NEUTRAL = {
  ["analog_opamps/op27.neut"] = "SYMBOL op27\nUNIT_NAME inch\nPIN_SPACING 0.1\nBODY_PROPERTY REF\n"
      .. "BODY_PROPERTY VALUE\nPIN_PROPERTY PIN_NO\nPIN_NAME 1\n",
  ["analog_opamps/op37.neut"] = "SYMBOL op37\nUNIT_NAME mm\nPIN_SPACING 2.54\nBODY_PROPERTY REF\n"
      .. "BODY_PROPERTY MYPROP\n",
  ["analog_passives/res.neut"] = "SYMBOL res\nUNIT_NAME inch\nPIN_SPACING 0.10\nBODY_PROPERTY ref\n"
      .. "PIN_PROPERTY PINTYPE\n",
  ["analog_passives/nounit.neut"] = "SYMBOL nounit\nPIN_SPACING 10\n",
}

local function fixture()
  local root = H.tmpdir()
  local f = { root = root, wdir = root .. "/w" }
  for _, d in ipairs{ "config", "log/reports", "neutral/symbol_lists" } do mkdir(f.wdir .. "/" .. d) end
  H.write_file(f.wdir .. "/config/symbol_data.xml", SYMBOL_DATA)
  H.write_file(f.wdir .. "/config/excluded_symbols.caf", ".QO_SYMBOL_PATH /lib/analog/passives/skipme\n")
  H.write_file(f.wdir .. "/neutral/symbol_lists/ana.sym_list.caf", table.concat({
    ".QO_SYMBOL_PATH /lib/analog/opamps/op27",
    ".QO_SYMBOL_PATH /lib/analog/opamps/op37",
    ".QO_SYMBOL_PATH /lib/analog/passives/res",
    ".QO_SYMBOL_PATH /lib/analog/passives/missing",
    ".QO_SYMBOL_PATH /lib/analog/passives/nounit",
    ".QO_SYMBOL_PATH /lib/analog/passives/skipme",
    "" }, "\n"))
  -- Named after the partition's name, not its rename: not read.
  H.write_file(f.wdir .. "/neutral/symbol_lists/analog.sym_list.caf", ".QO_SYMBOL_PATH /lib/x/y/z\n")
  for name, text in pairs(NEUTRAL) do
    mkdir(f.wdir .. "/neutral/symbols_2/" .. name:match("^(.*)/"))
    H.write_file(f.wdir .. "/neutral/symbols_2/" .. name, text)
  end
  H.write_file(f.wdir .. "/log/symbol_converter_initial.log", table.concat({
    "divez2er started", "Error: cannot open file", "  WARNING : pin overlap", "warnings:",
    "Info: done", "Error:x", "" }, "\n"))
  -- A mapping with a second data map: replaced as a whole.
  H.write_file(f.wdir .. "/config/symbol_data_mapping.xml",
               "<zon><symbol_data><data_map id=\"other\"/></symbol_data></zon>\n")
  return f
end

local function run(f, script)
  return H.run{ options = { "--wdir", f.wdir, "--library", f.root }, script = script }
end

local ALL = [[
check_eq(verify_symbols(""), true, "verify_symbols")
check_eq(report_symbol_pin_spacing_map(), true, "report_symbol_pin_spacing_map")
check_eq(create_default_symbol_data_mapping(), true, "create_default_symbol_data_mapping")
]]

do
  local f = fixture()
  local r = run(f, ALL)
  H.check_ran("reports", r)
  local neutral = f.wdir .. "/neutral/symbols_2"
  H.check_eq("verify report", H.read_file(f.wdir .. "/log/reports/verify_symbols.txt"), table.concat({
    RULE,
    " Problems related due to absence of neutral symbol data files",
    RULE,
    "ERROR: neutral symbol file does not exist: " .. neutral .. "/analog_passives/missing.neut",
    "",
    RULE,
    " Problems found by the symbol_convert tool",
    RULE,
    "Error: cannot open file",
    "  WARNING : pin overlap",
    "" }, "\n"))
  H.check_eq("pin spacing report", H.read_file(f.wdir .. "/log/reports/symbol_pin_spacing_report.txt"),
    table.concat({
      'Pin spacing: "0.1 inch" - 1 instances',
      "/lib/analog/opamps\top27",
      "",
      'Pin spacing: "0.10 inch" - 1 instances',
      "/lib/analog/passives\tres",
      "",
      'Pin spacing: "10 " - 1 instances',
      "/lib/analog/passives\tnounit",
      "",
      'Pin spacing: "2.54 mm" - 1 instances',
      "/lib/analog/opamps\top37",
      "",
      "" }, "\n"))
  H.check_eq("default mapping", H.read_file(f.wdir .. "/config/symbol_data_mapping.xml"), table.concat({
    '<?xml version="1.0"?>',
    "<zon>",
    "  <symbol_data>",
    '    <data_map id="default">',
    "      <scaling>",
    '        <pin_spacing val="0.1" unit="inch" factor="" />',
    '        <pin_spacing val="2.54" unit="mm" factor="" />',
    "      </scaling>",
    "      <body_properties>",
    '        <property qo="MYPROP" vy="" />',
    '        <property qo="REF" vy="REFDES" />',
    '        <property qo="VALUE" vy="VALUE" />',
    '        <property qo="ref" vy="" />',
    "      </body_properties>",
    "      <pin_properties>",
    '        <property qo="PINTYPE" vy="PINTYPE" />',
    '        <property qo="PIN_NO" vy="#" />',
    "      </pin_properties>",
    "      <pin_types>",
    '        <type qo="ANA" vy="ANALOG" />',
    '        <type qo="ENA" vy="IN" />',
    '        <type qo="IN" vy="IN" />',
    '        <type qo="IO" vy="BI" />',
    '        <type qo="IXO" vy="BI" />',
    '        <type qo="OUT" vy="OUT" />',
    '        <type qo="PWR" vy="BI" />',
    "      </pin_types>",
    "    </data_map>",
    "  </symbol_data>",
    "</zon>",
    "" }, "\n"))

  local translation = H.messages(r, "translation")
  local private = H.messages(r, "private")
  for _, line in ipairs{
      "INFO Verifying symbol data: following number of symbols found for partition ana: 6",
      "INFO Verifying symbol data:  following symbol will be excluded from verification: /lib/analog/passives/skipme",
      "WARN Reporting symbol pin spacing map: following file referenced by symbol list file does not exist: "
        .. neutral .. "/analog_passives/missing.neut",
      "WARN Creating default symbol data mapping file: either pin spacing or unit name is not valid for symbol: "
        .. neutral .. "/analog_passives/nounit.neut" } do
    H.check("message: " .. line, H.contains(translation, line), table.concat(translation, "\n"))
  end
  local unlisted = "WARN Verifying symbol data: following symbol partition is not listed in symbol data "
      .. "file so related symbols will not be translated: analog"
  H.check("unlisted partition: private warning", H.contains(private, unlisted))
  H.check("unlisted partition: private only", not H.contains(translation, unlisted))
end

-- Outside text in the neutral files, the symbol list and the converter log:
-- the reports show control characters and bytes that are not UTF-8 as the
-- messages do, and the default mapping leaves out, with a warning, what an
-- XML document cannot hold, so that it parses.
do
  local f = fixture()
  local passives = f.wdir .. "/neutral/symbols_2/analog_passives"
  H.write_file(f.wdir .. "/neutral/symbol_lists/ana.sym_list.caf",
               ".QO_SYMBOL_PATH /lib/analog/passives/res\n.QO_SYMBOL_PATH /lib/analog/passives/gone\27[2J\233\n")
  H.write_file(passives .. "/res.neut", "SYMBOL res\nUNIT_NAME inch\1\nPIN_SPACING 0.1\nBODY_PROPERTY REF\233\n"
               .. "BODY_PROPERTY VALUE\nPIN_PROPERTY P\27\nPIN_PROPERTY PIN_NO\n")
  H.write_file(f.wdir .. "/log/symbol_converter_initial.log", "Error: symbol \27[2J\233 x\rERROR: forged\n")
  local r = run(f, ALL)
  H.check_ran("outside text", r)
  local verify = H.read_file(f.wdir .. "/log/reports/verify_symbols.txt") or ""
  H.check("outside text: missing file escaped", verify:find("does not exist: " .. passives .. "/gone\\x1b[2J\\xe9.neut\n", 1, true) ~= nil, verify)
  H.check("outside text: converter line escaped", verify:find("\nError: symbol \\x1b[2J\\xe9 x\\x0dERROR: forged\n", 1, true) ~= nil, verify)
  local spacing = H.read_file(f.wdir .. "/log/reports/symbol_pin_spacing_report.txt") or ""
  H.check("outside text: pin spacing escaped", spacing:find('Pin spacing: "0.1 inch\\x01" - 1 instances\n', 1, true) ~= nil, spacing)
  local mapping = f.wdir .. "/config/symbol_data_mapping.xml"
  H.check("outside text: default mapping parses", H.sh("xmllint --noout " .. H.quote(mapping) .. " >/dev/null 2>&1") == 0,
          H.read_file(mapping))
  H.check("outside text: good property kept", (H.read_file(mapping) or ""):find('qo="VALUE"', 1, true) ~= nil)
  local translation = H.messages(r, "translation")
  for _, entry in ipairs{ "0.1 inch\\x01 -> ", "REF\\xe9 -> ", "P\\x1b -> " } do
    H.check("outside text: warned " .. entry, H.contains(translation,
            "WARN Creating default symbol data mapping file: entry cannot be written to an XML file, so it will be skipped: " .. entry),
            table.concat(translation, "\n"))
  end
end

-- No converter log: the first section only, and false.
do
  local f = fixture()
  os.remove(f.wdir .. "/log/symbol_converter_initial.log")
  local r = run(f, [[check_eq(verify_symbols("x"), false, "verify_symbols")]])
  H.check_ran("no converter log", r)
  H.check_eq("no converter log: report", H.read_file(f.wdir .. "/log/reports/verify_symbols.txt"),
    table.concat({ RULE, " Problems related due to absence of neutral symbol data files", RULE,
                   "ERROR: neutral symbol file does not exist: " .. f.wdir
                     .. "/neutral/symbols_2/analog_passives/missing.neut", "", "" }, "\n"))
  H.check("no converter log: error", H.contains(H.messages(r, "translation"),
          "ERROR Verifying symbol data: cannot read symbol converter log file: " .. f.wdir
          .. "/log/symbol_converter_initial.log"))
end

-- No reports directory: both reports fail and write nothing.
do
  local f = fixture()
  H.sh("rm -rf " .. H.quote(f.wdir .. "/log/reports"))
  local r = run(f, [[
check_eq(verify_symbols(""), false, "verify_symbols")
check_eq(report_symbol_pin_spacing_map(), false, "report_symbol_pin_spacing_map")
]])
  H.check_ran("no reports directory", r)
  local translation = H.messages(r, "translation")
  H.check("no reports directory: verify", H.contains(translation,
          "ERROR Verifying symbol data: cannot open report file for writing: " .. f.wdir
          .. "/log/reports/verify_symbols.txt"))
  H.check("no reports directory: pin spacing", H.contains(translation,
          "ERROR Reporting symbol pin spacing map: cannot open report file for writing:" .. f.wdir
          .. "/log/reports/symbol_pin_spacing_report.txt"))
end

H.finish()
