-- Results that survive a kill: the symbol export and the symbol conversion
-- killed while a later symbol's converter runs, then run again with
-- overwrite false and true, leave the files of a run that was never
-- stopped; the rejections of the symbols before the kill are on disk already.
local H = require("harness")

local SYMBOL_DATA = [[<?xml version="1.0" encoding="UTF-8"?>
<zon>
  <symbol_data>
    <common start="0" stop="0" depth="2"/>
    <default file="symbol_data_mapping.xml" id="default"/>
    <partition_data>
      <partition name="gates" rename="gates" file="symbol_data_mapping.xml" id="default"/>
    </partition_data>
  </symbol_data>
</zon>
]]

local MAPPING = [[<?xml version="1.0" encoding="UTF-8"?>
<zon>
  <symbol_data>
    <data_map id="default">
      <scaling/><body_properties/><pin_properties/><pin_types/>
    </data_map>
  </symbol_data>
</zon>
]]

-- Four symbols of one partition: "alpha" and "beta" are rejected by the
-- converter (the first rejection and one after it), "gamma" is where a run
-- is killed, "delta" comes after it.
local SYMBOLS = { "alpha", "beta", "gamma", "delta" }
local CONTAINER = "neutral/symbols_2/lib_gates"

local function fixture(with_neutral)
  local root = H.tmpdir()
  local f = { root = root, src = root .. "/src/lib", wdir = root .. "/w" }
  local gates = f.src .. "/gates"
  for _, d in ipairs{ gates, f.wdir .. "/config", f.wdir .. "/log/reports", f.wdir .. "/neutral/symbol_lists",
                      f.wdir .. "/Library/SymbolLibs/gates" } do
    H.mkdir(d)
  end
  local lines = {}
  for _, name in ipairs(SYMBOLS) do
    H.write_file(gates .. "/" .. name .. ".smbl_1", "BODY RECT 0 0 30 20\nPIN 1 A LEFT 0 15\n")
    lines[#lines + 1] = ".QO_SYMBOL_PATH " .. gates .. "/" .. name
  end
  H.write_file(f.wdir .. "/neutral/symbol_lists/gates.sym_list.caf", table.concat(lines, "\n") .. "\n")
  H.write_file(f.wdir .. "/config/symbol_data.xml", SYMBOL_DATA)
  H.write_file(f.wdir .. "/config/symbol_data_mapping.xml", MAPPING)
  H.write_file(f.wdir .. "/config/qo2vy_symbols_only.cfg", "[PACKAGE ATTRIBUTES]\n\n[DESIGN SCALING]\nScale=1\n")
  H.write_file(f.wdir .. "/Library/Library.qyc", "LIBRARY Library\n")
  if with_neutral then
    H.mkdir(f.wdir .. "/" .. CONTAINER)
    for _, name in ipairs(SYMBOLS) do
      H.write_file(f.wdir .. "/" .. CONTAINER .. "/" .. name .. ".neut",
                   "SYMBOL " .. name .. "\nUNIT_NAME inch\nPIN_SPACING 0.1\n")
    end
  end
  return f
end

local STEPS = {
  export = { script = [[check_eq(write_neutral_symbol_data(arg[1], arg[2] == "overwrite"), true, "export")]] },
  convert = { script = [[check_eq(convert_symbols(arg[1]), true, "convert")]], neutral = true },
}

-- One host over the fixture. With `kill_at`, the host and its converters
-- are killed together once a converter run names that symbol (its run then
-- waits long enough to be caught in the middle).
local function run(f, step, overwrite, kill_at)
  local dir = H.tmpdir()
  local scenario = "divez2er.exe:alpha exit 3\ndivez2er.exe:beta exit 3\n"
  if kill_at then scenario = scenario .. "divez2er.exe:" .. kill_at .. " delay 30000\n" end
  H.write_file(dir .. "/scenario", scenario)
  local trace = dir .. "/tools.trace"
  local env = { ORB_TOOL_TRACE = trace, ORB_TOOL_SCENARIO = dir .. "/scenario", NEB_HOME = H.neb_home }
  local prefix
  if kill_at then
    local pidfile = dir .. "/host.pid"
    -- The host is the leader of a process group of its own: one signal to
    -- the group stops it and the converter it waits for.
    H.sh("( i=0; while [ $i -lt 1200 ]; do"
         .. " if [ -s " .. H.quote(pidfile) .. " ] && grep -q " .. H.quote(kill_at) .. " " .. H.quote(trace) .. " 2>/dev/null;"
         .. " then kill -KILL -$(cat " .. H.quote(pidfile) .. "); exit 0; fi;"
         .. " sleep 0.05; i=$((i+1)); done ) >/dev/null 2>&1 &")
    -- (The temporary directories hold no blank or quote.)
    prefix = "setsid sh -c 'echo $$ > \"" .. pidfile .. "\"; exec \"$0\" \"$@\"' env "
  end
  return H.run{ options = { "--wdir", f.wdir, "--library", f.src, "--zon-bin", H.tools,
                            "--korm", f.root .. "/korm", "--tvx-home-name", "tvx" },
                env = env, script = STEPS[step].script, shell_prefix = prefix,
                args = { f.root .. "/location map", overwrite and "overwrite" or "" },
                status = kill_at and 137 or 0 }
end

-- What a run leaves that the next steps read: the rejected symbols, the
-- neutral symbol files and the target partition's symbols.
local function results(f)
  local out = {}
  local rejected = H.read_file(f.wdir .. "/log/rejected_symbols.caf")
  out["rejected_symbols.caf"] = rejected and H.replace_all(rejected, f.root, "@ROOT@") or "(none)"
  for _, d in ipairs{ CONTAINER, "Library/SymbolLibs/gates" } do
    local p = io.popen("ls " .. H.quote(f.wdir .. "/" .. d) .. " 2>/dev/null | LC_ALL=C sort")
    out[d] = p:read("*a")
    p:close()
  end
  return out
end

local function check_same(label, actual, expected)
  for _, key in ipairs{ "rejected_symbols.caf", CONTAINER, "Library/SymbolLibs/gates" } do
    H.check_eq(label .. ": " .. key, actual[key], expected[key])
  end
end

for _, step in ipairs{ "export", "convert" } do
  for _, overwrite in ipairs{ false, true } do
    local label = step .. (overwrite and ", overwrite" or "")
    local reference = fixture(STEPS[step].neutral)
    H.check_ran(label .. ": uninterrupted run", run(reference, step, overwrite))
    local expected = results(reference)
    for _, rejected in ipairs{ "alpha", "beta" } do
      H.check(label .. ": the reference rejects " .. rejected,
              expected["rejected_symbols.caf"]:find("/gates/" .. rejected .. "\n", 1, true) ~= nil,
              expected["rejected_symbols.caf"])
    end

    local f = fixture(STEPS[step].neutral)
    local killed = run(f, step, overwrite, "gamma")
    H.check_eq(label .. ": killed run ended by the signal", killed.status, 137)
    H.check_eq(label .. ": the rejections on disk at the kill",
               results(f)["rejected_symbols.caf"], expected["rejected_symbols.caf"])
    H.check_ran(label .. ": run again", run(f, step, overwrite))
    check_same(label .. ": after the kill and a second run", results(f), expected)
  end
end

H.finish()
