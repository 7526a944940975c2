-- Converter faults of the catalog, parts database, target library and symbol
-- steps through the sample flow: a converter missing, killed by a signal or
-- writing megabytes to its output. The flow stops at the step with its
-- message (or, for the megabytes, runs to its end), the host survives, and
-- the configuration files are those of a run without the fault.
local H = require("harness")

local FLOW = H.source .. "/flows/sample.lua"
local ROOT = H.source .. "/examples/library"
local TOOLS = { "divez2er.exe", "lorvane.exe", "tvx2pdb.exe", "vorpex.exe", "jxf2partsdb" }

-- A tools directory and a NEB_HOME whose converters are the stand-ins, but
-- `tool` runs `body` first when its arguments hold `match` (every run when nil),
-- or is missing when `body` is nil.
local function tools_with(tool, body, match)
  local bin, neb = H.tmpdir(), H.tmpdir()
  local qy = neb .. "/qy/win32/bin"
  H.sh("mkdir -p " .. H.quote(qy))
  local function place(dir, name, real)
    if name ~= tool then
      H.sh("ln -s " .. H.quote(real) .. " " .. H.quote(dir .. "/" .. name))
    elseif body then
      local script = "#!/bin/sh\n"
      if match then script = script .. 'case "$*" in *' .. match .. "*) ;; *) exec " .. H.quote(real) .. ' "$@";; esac\n' end
      H.write_file(dir .. "/" .. name, script .. body .. "\nexec " .. H.quote(real) .. ' "$@"\n')
      H.sh("chmod +x " .. H.quote(dir .. "/" .. name))
    end
  end
  for _, name in ipairs(TOOLS) do place(bin, name, H.tools .. "/" .. name) end
  place(qy, "vylib2qyc.exe", H.neb_home .. "/qy/win32/bin/vylib2qyc.exe")
  return bin, neb
end

local function translate(wdir, bin, neb, status)
  local env = { NEB_HOME = neb, PATH = bin .. ":" .. (os.getenv("PATH") or "") }
  return H.run{ options = { "--wdir", wdir, "--library", ROOT, "--zon-bin", bin,
                            "--korm", wdir .. "/../korm", "--tvx-home-name", "tvx" },
                env = env, script = "dofile(" .. string.format("%q", FLOW) .. ")",
                args = { ROOT, wdir, "example" }, status = status }
end

local function config_files(wdir)
  local files = {}
  local p = io.popen("cd " .. H.quote(wdir .. "/config") .. " && find . -type f | LC_ALL=C sort")
  for line in p:lines() do files[line] = H.read_file(wdir .. "/config/" .. line) end
  p:close()
  return files
end

-- The configuration files as create_wdir leaves them and as a run without
-- faults leaves them: a run with a fault leaves each file in one of the two.
local fresh_wdir = H.tmpdir() .. "/wdir"
H.check_ran("create_wdir", H.run{ options = { "--wdir", fresh_wdir, "--library", ROOT, "--zon-bin", H.tools },
                                  script = [[check_eq(create_wdir(arg[1]), true, "create_wdir")]],
                                  args = { fresh_wdir } })
local fresh = config_files(fresh_wdir)
local clean_wdir = H.tmpdir() .. "/wdir"
H.check_ran("without faults", translate(clean_wdir, tools_with(nil)))
local clean = config_files(clean_wdir)

local KILL = "kill -KILL $$"
local MEGABYTES = "head -c 8000000 /dev/zero | tr '\\0' x\necho"
-- Gone before it reads its command script: the script's write may meet a
-- closed pipe, which must cost the host nothing but the write.
local NO_INPUT = "exec 0<&-\nexit 3"

