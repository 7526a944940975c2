-- Hostile names in every place a symbol's name enters, each run through the
-- whole sample flow over a copy of the example library: a symbol file, a
-- symbol directory, the symbol of a catalog's COMP line (with the catalogs'
-- symbols only) and a partition rename given through Lua. Every name is
-- either carried unchanged to the target library (the name map and the
-- symbol partition) or reported where it enters and left out; no file
-- outside the working directory is touched, and no two symbols share a
-- target symbol.
local H = require("harness")
local HOSTILE = dofile(H.source .. "/tests/lua/hostile_names.lua")

local FLOW = H.source .. "/flows/sample.lua"

-- The flow, with the partition rename of digital_gates replaced where the
-- flow saves the partition list (the result of that save is printed, and
-- the flow goes on with the renames that were taken).
local SCRIPT = [[
  local rename = arg[5]
  if rename then
    local save = save_symbol_partition_list
    save_symbol_partition_list = function(rid)
      local changed = new_2d_list()
      for row = 0, get_2d_list_size(rid) - 1 do
        local name = get_2d_list_item(rid, row, 0)
        add_two_col_item_to_2d_list(changed, name, name == "digital_gates" and rename or get_2d_list_item(rid, row, 1))
      end
      print("rename saved: " .. tostring(save(changed)))
      remove_2d_list(changed)
      return true
    end
  end
  dofile(FLOW)
]]

-- A name as the log shows it: control characters and bytes that are no
-- UTF-8 as "\xNN".
local function shown(text)
  return (text:gsub("[%z\1-\31\127]", function(c) return string.format("\\x%02x", c:byte()) end)
              :gsub("[\128-\255]", function(c) return string.format("\\x%02x", c:byte()) end))
end

-- A copy of the example below a directory of its own, with the canary
-- beside the working directory.
local function setup()
  local base = H.tmpdir()
  local lib = base .. "/lib"
  H.sh("cp -R " .. H.quote(H.source .. "/examples/library") .. " " .. H.quote(lib))
  H.write_file(base .. "/canary.neut", "canary\n")
  return { base = base, lib = lib, comps = lib .. "/components", wdir = base .. "/wdir" }
end

local function flow(t, mode, rename)
  local env = H.tool_env()
  env.NEB_HOME = H.neb_home
  env.PATH = H.tools .. ":" .. (os.getenv("PATH") or "")
  local r = H.run{ options = { "--wdir", t.wdir, "--library", t.lib, "--zon-bin", H.tools,
                               "--korm", t.base .. "/korm", "--tvx-home-name", "tvx" },
                   env = env, script = "local FLOW = " .. string.format("%q", FLOW) .. "\n" .. SCRIPT,
                   args = { t.lib, t.wdir, "example", mode or "", rename } }
  r.stdout = H.read_file(r.dir .. "/stdout.txt") or ""
  -- The name map: source path -> { partition, VY name }.
  r.map, r.map_lines = {}, 0
  for _, line in ipairs(H.lines_of(t.wdir .. "/Library/TranslationData/symname_map.txt") or {}) do
    local path, partition, vy = line:match("^([^\t]*)\t([^\t]*)\t([^\t]*)$")
    if path then
      r.map[path] = { partition = partition, vy = vy }
      r.map_lines = r.map_lines + 1
    end
  end
  return r
end

