-- write_neutral_symbol_data through the stand-in host and the divez2er
-- stand-in: the command line, the command script, the environment, the
-- rejected symbols, a failed start and a refused symbol.
local H = require("harness")

local tool_runs = H.tool_runs

local function env_value(run, name)
  for _, text in ipairs(run.env) do
    local k, v = text:match("^([^=]*)=(.*)$")
    if k == name then return v end
  end
  return nil
end

local mkdir = H.mkdir

local SYMBOL_DATA = [[
<?xml version="1.0" encoding="UTF-8"?>
<zon>
  <symbol_data>
    <common start="1" stop="2" depth="1"/>
    <default file="symbol_data_mapping.xml" id="default"/>
    <partition_data>
      <partition name="analog_opamps" rename="opamps" file="" id="default"/>
      <partition name="analog_passives" rename="passives" file="" id="default"/>
    </partition_data>
  </symbol_data>
</zon>
]]

-- A working directory with a blank in its path, the example's symbols in a
-- library directory with a blank, and the per-partition symbol lists.
local function fixture()
  local root = H.tmpdir()
  local f = { root = root, wdir = root .. "/my work", lib = root .. "/my lib" }
  mkdir(f.lib)
  H.sh("cp -r " .. H.quote(H.source .. "/examples/library/components/analog") .. " " .. H.quote(f.lib))
  for _, d in ipairs{ "config", "log/reports", "neutral/symbol_lists" } do mkdir(f.wdir .. "/" .. d) end
  H.write_file(f.wdir .. "/config/symbol_data.xml", SYMBOL_DATA)
  H.write_file(f.wdir .. "/config/qo2vy_symbols_only.cfg", "[Settings]\n")
  local opamps = f.lib .. "/analog/opamps"
  H.write_file(f.wdir .. "/neutral/symbol_lists/opamps.sym_list.caf", table.concat({
    ".QO_SYMBOL_PATH " .. opamps .. "/lm358",
    "..CATALOG ics",
    "...TVX_PART LM358N",
    "....TVX_COMP U",
    ".....TVX_SYMBOL lm358",
    "......NAME_POSTFIX _1",
    "...TVX_PART LM358D",
    "....TVX_COMP U",
    ".....TVX_SYMBOL lm358",
    "......NAME_POSTFIX _2",
    "......LOGIC_PIN_MAP",
    ".......QO_PIN 3",
    ".......VY_PIN IN1",
    "......LOGIC_PIN_MAP",
    ".......QO_PIN 2",
    ".......VY_PIN IN2",
    "...TVX_PART LM358X",
    "....TVX_COMP U",
    ".....TVX_SYMBOL lm358",
    ".QO_SYMBOL_PATH " .. opamps .. "/tl071",
    "" }, "\n"))
  H.write_file(f.wdir .. "/neutral/symbol_lists/passives.sym_list.caf",
               ".QO_SYMBOL_PATH " .. f.lib .. "/analog/passives/capacitor\n")
  H.write_file(f.wdir .. "/neutral/symbol_lists/unlisted.sym_list.caf",
               ".QO_SYMBOL_PATH " .. f.lib .. "/analog/passives/resistor\n")
  return f
end

local function export(f, opts)
  opts = opts or {}
  local env = { ORB_TOOL_TRACE = f.root .. "/tools.trace" }
  if opts.scenario then
    H.write_file(f.root .. "/scenario", opts.scenario)
    env.ORB_TOOL_SCENARIO = f.root .. "/scenario"
  end
  local r = H.run{
    options = { "--wdir", f.wdir, "--library", f.lib, "--zon-bin", opts.bin or H.tools,
                "--korm", f.root .. "/korm", "--tvx-home-name", "tvx" },
    env = env,
    script = opts.script or [[check_eq(write_neutral_symbol_data(arg[1], arg[2] == "overwrite"), true, "export")]],
    args = { opts.location_map or (f.root .. "/location map"), opts.overwrite and "overwrite" or "" } }
  return r, tool_runs(f.root .. "/tools.trace")