-- Each case: the messages that must be in the translation log (%W the working
-- directory, %B the tools directory, %N NEB_HOME), and the step the flow
-- stops at (none: it runs to its end); `changed`: configuration files the
-- steps after the fault rewrite from what the converter did not deliver.
local CASES = {
  { tool = "vorpex.exe", fault = "missing", stops = "update catalog symbol lists",
    messages = { "ERROR %B/vorpex.exe cannot be loaded.",
                 "ERROR Reading neutral catalog file: cannot parse neutral catalog file: %W/neutral/catalogs/capacitors_neut.jxf" } },
  { tool = "vorpex.exe", fault = "killed", body = KILL, stops = "update catalog symbol lists",
    messages = { "ERROR Vorpex program failed for catalog: " .. ROOT .. "/catalogs/capacitors. Returned code: 137" } },
  { tool = "vorpex.exe", fault = "megabytes", body = MEGABYTES, messages = {} },
  { tool = "tvx2pdb.exe", fault = "missing",
    messages = { "ERROR %B/tvx2pdb.exe cannot be loaded.",
                 "ERROR Importing PDB to QYC: following PDB JXF does not exist:%W/neutral/catalogs/capacitors.jxf" } },
  { tool = "tvx2pdb.exe", fault = "killed", body = KILL,
    messages = { "WARN Running tvx2pdb tool: the tool found problem(s) during creating PDB JXF from: %W/neutral/catalogs/capacitors_neut.jxf. Returned code: 137",
                 "ERROR Importing PDB to QYC: following PDB JXF does not exist:%W/neutral/catalogs/capacitors.jxf" } },
  { tool = "tvx2pdb.exe", fault = "megabytes", body = MEGABYTES, messages = {} },
  { tool = "jxf2partsdb", fault = "missing", messages = { "ERROR jxf2partsdb cannot be loaded." } },
  { tool = "jxf2partsdb", fault = "killed", body = KILL,
    messages = { "WARN jxf2partsdb found problem(s) during importing PDB: %W/neutral/catalogs/capacitors.jxf. Returned code: 137" } },
  { tool = "jxf2partsdb", fault = "megabytes", body = MEGABYTES, messages = {} },
  { tool = "lorvane.exe", fault = "killed", body = KILL, match = "partitionfile",
    messages = { "WARN Lorvane found problem(s) during adding partition from file: %W/config/catalog.list. Returned code: 137",
                 "WARN Lorvane found problem(s) during adding partition from file: %W/config/sym_partitions.caf. Returned code: 137",
                 "WARN Converting symbols: following symbol partition is not in Rodeziz Avazere so related symbols will not be translated: analog_opamps" } },
  { tool = "lorvane.exe", fault = "megabytes", body = MEGABYTES, match = "partitionfile", messages = {} },
  { tool = "vylib2qyc.exe", fault = "missing",
    messages = { "ERROR Converting symbols: vylib2qyc tool does not exist at: %N/qy/win32/bin/vylib2qyc.exe" } },
  { tool = "vylib2qyc.exe", fault = "killed", body = KILL,
    messages = { "WARN vylib2qyc found problem(s) during updating following symbol partition: analog_opamps. Returned code: 137" } },
  { tool = "vylib2qyc.exe", fault = "megabytes", body = MEGABYTES, messages = {} },
  { tool = "divez2er.exe", fault = "missing", stops = "verify symbols",
    messages = { "ERROR divez2er cannot be loaded.",
                 "ERROR Verifying symbol data: cannot read symbol converter log file: %W/log/symbol_converter_initial.log" } },
  -- Killed or gone before it reads its command script: whether the script's
  -- write meets the closed pipe depends on who is first.
  { tool = "divez2er.exe", fault = "killed", body = KILL, changed = { ["./symbol_data_mapping.xml"] = true },
    messages = { { "ERROR Writing neutral symbol data: divez2er found problem(s) during obtaining data from symbol: "
                   .. ROOT .. "/components/analog/opamps/lm358", "ERROR divez2er cannot process commands passed to it." },
                 "WARN Converting symbols: problem during parsing neutral symbol file: %W/neutral/symbols_2/analog_opamps/lm358.neut" } },
  { tool = "divez2er.exe", fault = "gone before reading", body = NO_INPUT, changed = { ["./symbol_data_mapping.xml"] = true },
    messages = { { "ERROR Writing neutral symbol data: divez2er found problem(s) during obtaining data from symbol: "
                   .. ROOT .. "/components/analog/opamps/lm358", "ERROR divez2er cannot process commands passed to it." } } },
  { tool = "divez2er.exe", fault = "megabytes", body = MEGABYTES, messages = {} },
}

local replace_all = H.replace_all