-- What every run must keep: the host ran through, the canary and the
-- directory outside are untouched, and no two symbols share a target.
local function check_common(label, t, r, before_elsewhere)
  H.check_ran(label, r)
  H.check(label .. ": the flow ran to its end", r.stdout:find("sample flow: convert symbols: done", 1, true) ~= nil, r.stdout)
  H.check_eq(label .. ": canary", H.read_file(t.base .. "/canary.neut"), "canary\n")
  local p = io.popen("cd " .. H.quote(t.base) .. " && find . -name '*.neut' -not -path './wdir/*' | LC_ALL=C sort")
  local outside = p:read("*a")
  p:close()
  H.check_eq(label .. ": no neutral file outside the working directory", outside, "./canary.neut\n")
  H.check_eq(label .. ": /elsewhere", H.exists("/elsewhere/victim.neut"), before_elsewhere)
  local targets, shared = {}, {}
  for path, target in pairs(r.map) do
    local key = target.partition .. "/" .. target.vy
    if targets[key] then shared[#shared + 1] = key .. ": " .. targets[key] .. ", " .. path end
    targets[key] = path
    H.check(label .. ": the target file of " .. path,
            H.exists(t.wdir .. "/Library/SymbolLibs/" .. target.partition .. "/" .. target.vy .. ".sym"))
  end
  H.check_list(label .. ": no two symbols share a target", shared, {})
end

local function has_message(r, prefix)
  for _, line in ipairs(H.messages(r, "translation")) do
    if line:sub(1, #prefix) == prefix then return true end
  end
  return false
end

local BEFORE_ELSEWHERE = H.exists("/elsewhere/victim.neut")
local NAND2 = H.read_file(H.source .. "/examples/library/components/digital/gates/nand2.smbl_1")

-- The names of the table, and one whose ".." reach the canary from a
-- neutral symbol container (wdir/neutral/symbols_<n>/<container>).
local NAMES = { table.unpack(HOSTILE) }
NAMES[#NAMES + 1] = { id = "backslash and .. to the canary", name = "..\\..\\..\\..\\canary" }

-- Each place: how the name goes in, where the symbol's path is and what it
-- is called where it is refused; `carried`: the ids carried unchanged there;
-- `unfit`: ids the place cannot hold at all (a catalog line ends at a line
-- end, and its words at a carriage return); `no_symbol`: ids that make no
-- symbol there (a symbol file's name holds no white space).
local PLACES = {
  { name = "symbol file", carried = { ["drive-like"] = true, ["invalid UTF-8"] = true },
    no_symbol = { CR = true, LF = true },
    make = function(t, name)
      H.write_file(t.comps .. "/digital/gates/" .. name .. ".smbl_1", NAND2)
      return t.comps .. "/digital/gates/" .. name,
             'ERROR Symbol file "' .. shown(t.comps .. "/digital/gates/" .. name .. ".smbl_1") .. '" is skipped: '
    end },
  { name = "symbol directory", carried = {},
    make = function(t, name)
      H.mkdir(t.comps .. "/" .. name .. "/gates")
      H.write_file(t.comps .. "/" .. name .. "/gates/hostile.smbl_1", NAND2)
      return t.comps .. "/" .. name .. "/gates/hostile",
             'ERROR Symbol directory "' .. shown(t.comps .. "/" .. name .. "/gates") .. '" is skipped: '
    end },
  { name = "COMP line", mode = "catalog-symbols", carried = { ["drive-like"] = true, ["invalid UTF-8"] = true },
    unfit = { CR = true, LF = true },
    make = function(t, name)
      H.write_file(t.comps .. "/digital/gates/" .. name .. ".smbl_1", NAND2)
      local parts = t.lib .. "/catalogs/ics.tvx_catalog.parts"
      H.write_file(parts, H.read_file(parts) .. "\nPART HOSTILE-DIP14\nCONTAINER $EXAMPLE_LIB/components/digital/gates\n"
                   .. "MAP_FILE $EXAMPLE_LIB/catalogs/mapping/74hc00.map\nGEOM dip14\nCOMP hostile " .. name .. "\n")
      return t.comps .. "/digital/gates/" .. name,
             'ERROR Symbol of catalog ics "' .. shown(t.comps .. "/digital/gates/" .. name) .. '" is skipped: '
    end },
}

for _, place in ipairs(PLACES) do
  for _, n in ipairs(NAMES) do
    if not (place.unfit and place.unfit[n.id]) then
      local label = place.name .. ": " .. n.id
      local t = setup()
      local path, refused = place.make(t, n.name)
      local r = flow(t, place.mode)
      check_common(label, t, r, BEFORE_ELSEWHERE)
      if place.no_symbol and place.no_symbol[n.id] then
        H.check(label .. ": no symbol", r.map[path] == nil and not has_message(r, refused))
      elseif place.carried[n.id] then
        H.check(label .. ": carried to the name map", r.map[path] ~= nil)
        H.check(label .. ": not reported", not has_message(r, refused))
      else
        H.check(label .. ": reported where it enters", has_message(r, refused),
                table.concat(H.problems(r, "translation"), "\n"))
        H.check(label .. ": not in the name map", r.map[path] == nil)
      end
      -- The example's own symbols are all there.
      H.check(label .. ": the example's symbols", r.map[t.comps .. "/digital/gates/nand2"] ~= nil
              and r.map[t.comps .. "/analog/opamps/lm358"] ~= nil)
    end
  end
end

-- A partition rename given through Lua: carried as the partition's
-- directory of the target library, or refused with the name where the list
-- is saved, the partition keeping the name it had.
for _, n in ipairs(NAMES) do
  local label = "partition rename: " .. n.id
  local t = setup()
  local r = flow(t, nil, n.name)
  check_common(label, t, r, BEFORE_ELSEWHERE)
  local nand2 = r.map[t.comps .. "/digital/gates/nand2"]
  do
    H.check(label .. ": refused", r.stdout:find("rename saved: false", 1, true) ~= nil)
    H.check(label .. ": reported with the name", has_message(r,
            'ERROR Saving symbol partition list: partition rename cannot name a partition, row skipped: digital_gates: "'
            .. shown(n.name) .. '": '), table.concat(H.problems(r, "translation"), "\n"))
    H.check_eq(label .. ": the partition keeps its name", nand2 and nand2.partition, "digital_gates")
    H.check(label .. ": no partition of the name", not H.exists(t.wdir .. "/Library/SymbolLibs/" .. n.name))
  end
end

-- Names that the target library maps onto one VY name ("." becomes "_"): the
-- first in byte order is translated, the later one reported with both and
-- translated nowhere.
do
  local t = setup()
  local gates = t.comps .. "/digital/gates"
  for _, name in ipairs{ "r.1", "r_1" } do H.write_file(gates .. "/" .. name .. ".smbl_1", NAND2) end
  local r = flow(t)
  check_common("r.1 and r_1", t, r, BEFORE_ELSEWHERE)
  H.check_eq("r.1 and r_1: the first", r.map[gates .. "/r.1"] and r.map[gates .. "/r.1"].vy, "digital_gates_r_1")
  H.check("r.1 and r_1: not the later", r.map[gates .. "/r_1"] == nil)
  H.check("r.1 and r_1: reported with both", has_message(r,
          "ERROR Saving symbols partition file: following symbols get the same target symbol name, the later one is "
          .. "skipped: digital_gates_r_1: " .. gates .. "/r.1, " .. gates .. "/r_1"),
          table.concat(H.problems(r, "translation"), "\n"))
end

H.finish()
