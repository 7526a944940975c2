-- convert_symbols through the stand-in host with the divez2er and vylib2qyc
-- stand-ins: the command lines and scripts, the symbol name map, the
-- rejected symbols, the per-symbol configuration files and every message.
local H = require("harness")

local backslashes = H.backslashes

local TEMPLATE = "[PACKAGE ATTRIBUTES]\nREF=REFDES\n\n[PIN ATTRIBUTES]\n\n[PIN TYPES]\nIN=IN\n\n[DESIGN SCALING]\nScale=1\n"

local SYMBOL_DATA = [[<?xml version="1.0" encoding="UTF-8"?>
<zon>
  <symbol_data>
    <common start="0" stop="0" depth="2"/>
    <default file="symbol_data_mapping.xml" id="default"/>
    <partition_data>
      <partition name="gates" rename="gates" file="symbol_data_mapping.xml" id="default"/>
      <partition name="analog" rename="analog" file="no_such_mapping.xml" id="default"/>
      <partition name="ghost" rename="ghost" file="symbol_data_mapping.xml" id="default"/>
    </partition_data>
  </symbol_data>
</zon>
]]

local MAPPING = [[<?xml version="1.0" encoding="UTF-8"?>
<zon>
  <symbol_data>
    <data_map id="default">
      <scaling><pin_spacing val="0.1" unit="inch" factor="0.5"/></scaling>
      <body_properties><property qo="REF" vy="Ref Designator"/><property qo="VALUE" vy="VAL"/></body_properties>
      <pin_properties><property qo="PIN_NO" vy="Pin Number"/></pin_properties>
      <pin_types><type qo="IN" vy="BI"/></pin_types>
    </data_map>
  </symbol_data>
</zon>
]]

-- A working directory as the earlier steps leave it, over a small source
-- tree whose directory holds a blank: partition "gates" with a data map,
-- "analog" whose mapping file is missing, "ghost" without its directory in
-- the target library, and a list file "stray" of no partition.
local function fixture()
  local root = H.tmpdir()
  local src = root .. "/src/my lib"
  local wdir = root .. "/w"
  local gates, analog = src .. "/gates", src .. "/analog"
  H.sh("mkdir -p " .. H.quote(gates) .. " " .. H.quote(analog) .. " " .. H.quote(wdir .. "/config")
       .. " " .. H.quote(wdir .. "/log") .. " " .. H.quote(wdir .. "/neutral/symbol_lists")
       .. " " .. H.quote(wdir .. "/neutral/symbols_2/my lib_gates")
       .. " " .. H.quote(wdir .. "/Library/SymbolLibs/gates") .. " " .. H.quote(wdir .. "/Library/SymbolLibs/analog"))
  H.write_file(gates .. "/and2.smbl_1", "BODY RECT 0 0 30 20\nPIN 1 A LEFT 0 15\nPIN 2 B LEFT 0 5\nPIN 3 Y RIGHT 30 10\n")
  H.write_file(gates .. "/and.2.smbl_1", "BODY RECT 0 0 30 20\nPIN 1 A LEFT 0 15\nPIN 2 Y RIGHT 30 10\n")
  H.write_file(gates .. "/nopins.smbl_1", "BODY RECT 0 0 30 20\n")
  H.write_file(gates .. "/skipped.smbl_1", "BODY RECT 0 0 30 20\nPIN 1 A LEFT 0 15\n")
  H.write_file(analog .. "/opamp.smbl_1", "BODY RECT 0 0 40 40\nPIN 1 P LEFT 0 30\nPIN 2 N LEFT 0 10\nPIN 3 O RIGHT 40 20\n")
  H.write_file(wdir .. "/config/symbol_data.xml", SYMBOL_DATA)
  H.write_file(wdir .. "/config/symbol_data_mapping.xml", MAPPING)
  H.write_file(wdir .. "/config/qo2vy_symbols_only.cfg", TEMPLATE)
  H.write_file(wdir .. "/config/excluded_symbols.caf", ".QO_SYMBOL_PATH " .. gates .. "/skipped\n")
  H.write_file(wdir .. "/neutral/symbol_lists/gates.sym_list.caf", table.concat({
    ".QO_SYMBOL_PATH " .. gates .. "/and2",
    "..CATALOG ics", "...TVX_PART P1", "....TVX_COMP C1", ".....TVX_SYMBOL and2",
    "..CATALOG logic", "...TVX_PART P2", "....TVX_COMP C2", ".....TVX_SYMBOL and2",
    "......NAME_POSTFIX _1",
    "......LOGIC_PIN_MAP", ".......QO_PIN 2", ".......VY_PIN IN2",
    "......LOGIC_PIN_MAP", ".......QO_PIN 1", ".......VY_PIN IN1",
    ".QO_SYMBOL_PATH " .. gates .. "/skipped",
    ".QO_SYMBOL_PATH " .. gates .. "/and.2",
    ".QO_SYMBOL_PATH " .. gates .. "/nopins",
    ".QO_SYMBOL_PATH " .. gates .. "/unexported", "" }, "\n"))
  H.write_file(wdir .. "/neutral/symbol_lists/analog.sym_list.caf", ".QO_SYMBOL_PATH " .. analog .. "/opamp\n")
  H.write_file(wdir .. "/neutral/symbol_lists/ghost.sym_list.caf", ".QO_SYMBOL_PATH " .. analog .. "/opamp\n")
  H.write_file(wdir .. "/neutral/symbol_lists/stray.sym_list.caf", ".QO_SYMBOL_PATH " .. analog .. "/opamp\n")
  for _, name in ipairs{ "and2", "and.2", "nopins" } do
    H.write_file(wdir .. "/neutral/symbols_2/my lib_gates/" .. name .. ".neut",
                 "SYMBOL " .. name .. "\nUNIT_NAME inch\nPIN_SPACING " .. (name == "and.2" and "0.10" or "0.1") .. "\n")
  end
  H.write_file(wdir .. "/Library/Library.qyc", "LIBRARY Library\n")
  return { root = root, src = src, wdir = wdir, gates = gates, analog = analog }