for _, c in ipairs(CASES) do
  local name = c.tool .. " " .. c.fault
  local wdir = H.tmpdir() .. "/wdir"
  local bin, neb = tools_with(c.tool, c.body, c.match)
  -- A flow that stops at a failed step ends with a Lua error.
  local r = translate(wdir, bin, neb, c.stops and 1 or 0)
  if not c.stops then H.check_ran(name, r) end
  local stdout = H.read_file(r.dir .. "/stdout.txt") or ""
  local translation = H.messages(r, "translation")
  if os.getenv("ORB_SHOW") then
    print(name .. ":\n  " .. table.concat(translation, "\n  ") .. "\n" .. r.stderr)
  end
  if c.stops then
    H.check_eq(name .. ": the flow stops at the step",
               r.stderr:match("sample flow: step failed: ([^\n]*)"), c.stops)
  else
    H.check(name .. ": the flow runs to its end",
            stdout:find("sample flow: convert symbols: done", 1, true) ~= nil, r.stderr)
  end
  for _, m in ipairs(c.messages) do
    local found, shown = false, {}
    for _, alternative in ipairs(type(m) == "table" and m or { m }) do
      local expected = replace_all(replace_all(replace_all(alternative, "%W", wdir), "%B", bin), "%N", neb)
      found = found or H.contains(translation, expected)
      shown[#shown + 1] = expected
    end
    H.check(name .. ": " .. table.concat(shown, " or "), found, table.concat(translation, "\n"))
  end
  if c.fault == "megabytes" then
    for _, m in ipairs(translation) do
      H.check(name .. ": no error or warning", not (m:find("^ERROR") or m:find("^WARN")), m)
    end
  end
  for file, text in pairs(config_files(wdir)) do
    H.check(name .. ": " .. file .. " as create_wdir or a run without faults left it",
            text == clean[file] or text == fresh[file] or (c.changed or {})[file])
  end
end

-- A converter that reads only the start of a command script larger than a
-- pipe holds (a symbol with thousands of pin maps) and goes: the write of
-- the script comes short or fails, never ends the host by SIGPIPE, and the
-- step goes on as for a script that could not be handed over.
do
  local wdir = H.tmpdir() .. "/wdir"
  local env = { NEB_HOME = H.neb_home, PATH = H.tools .. ":" .. (os.getenv("PATH") or "") }
  local options = { "--wdir", wdir, "--library", ROOT, "--zon-bin", H.tools,
                    "--korm", wdir .. "/../korm", "--tvx-home-name", "tvx" }
  H.check_ran("big script: the flow", H.run{ options = options, env = env,
      script = "dofile(" .. string.format("%q", FLOW) .. ")", args = { ROOT, wdir, "example", "catalog-symbols" } })
  local list = wdir .. "/neutral/symbol_lists/analog_opamps.sym_list.caf"
  local text = H.read_file(list) or ""
  local pins = {}
  for i = 1, 6000 do
    pins[#pins + 1] = "......LOGIC_PIN_MAP \n.......QO_PIN P" .. i .. "\n.......VY_PIN P" .. i .. "[0:2]\n"
  end
  local grown, count = text:gsub("(%.%.%.%.%.%.%.VY_PIN V%-%[0:2%]\n)", "%1" .. table.concat(pins):gsub("%%", "%%%%"))
  H.check_eq("big script: the pin maps went in", count, 1)
  H.write_file(list, grown)
  for _, case in ipairs{ { name = "reads 1000 bytes", read = 1000 }, { name = "reads nothing", read = 0 } } do
    local tool_env = H.tool_env("divez2er.exe read-part " .. case.read .. "\n")
    for k, v in pairs(env) do tool_env[k] = v end
    local label = "big script: divez2er " .. case.name
    local r = H.run{ options = options, env = tool_env, script = "print('result', tostring(convert_symbols(arg[1])))",
                     args = { wdir .. "/location_map" }, shell_prefix = "timeout 60 env " }
    H.check_ran(label, r)
    H.check_eq(label .. ": result", H.read_file(r.dir .. "/stdout.txt"), "result\ttrue\n")
    H.check(label .. ": the step's message",
            H.contains(H.messages(r, "translation"), "ERROR divez2er cannot process commands passed to it."),
            table.concat(H.problems(r, "translation"), "\n"))
    H.check(label .. ": the name map is written", H.exists(wdir .. "/Library/TranslationData/symname_map.txt"))
  end
end

H.finish()