end

local function q(text) return '"' .. text .. '"' end

-- The whole road: one run per listed symbol, its command line and script,
-- the environment, the neutral files and variants, the log messages.
do
  local f = fixture()
  local r, runs = export(f)
  H.check_ran("export", r)
  local log = f.wdir .. "/log/symbol_converter_initial.log"
  local command = "ksh -c \"" .. H.tools .. "/divez2er.exe -nostart >> " .. q(log) .. " 2>&1\""
  local private = H.messages(r, "private")
  H.check("export: command line", H.contains(private,
          "DEBUG Piped process starter: creating process: '" .. command .. "'"), table.concat(private, "\n"))
  H.check_eq("export: one run per listed symbol", #runs, 3)

  local neutral = f.wdir .. "/neutral/symbols_1/opamps/lm358.neut"
  local opamps = f.lib .. "/analog/opamps"
  local by_symbol = {}
  for _, run in ipairs(runs) do
    for _, line in ipairs(run.stdin) do
      local s = line:match("^qo_symbol_path (.*)$")
      if s then by_symbol[s] = run break end
    end
  end
  local lm358 = by_symbol[q(opamps .. "/lm358")] or { stdin = {}, env = {}, args = {} }
  H.check_list("export: script of a symbol with two postfixed uses", lm358.stdin, {
    "",
    "write_symbol off",
    "tremix_cfg_file " .. q(f.wdir .. "/config/qo2vy_symbols_only.cfg"),
    "symbol begin",
    "qo_symbol_path " .. q(opamps .. "/lm358"),
    "vy_symbol_neutral_path " .. q(neutral),
    "symbol end",
    "symbol begin",
    "qo_symbol_path " .. q(opamps .. "/lm358"),
    "vy_symbol_neutral_path " .. q(neutral .. "_1"),
    "symbol end",
    "symbol begin",
    "qo_symbol_path " .. q(opamps .. "/lm358"),
    "vy_symbol_neutral_path " .. q(neutral .. "_2"),
    "pin_map 2 IN2",
    "pin_map 3 IN1",
    "symbol end",
    "run",
    "exit" })
  H.check_list("export: arguments", lm358.args, { "-nostart" })
  H.check_eq("export: TVX_LOCATION_MAP", env_value(lm358, "TVX_LOCATION_MAP"), q(f.root .. "/location map"))
  H.check_eq("export: TVX_WD", env_value(lm358, "TVX_WD"), q(f.wdir .. "/neutral"))
  H.check_eq("export: TVX_HOME", env_value(lm358, "TVX_HOME"), f.root .. "/korm/tvx")

  for _, name in ipairs{ "opamps/lm358.neut", "opamps/lm358.neut_1", "opamps/lm358.neut_2",
                         "opamps/tl071.neut", "passives/capacitor.neut" } do
    H.check("export: written " .. name, H.exists(f.wdir .. "/neutral/symbols_1/" .. name))
  end
  H.check("export: unlisted partition not exported",
          not H.exists(f.wdir .. "/neutral/symbols_1/passives/resistor.neut"))
  local variant = H.read_file(neutral .. "_2") or ""
  H.check("export: the variant has the use's pin map applied",
          variant:find("PIN_NAME IN1\n", 1, true) and variant:find("PIN_NAME IN2\n", 1, true), variant)

  local translation = H.messages(r, "translation")
  H.check("export: opening message", H.contains(translation, "INFO Writing neutral symbol data."))
  H.check("export: count of a partition", H.contains(translation,
          "INFO Following number of symbols found for partition opamps: 2"), table.concat(translation, "\n"))
  local warning = "WARN Writing neutral symbol data: following symbol partition is not listed in symbol "
      .. "data file so related symbols will not be translated: unlisted"
  H.check("export: unlisted partition warned privately", H.contains(private, warning))
  H.check("export: ... and only there", not H.contains(translation, warning))
  local converter_log = H.read_file(log) or ""
  H.check("export: converter output in its log, runs apart",
          converter_log:find("finished\n\n", 1, true) ~= nil, converter_log)
  H.check_eq("export: nothing rejected", H.read_file(f.wdir .. "/log/rejected_symbols.caf"), "")

  -- Again without overwriting: every neutral file is there, nothing runs.
  local again, runs2 = export(f)
  H.check_ran("export again", again)
  H.check_eq("export again: no further run", #runs2, 3)
  H.check("export again: kept", H.contains(H.messages(again, "translation"),
          "DEBUG Writing neutral symbol data:  following neutral symbol file does exist and will not be overwritten: "
          .. neutral))
end

-- A converter ending with 3: the symbol is rejected, the step still succeeds;
-- with overwrite the converter log starts afresh.
do
  local f = fixture()
  H.write_file(f.wdir .. "/log/symbol_converter_initial.log", "old output\n")
  local r = export(f, { scenario = "divez2er.exe:tl071 exit 3\n", overwrite = true })
  H.check_ran("rejected", r)
  local tl071 = f.lib .. "/analog/opamps/tl071"
  H.check("rejected: error", H.contains(H.messages(r, "translation"),
          "ERROR Writing neutral symbol data: divez2er found problem(s) during obtaining data from symbol: " .. tl071))
  H.check_eq("rejected: list file", H.read_file(f.wdir .. "/log/rejected_symbols.caf"),
             ".QO_SYMBOL_PATH " .. tl071 .. "\n")
  local converter_log = H.read_file(f.wdir .. "/log/symbol_converter_initial.log") or ""
  H.check("rejected: old converter output removed", not converter_log:find("old output", 1, true))
end

-- A converter that is not there: every symbol fails to load, none is rejected.
do
  local f = fixture()
  local r, runs = export(f, { bin = f.root .. "/no tools" })
  H.check_ran("missing converter", r)
  local translation = H.messages(r, "translation")
  local loads = 0
  for _, line in ipairs(translation) do
    if line == "ERROR divez2er cannot be loaded." then loads = loads + 1 end
  end
  H.check_eq("missing converter: one error per symbol", loads, 3)
  H.check_eq("missing converter: nothing ran", #runs, 0)
  H.check_eq("missing converter: nothing rejected", H.read_file(f.wdir .. "/log/rejected_symbols.caf"), "")
end

-- A symbol path holding a carriage return would end its script line early:
-- that symbol is refused and not run, the others are exported.
do
  local f = fixture()
  H.write_file(f.wdir .. "/neutral/symbol_lists/passives.sym_list.caf",
               ".QO_SYMBOL_PATH " .. f.lib .. "/analog/passives/cap\racitor\n")
  local r, runs = export(f)
  H.check_ran("refused field", r)
  H.check("refused field: error naming the symbol", H.contains(H.messages(r, "translation"),
          "ERROR Writing neutral symbol data: symbol not passed to divez2er, a value of its command script "
          .. "holds a line end or NUL character: " .. f.lib .. "/analog/passives/cap\\x0dacitor"))
  H.check_eq("refused field: the other symbols ran", #runs, 2)
end

-- A double quote in the converter's directory cannot go into the ksh line.
do
  local f = fixture()
  local r, runs = export(f, { bin = f.root .. '/to"ols',
      script = [[check_eq(write_neutral_symbol_data(arg[1], false), false, "export")]] })
  H.check_ran("quote in tool path", r)
  H.check("quote in tool path: error", H.contains(H.messages(r, "translation"),
          "ERROR Writing neutral symbol data: a double quote, line end or NUL cannot go into the divez2er "
          .. "command line: " .. f.root .. '/to"ols/divez2er.exe'))
  H.check_eq("quote in tool path: nothing ran", #runs, 0)
end

H.finish()