end

-- Runs convert_symbols over a fixture; opts.env replaces variables of the
-- host (NEB_HOME defaults to the build's); opts.bin the converters' directory.
local function convert(f, opts)
  opts = opts or {}
  local env = { ORB_TOOL_TRACE = f.root .. "/tools.trace", NEB_HOME = H.neb_home }
  for k, v in pairs(opts.env or {}) do env[k] = v or nil end
  if opts.scenario then
    H.write_file(f.root .. "/scenario", opts.scenario)
    env.ORB_TOOL_SCENARIO = f.root .. "/scenario"
  end
  os.remove(f.root .. "/tools.trace")
  local r = H.run{ options = { "--wdir", f.wdir, "--library", f.src, "--zon-bin", opts.bin or H.tools,
                               "--korm", f.root .. "/korm", "--tvx-home-name", "tvx" },
                   env = env, script = opts.script or [[io.write(tostring(convert_symbols(arg[1])))]],
                   args = { " " .. f.root .. "/location map " } }
  r.stdout = H.read_file(r.dir .. "/stdout.txt")
  r.runs = H.tool_runs(f.root .. "/tools.trace")
  return r
end

-- The run whose script holds that line.
local function run_with(runs, line)
  for _, run in ipairs(runs) do
    if H.contains(run.stdin, line) then return run end
  end
  return { stdin = {} }
end

local function runs_of(r, tool)
  local list = {}
  for _, run in ipairs(r.runs) do if run.tool == tool then list[#list + 1] = run end end
  return list
end

-- The whole step over the fixture, and a second call over its results.
do
  local f = fixture()
  local r = convert(f)
  H.check_ran("convert", r)
  H.check_eq("convert: result", r.stdout, "true")
  local w, g = f.wdir, f.gates
  local quoted_log = '"' .. w .. '/log/symbol_converter.log"'

  -- Both loggers get the step's messages, the partition of no symbol data
  -- only the private one.
  local translation = H.messages(r, "translation")
  for _, line in ipairs{
      "INFO Converting symbols.",
      "INFO Following number of symbols found for partition gates: 5",
      "INFO Converting symbols: following symbol will be excluded from translation: " .. g .. "/skipped",
      "ERROR divez2er found problem(s) during converting symbol: " .. g .. "/nopins",
      "WARN Converting symbols: problem during parsing neutral symbol file: " .. w .. "/neutral/symbols_2/my lib_gates/unexported.neut",
      "WARN Converting symbols: following symbol partition is not in Rodeziz Avazere so related symbols will not be translated: ghost",
      "WARN Converting symbols: cannot parse symbol data mapping file: " .. w .. "/config/no_such_mapping.xml, hence cannot generate translation configuration file specific for given partition: analog",
      "INFO Following number of symbols found for partition analog: 1" } do
    H.check("convert: translation logger: " .. line, H.contains(translation, line), table.concat(translation, "\n"))
  end
  local stray = "WARN Converting symbols: following symbol partition is not listed in symbol data file so related symbols will not be translated: stray"
  H.check("convert: stray partition: private logger", H.contains(H.messages(r, "private"), stray))
  H.check("convert: stray partition: not the translation logger", not H.contains(translation, stray))

  -- One divez2er run per converted symbol (not the excluded one, not the
  -- one without a neutral file), each followed by a vylib2qyc run.
  local order = {}
  for _, run in ipairs(r.runs) do order[#order + 1] = run.tool end
  local expected_order = {}
  for _ = 1, 4 do expected_order[#expected_order + 1] = "divez2er.exe"; expected_order[#expected_order + 1] = "vylib2qyc.exe" end
  H.check_list("convert: runs", order, expected_order)

  local private = H.messages(r, "private")
  H.check("convert: divez2er command line",
          H.contains(private, "DEBUG Piped process starter: creating process: 'ksh -c \"" .. H.tools .. "/divez2er.exe -nostart >> "
                              .. w .. "/log/symbol_converter.log 2>&1\"'"), table.concat(private, "\n"))
  local vylib = "cmd /c \"" .. backslashes(H.neb_home) .. "\\qy\\win32\\bin\\vylib2qyc.exe -CentralLib=" .. w
      .. "/Library/Library.qyc -Partition=gates -LogFile=" .. backslashes(w) .. "\\log\\vylib2qyc.log >> "
      .. backslashes(w) .. "\\log\\symbol_converter.log 2>&1\""
  H.check("convert: vylib2qyc command line",
          H.contains(private, "DEBUG Process starter: creating process: '" .. vylib .. "'"), table.concat(private, "\n"))
  local vruns = runs_of(r, "vylib2qyc.exe")
  H.check_list("convert: vylib2qyc operands", vruns[#vruns].args,
               { "-CentralLib=" .. w .. "/Library/Library.qyc", "-Partition=gates", "-LogFile=" .. w .. "/log/vylib2qyc.log" })

  -- The scripts: the symbol's own configuration file, the partition, the
  -- plain symbol and one block per postfixed use with its pin map in QO pin
  -- order; the symbol path quoted for its blank, the VY name never.
  local druns = runs_of(r, "divez2er.exe")
  H.check_list("convert: script of and2", run_with(druns, "qo_symbol_path \"" .. g .. "/and2\"").stdin, {
    "",
    "tremix_cfg_file \"" .. w .. "/neutral/symbols_2/my lib_gates/and2_qo2vy_symbols_only.cfg\"",
    "vy_symbol_output_path " .. w .. "/Library/SymbolLibs/gates",
    "symbol begin", "qo_symbol_path \"" .. g .. "/and2\"", "vy_symbol_name my lib_gates_and2", "symbol end",
    "symbol begin", "qo_symbol_path \"" .. g .. "/and2\"", "vy_symbol_name my lib_gates_and2_1",
    "pin_map 1 IN1", "pin_map 2 IN2", "symbol end",
    "run", "exit" })
  H.check_list("convert: script of and.2", run_with(druns, "qo_symbol_path \"" .. g .. "/and.2\"").stdin, {
    "",
    "tremix_cfg_file \"" .. w .. "/neutral/symbols_2/my lib_gates/and.2_qo2vy_symbols_only.cfg\"",
    "vy_symbol_output_path " .. w .. "/Library/SymbolLibs/gates",
    "symbol begin", "qo_symbol_path \"" .. g .. "/and.2\"", "vy_symbol_name my lib_gates_and_2", "symbol end",
    "run", "exit" })
  local analog_run
  for _, run in ipairs(druns) do
    if run.stdin[3] == "vy_symbol_output_path " .. w .. "/Library/SymbolLibs/analog" then analog_run = run end
  end
  H.check_eq("convert: analog takes the default configuration", analog_run and analog_run.stdin[2],
             "tremix_cfg_file " .. w .. "/config/qo2vy_symbols_only.cfg")

  -- The symbol's configuration file: names through the default tables, the
  -- pin type, and the scale only for the exact pin spacing text.
  H.check_eq("convert: configuration of and2",
             H.read_file(w .. "/neutral/symbols_2/my lib_gates/and2_qo2vy_symbols_only.cfg"),
             "[PACKAGE ATTRIBUTES]\nREF=REFDES\nVALUE=VAL\n\n[PIN ATTRIBUTES]\nPIN_NO=#\n\n[PIN TYPES]\nIN=BI\n\n[DESIGN SCALING]\nScale=0.5\n\n")
  H.check_eq("convert: configuration of and.2 keeps the template's scale",
             H.read_file(w .. "/neutral/symbols_2/my lib_gates/and.2_qo2vy_symbols_only.cfg"):match("Scale=[^\n]*"), "Scale=1")

  -- The converter's environment.
  local env = {}
  for _, line in ipairs(H.lines_of(f.root .. "/tools.trace")) do
    local value = line:match("^env\tTVX_LOCATION_MAP=(.*)$")
    if value then env.map = value end
    value = line:match("^env\tTVX_WD=(.*)$")
    if value then env.wd = value end
  end
  H.check_eq("convert: TVX_LOCATION_MAP trimmed and quoted", env.map, '"' .. f.root .. '/location map"')
  H.check_eq("convert: TVX_WD", env.wd, w .. "/neutral")

  -- The target library, the name map and the rejected symbols.
  H.check_eq("convert: partition registered by vylib2qyc",
             H.read_file(w .. "/Library/SymbolLibs/gates/symbols.lst"), "my lib_gates_and2\nmy lib_gates_and2_1\nmy lib_gates_and_2\n")
  H.check("convert: and2 converted", H.exists(w .. "/Library/SymbolLibs/gates/my lib_gates_and2.sym"))
  H.check("convert: opamp converted", H.exists(w .. "/Library/SymbolLibs/analog/my lib_analog_opamp.sym"))
  -- The partition files come in name order: analog before gates.
  local map = '"' .. f.analog .. '/opamp"\tanalog\tmy lib_analog_opamp\n'
      .. '"' .. g .. '/and2"\tgates\tmy lib_gates_and2\n'
      .. '"' .. g .. '/and.2"\tgates\tmy lib_gates_and_2\n'
      .. '"' .. g .. '/nopins"\tgates\tmy lib_gates_nopins\n'
      .. '"' .. g .. '/unexported"\tgates\tmy lib_gates_unexported\n'
  local map_file = w .. "/Library/TranslationData/symname_map.txt"
  local got = H.read_file(map_file) or ""
  H.check_eq("convert: symbol name map", got, map)
  H.check_eq("convert: rejected symbols", H.read_file(w .. "/log/rejected_symbols.caf"), ".QO_SYMBOL_PATH " .. g .. "/nopins\n")
  local log = H.read_file(w .. "/log/symbol_converter.log") or ""
  H.check("convert: converter log holds both tools", log:find("divez2er", 1, true) and log:find("vylib2qyc: partition gates updated", 1, true), log)

  -- A second call: the converter log starts again, the map keeps one record
  -- per symbol, the rejected symbol is not listed twice.
  local r2 = convert(f)
  H.check_ran("second convert", r2)
  H.check_eq("second convert: same symbol name map", H.read_file(map_file), got)
  H.check_eq("second convert: rejected symbols", H.read_file(w .. "/log/rejected_symbols.caf"), ".QO_SYMBOL_PATH " .. g .. "/nopins\n")
  local starts = 0
  for _ in (H.read_file(w .. "/log/symbol_converter.log") or ""):gmatch("divez2er %(stand%-in%) started") do starts = starts + 1 end
  H.check_eq("second convert: converter log of this call only", starts, 4)
end

-- A directory renamed away by the converter of the first symbol of
-- partition gates (the second run), a copy (or an empty one) in its place:
-- the later symbols' files are where their paths lead, as the converter is
-- told them; nothing more goes to the one renamed away. The converter is
-- wrapped so that it changes the tree before it runs.
do
  local cases = {
    { name = "neutral symbols", dir = "neutral/symbols_2", copy = true },
    { name = "log", dir = "log", copy = false },
  }
  for _, case in ipairs(cases) do
    local f = fixture()
    local bin = f.root .. "/bin"
    local from, away = f.wdir .. "/" .. case.dir, f.wdir .. "/" .. case.dir .. ".away"
    H.mkdir(bin)
    H.sh("for t in " .. H.quote(H.tools) .. "/*; do ln -s \"$t\" " .. H.quote(bin) .. "/; done; rm " .. H.quote(bin .. "/divez2er.exe"))
    local count = H.quote(f.root .. "/runs")
    H.write_file(bin .. "/divez2er.exe", "#!/bin/sh\n"
      .. "echo >> " .. count .. "\n"
      .. "if [ \"$(wc -l < " .. count .. ")\" -eq 2 ]; then mv " .. H.quote(from) .. " " .. H.quote(away) .. " && "
      .. (case.copy and ("cp -a " .. H.quote(away) .. " " .. H.quote(from)) or ("mkdir " .. H.quote(from))) .. "; fi\n"
      .. "exec " .. H.quote(H.tools .. "/divez2er.exe") .. " \"$@\"\n")
    H.sh("chmod +x " .. H.quote(bin .. "/divez2er.exe"))
    local r = convert(f, { bin = bin })
    local name = "directory renamed away: " .. case.name
    H.check_eq(name .. ": result", r.stdout, "true")
    H.check_list(name .. ": problems", H.problems(r, "translation"), {
      "WARN Converting symbols: cannot parse symbol data mapping file: " .. f.wdir .. "/config/no_such_mapping.xml, hence cannot generate translation configuration file specific for given partition: analog",
      "ERROR divez2er found problem(s) during converting symbol: " .. f.gates .. "/nopins",
      "WARN Converting symbols: problem during parsing neutral symbol file: " .. f.wdir .. "/neutral/symbols_2/my lib_gates/unexported.neut",
      "WARN Converting symbols: following symbol partition is not in Rodeziz Avazere so related symbols will not be translated: ghost" })
    local config = "my lib_gates/and.2_qo2vy_symbols_only.cfg"
    H.check_eq(name .. ": later symbol's configuration where its script names it",
               (H.read_file(f.wdir .. "/neutral/symbols_2/" .. config) or ""):match("Scale=[^\n]*"), "Scale=1")
    if case.copy then
      H.check(name .. ": nothing written in the one renamed away", not H.exists(away .. "/" .. config))
    else
      -- The output of the run that renamed it went to the log its shell had
      -- open; the line end after it, and all that follows, to the log its
      -- name holds now.
      local log = H.read_file(f.wdir .. "/log/symbol_converter.log") or ""
      H.check_eq(name .. ": the line end after that run in the new log", log:sub(1, 1), "\n")
      local old = H.read_file(away .. "/symbol_converter.log") or ""
      H.check(name .. ": the old log ends with that run's output", old:sub(-2) == "d\n", old)
    end
  end
end

-- The converter's and vylib2qyc's exit codes: a rejection still updates the
-- partition; any code of vylib2qyc but 0 is a problem, and a warning.
for _, code in ipairs{ 4, 1 } do
  local f = fixture()
  local r = convert(f, { scenario = "divez2er.exe:lib_gates_and2 exit 3\nvylib2qyc.exe exit " .. code .. "\n" })
  local name = "exit codes (vylib2qyc " .. code .. ")"
  H.check_eq(name .. ": result", r.stdout, "true")
  local translation = H.messages(r, "translation")
  H.check(name .. ": rejected", H.contains(translation, "ERROR divez2er found problem(s) during converting symbol: " .. f.gates .. "/and2"))
  H.check(name .. ": vylib2qyc warning", H.contains(translation,
          "WARN vylib2qyc found problem(s) during updating following symbol partition: gates. Returned code: " .. code))
  H.check_eq(name .. ": vylib2qyc still runs", #runs_of(r, "vylib2qyc.exe"), 4)
end

-- vylib2qyc missing below NEB_HOME: one error per symbol that reached it;
-- NEB_HOME unset or empty: a set-up error, nothing converted.
do
  local f = fixture()
  local empty = H.tmpdir()
  local r = convert(f, { env = { NEB_HOME = empty } })
  H.check_eq("vylib2qyc missing: result", r.stdout, "true")
  local missing = "ERROR Converting symbols: vylib2qyc tool does not exist at: " .. empty .. "/qy/win32/bin/vylib2qyc.exe"
  local count = 0
  for _, line in ipairs(H.messages(r, "translation")) do if line == missing then count = count + 1 end end
  H.check_eq("vylib2qyc missing: one error per symbol", count, 4)

  for _, case in ipairs{ { "empty", "" }, { "unset", false } } do
    local f2 = fixture()
    local r2 = convert(f2, { env = { NEB_HOME = case[2] } })
    H.check_eq("NEB_HOME " .. case[1] .. ": result", r2.stdout, "false")
    H.check("NEB_HOME " .. case[1] .. ": message", H.contains(H.messages(r2, "translation"),
            "ERROR Converting symbols: environment variable NEB_HOME is not set, so the vylib2qyc tool cannot be found."))
    H.check_eq("NEB_HOME " .. case[1] .. ": nothing run", #r2.runs, 0)
  end
end

-- Set-up failures in their order.
do
  local f = fixture()
  H.sh("rm -rf " .. H.quote(f.wdir .. "/Library/SymbolLibs"))
  local r = convert(f)
  H.check_eq("no SymbolLibs: result", r.stdout, "false")
  H.check_list("no SymbolLibs: messages", H.messages(r, "translation"), {
    "INFO Converting symbols.",
    "INFO Converting symbols: CL symbol holder does not exist at: " .. f.wdir .. "/Library/SymbolLibs" })

  local f2 = fixture()
  H.sh("rm -rf " .. H.quote(f2.wdir .. "/neutral/symbol_lists"))
  r = convert(f2)
  H.check_eq("no symbol lists: result", r.stdout, "false")
  H.check("no symbol lists: message", H.contains(H.messages(r, "translation"),
          "ERROR Converting symbols: cannot find symbol lists directory: " .. f2.wdir .. "/neutral/symbol_lists"))
end

-- A symbol name map that exists but cannot be read is left as it is.
do
  local f = fixture()
  local map_file = f.wdir .. "/Library/TranslationData/symname_map.txt"
  H.sh("mkdir -p " .. H.quote(map_file))
  local r = convert(f)
  H.check_eq("unreadable map: result", r.stdout, "true")
  H.check("unreadable map: message", H.contains(H.messages(r, "translation"),
          "ERROR Converting symbols: symbol name map file could not be read, so it is left as it was and this run's records are not written: " .. map_file))
  H.check_eq("unreadable map: left as it was", H.sh("test -d " .. H.quote(map_file)), 0)
end

-- A rename that cannot name a directory of the library is refused.
do
  local f = fixture()
  H.write_file(f.wdir .. "/config/symbol_data.xml", (SYMBOL_DATA:gsub('rename="ghost"', 'rename="."')))
  H.write_file(f.wdir .. "/neutral/symbol_lists/..sym_list.caf", ".QO_SYMBOL_PATH " .. f.analog .. "/opamp\n")
  local r = convert(f)
  H.check_eq("dot rename: result", r.stdout, "true")
  H.check("dot rename: refused", H.contains(H.messages(r, "translation"),
          "ERROR Converting symbols: symbol partition name cannot name a directory of the Rodeziz Avazere, so related symbols will not be translated: ."))
  H.check("dot rename: nothing in SymbolLibs itself", not H.exists(f.wdir .. "/Library/SymbolLibs/my lib_analog_opamp.sym"))
end

H.finish()
