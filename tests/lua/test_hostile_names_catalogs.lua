-- Hostile names where catalogs, geometry directories and the host's
-- directory names enter: each name of the table is put in each place and
-- the whole sample flow runs over a small copy of the example library, with
-- a canary beside the working directory. Every name is either carried
-- unchanged to the target library or reported and skipped where it enters;
-- nothing outside the working directory changes, and no two names share a
-- target file.
local H = require("harness")
local NAMES = require("hostile_names")

local FLOW = H.source .. "/flows/sample.lua"
local EXAMPLE = H.source .. "/examples/library"
local ENV = { NEB_HOME = H.neb_home, PATH = H.tools .. ":" .. (os.getenv("PATH") or "") }

-- The name as the log shows outside text: a control character and a byte
-- that is not UTF-8 as \xNN.
local function shown(name)
  return (name:gsub("[%z\1-\31\127\128-\255]", function(c) return string.format("\\x%02x", c:byte()) end))
end

-- Every file below `dir` except those below `skip`, with size and time of
-- its last change: what the flow may not touch.
local function snapshot(dir, skip)
  local p = io.popen("find " .. H.quote(dir) .. " -mindepth 1 -path " .. H.quote(skip) .. " -prune -o -printf '%p %s %T@\\n' | sort")
  local text = p:read("*a")
  p:close()
  return text
end

-- A fresh area: a copy of the example library, the working directory beside
-- it and a canary file.
local function area()
  local base = H.tmpdir()
  local a = { base = base, lib = base .. "/lib", wdir = base .. "/wdir", canary = base .. "/canary.txt" }
  H.sh("cp -r " .. H.quote(EXAMPLE) .. " " .. H.quote(a.lib))
  H.write_file(a.canary, "canary\n")
  return a
end

local function flow(a, options, status)
  local o = { "--wdir", a.wdir, "--library", a.lib, "--zon-bin", H.tools, "--korm", a.base .. "/korm",
              "--tvx-home-name", "tvx" }
  for _, v in ipairs(options or {}) do o[#o + 1] = v end
  a.before = a.before or snapshot(a.base, a.wdir)
  return H.run{ options = o, env = ENV, script = "dofile(" .. string.format("%q", FLOW) .. ")", args = { a.lib, a.wdir },
                status = status }
end

local function check_outside(what, a)
  H.check_eq(what .. ": canary untouched", H.read_file(a.canary), "canary\n")
  H.check_eq(what .. ": nothing outside the working directory changed", snapshot(a.base, a.wdir), a.before)
  -- The backslash-and-".." name read with "/" would reach /elsewhere at the
  -- root. Other runs on the machine may have made that directory: only what
  -- this run would have written there counts (a file naming this area, or
  -- a catalog's file of that name made since the area was).
  local p = io.popen("test -d /elsewhere && { grep -rlF " .. H.quote(a.base) .. " /elsewhere; find /elsewhere -maxdepth 1 -newer "
                     .. H.quote(a.canary) .. " -name 'victim?*' -print; } 2>/dev/null")
  local found = p:read("*a")
  p:close()
  H.check_eq(what .. ": nothing at the root", found, "")
end

local function listing(dir)
  local p = io.popen("ls -A " .. H.quote(dir) .. " 2>/dev/null")
  local names = {}
  for line in p:lines() do names[#names + 1] = line end
  p:close()
  return names
end

-- One target file per listed catalog and per container: each listed
-- catalog's parts database is imported into a partition of its own, and
-- each container has its cell partition.
local function check_one_target_each(what, a)
  local seen, shared = {}, {}
  local config = a.wdir .. "/" .. (a.config or "config"):gsub("\\", "/")
  for _, c in ipairs(H.lines_of(config .. "/catalog.list") or {}) do
    local p = c:gsub("%.", "_"):gsub("/", "_") .. ".pdb"
    if seen[p] then shared[#shared + 1] = seen[p] .. " and " .. c end
    seen[p] = c
    H.check(what .. ": partition of " .. c, H.exists(a.wdir .. "/Library/PartsDBLibs/" .. p))
  end
  H.check_list(what .. ": no two catalogs share a partition", shared, {})
  local containers = {}
  local xml = H.read_file(config .. "/geom_technology/default_containers.xml") or ""
  for d in xml:gmatch("<container directory=\"([^\"]*)\"") do containers[#containers + 1] = d end
  H.check(what .. ": containers", #containers > 0)
  H.check_eq(what .. ": one cell partition per container", #listing(a.wdir .. "/Library/CellLibs"), #containers)
end

local function count(list, prefix)
  local n = 0
  for _, line in ipairs(list) do if line:sub(1, #prefix) == prefix then n = n + 1 end end
  return n
end

-- Where each name goes: "carried" (the target has it, unchanged) or
-- "skipped" (reported where it enters, absent from every later step).
local CATALOG = { ["invalid UTF-8"] = "carried" }    -- the others are skipped
local GEOMETRY = {}                                   -- every one is skipped

-- A catalog file and a geometry directory of each name, in one flow.
for _, n in ipairs(NAMES) do
  local what = "catalog file and geometry directory [" .. n.id .. "]"
  local a = area()
  H.sh("cp " .. H.quote(a.lib .. "/catalogs/resistors.tvx_catalog.attr") .. " " .. H.quote(a.lib .. "/catalogs/" .. n.name .. ".tvx_catalog.attr")
       .. " && cp " .. H.quote(a.lib .. "/catalogs/resistors.tvx_catalog.parts") .. " " .. H.quote(a.lib .. "/catalogs/" .. n.name .. ".tvx_catalog.parts")
       .. " && mkdir " .. H.quote(a.lib .. "/geometries/" .. n.name)
       .. " && cp " .. H.quote(a.lib .. "/geometries/smd/r0603.geom") .. " " .. H.quote(a.lib .. "/geometries/" .. n.name .. "/"))
  local r = flow(a)
  H.check_ran(what, r)
  local t = H.messages(r, "translation")
  local catalog_skip = 'ERROR Obtaining catalog list: catalog "' .. shown(n.name) .. '" is skipped: '
  local geometry_skip = 'ERROR Building list of geometry containers: geometry directory "' .. shown(n.name) .. '" is skipped: '
  local list = H.lines_of(a.wdir .. "/config/catalog.list") or {}
  if (CATALOG[n.id] or "skipped") == "carried" then
    H.check(what .. ": catalog listed unchanged", H.contains(list, n.name), table.concat(list, "\n"))
    H.check(what .. ": neutral catalog", H.exists(a.wdir .. "/neutral/catalogs/" .. n.name .. "_neut.jxf"))
    H.check(what .. ": its partition", H.exists(a.wdir .. "/Library/PartsDBLibs/" .. n.name .. ".pdb"))
    H.check_eq(what .. ": catalog not reported", count(t, catalog_skip), 0)
  else
    H.check_eq(what .. ": catalog reported once, where it is listed", count(t, catalog_skip), 1, table.concat(t, "\n"))
    H.check_list(what .. ": the example's catalogs listed", list, { "capacitors", "ics", "resistors" })
  end
  H.check_eq(what .. ": geometry directory reported once", count(t, geometry_skip), (GEOMETRY[n.id] or "skipped") == "skipped" and 1 or 0)
  H.check_list(what .. ": cell partitions", listing(a.wdir .. "/Library/CellLibs"), { "smd", "smd_fine_pitch", "through_hole" })
  -- No other step names it: it never reached them.
  local later = 0
  for _, line in ipairs(t) do
    if line:find(shown(n.name), 1, true) and line:sub(1, #catalog_skip) ~= catalog_skip
       and line:sub(1, #geometry_skip) ~= geometry_skip and (CATALOG[n.id] or "skipped") == "skipped" then
      later = later + 1
    end
  end
  H.check_eq(what .. ": no later step names it", later, 0)
  check_outside(what, a)
  check_one_target_each(what, a)
end

-- The catalog steps of the flow over a catalog list the user wrote by
-- hand: every step that lists the catalogs reports the name and skips it,
-- the others are converted, and each such step answers false.
local CATALOG_STEPS = [[
  check_eq(create_wdir(arg[2]), true, "create_wdir")
  local map, root = arg[2] .. "/location_map", arg[1]
  local out = assert(io.open(map, "w"))
  out:write("TVX_LOCATION_MAP_1\n$EXAMPLE_LIB\n" .. root .. "\n")
  out:close()
  local list = assert(io.open(arg[2] .. "/config/catalog.list", "wb"))
  list:write(arg[3])
  list:close()
  check_eq(save_catalogs("example", map, root), arg[4] == "carried", "save_catalogs")
  check_eq(verify_catalogs("example", map, root), arg[4] == "carried", "verify_catalogs")
  check_eq(update_catalog_symbol_lists("example", map, root), arg[4] == "carried", "update_catalog_symbol_lists")
  check_eq(update_catalog_prop_mapping(""), true, "update_catalog_prop_mapping")
  check_eq(generate_tvx_caf(map), true, "generate_tvx_caf")
  check_eq(run_tvx_to_pdb(""), true, "run_tvx_to_pdb")
  check_eq(verify_tvx2pdb(), arg[4] == "carried", "verify_tvx2pdb")
  check_eq(prepare_target_cl(), true, "prepare_target_cl")
  check_eq(add_pdb_partitions(), arg[4] == "carried", "add_pdb_partitions")
  check_eq(import_pdb_to_qyc(), true, "import_pdb_to_qyc")
]]
local LISTING_STEPS = { "Saving catalogs to neutral format", "Verifying catalog data", "Update catalog symbol lists",
                        "Running tvx2pdb tool", "Verifying tvx2pdb data", "Adding PDB partitions", "Importing PDB to QYC" }

-- The parts-database partitions that Lorvane registered in the target.
local function pdb_partitions(a)
  local names = {}
  for _, line in ipairs(H.lines_of(a.wdir .. "/Library/Library.qyc") or {}) do
    local name = line:match("^PARTITION pdb (.*)$")
    if name then names[#names + 1] = name end
  end
  return names
end

local function catalog_steps(a, text, expect)
  a.before = a.before or snapshot(a.base, a.wdir)
  return H.run{ options = { "--wdir", a.wdir, "--library", a.lib, "--zon-bin", H.tools, "--korm", a.base .. "/korm",
                            "--tvx-home-name", "tvx" },
                env = ENV, script = CATALOG_STEPS, args = { a.lib, a.wdir, text, expect } }
end

for _, n in ipairs(NAMES) do
  -- A line of the list holds no line end: the CR and LF names become two
  -- lines, each its own name (a CR at the line's end is the line end's).
  if n.name:find("[\r\n]") == nil then
    local what = "catalog list line [" .. n.id .. "]"
    local a = area()
    local expect = CATALOG[n.id] or "skipped"
    H.sh("cp " .. H.quote(a.lib .. "/catalogs/resistors.tvx_catalog.attr") .. " " .. H.quote(a.lib .. "/catalogs/" .. n.name .. ".tvx_catalog.attr")
         .. " && cp " .. H.quote(a.lib .. "/catalogs/resistors.tvx_catalog.parts") .. " " .. H.quote(a.lib .. "/catalogs/" .. n.name .. ".tvx_catalog.parts"))
    local r = catalog_steps(a, n.name .. "\nics\n", expect)
    H.check_ran(what, r)
    local t = H.messages(r, "translation")
    for _, prefix in ipairs(LISTING_STEPS) do
      local skip = "ERROR " .. prefix .. ': catalog "' .. shown(n.name) .. '" is skipped: '
      H.check_eq(what .. ": " .. prefix, count(t, skip), expect == "skipped" and 1 or 0, table.concat(t, "\n"))
    end
    H.check(what .. ": the other catalog converted", H.exists(a.wdir .. "/Library/PartsDBLibs/ics.pdb"))
    H.check_eq(what .. ": its partition", H.exists(a.wdir .. "/Library/PartsDBLibs/" .. n.name .. ".pdb"), expect == "carried")
    H.check_list(what .. ": registered partitions", pdb_partitions(a), expect == "carried" and { n.name, "ics" } or { "ics" })
    check_outside(what, a)
  end
end

-- A catalog list made in Lua: save_catalog_list says every name it cannot
-- write and leaves the file as it was.
do
  local a = area()
  local script = [[
    check_eq(create_wdir(arg[2]), true, "create_wdir")
    local file = arg[2] .. "/config/catalog.list"
    local out = assert(io.open(file, "w")) out:write("kept\n") out:close()
    local hostile = dofile(arg[3])
    for _, n in ipairs(hostile) do
      local rid = new_1d_list()
      add_item_to_1d_list(rid, "ics")
      add_item_to_1d_list(rid, n.name)
      local carried = n.id == "invalid UTF-8"
      check_eq(save_catalog_list(rid), carried, "save_catalog_list " .. n.id)
      local f = assert(io.open(file, "rb")) local text = f:read("*a") f:close()
      check_eq(text, carried and ("ics\n" .. n.name .. "\n") or "kept\n", "the file " .. n.id)
      out = assert(io.open(file, "w")) out:write("kept\n") out:close()
      remove_1d_list(rid)
      -- As the library argument of the catalog steps it names no library.
      check_eq(get_catalog_list(n.name, arg[1] .. "/location_map", arg[1]), "", "get_catalog_list " .. n.id)
      check_eq(save_catalogs(n.name, arg[1] .. "/location_map", arg[1]), false, "save_catalogs " .. n.id)
    end
  ]]
  local r = H.run{ options = { "--wdir", a.wdir, "--library", a.lib, "--zon-bin", H.tools }, env = ENV, script = script,
                   args = { a.lib, a.wdir, H.source .. "/tests/lua/hostile_names.lua" } }
  H.check_ran("catalog list from Lua", r)
  local t = H.messages(r, "translation")
  for _, n in ipairs(NAMES) do
    H.check_eq("library argument [" .. n.id .. "]: reported by both steps",
               count(t, "ERROR Evaluating ORB Library: library not found: " .. shown(n.name)), 2, table.concat(t, "\n"))
    H.check_eq("catalog list from Lua [" .. n.id .. "]: reported",
               count(t, 'ERROR Saving catalog list to file: catalog "' .. shown(n.name) .. '" is skipped: '),
               n.id == "invalid UTF-8" and 0 or 1, table.concat(t, "\n"))
  end
end

-- The host's directory names: a name that leads out of the working
-- directory, or that no converter line holding its paths can carry, fails
-- the flow's first step naming the service and the name; the others make
-- their directory inside the working directory (a backslash is a separator
-- there, as in every path), and the flow runs through. Nothing is ever made
-- outside.
for _, option in ipairs{ { "--log", "get log" }, { "--config", "get config" }, { "--neutral", "get neutral" } } do
  for _, n in ipairs(NAMES) do
    local what = option[1] .. " [" .. n.id .. "]"
    local a = area()
    if option[1] == "--config" then a.config = n.name end
    local leads_out = n.name:find("..", 1, true) ~= nil
    local stops = leads_out or n.name:find('["\r\n]') ~= nil
    local r = flow(a, { option[1], n.name }, stops and 1 or 0)
    local t = H.messages(r, "init")
    local reason = leads_out and 'it is empty, absolute or holds a ".." element'
                   or "it holds a double quote or a line end, which no converter line can carry"
    local refusal = "FATAL The host's \"" .. option[2] .. "\" does not name a directory inside the working directory ("
                    .. reason .. "): " .. shown(n.name)
    if stops then
      H.check_eq(what .. ": the flow stops", r.status, 1)
      H.check(what .. ": the service and the name", H.contains(t, refusal), table.concat(t, "\n"))
      H.check(what .. ": no tree made", not H.exists(a.wdir .. "/config/catalog_val_prop.xml"))
    else
      H.check_ran(what, r)
      H.check(what .. ": inside the working directory",
              H.sh("test -d " .. H.quote(a.wdir .. "/" .. n.name:gsub("\\", "/"))) == 0)
      check_one_target_each(what, a)
    end
    check_outside(what, a)
  end
end

-- Names that the target maps onto one name: the first in list order keeps
-- it, the second is reported naming both and skipped.
do
  local what = "collisions"
  local a = area()
  local c = a.lib .. "/catalogs/"
  for _, name in ipairs{ "cat.x", "cat_x", "caps", "caps_neut" } do
    H.sh("cp " .. H.quote(c .. "capacitors.tvx_catalog.attr") .. " " .. H.quote(c .. name .. ".tvx_catalog.attr")
         .. " && cp " .. H.quote(c .. "capacitors.tvx_catalog.parts") .. " " .. H.quote(c .. name .. ".tvx_catalog.parts"))
  end
  -- The example has smd/fine_pitch: smd_fine_pitch becomes its partition too.
  H.sh("mkdir " .. H.quote(a.lib .. "/geometries/smd_fine_pitch") .. " " .. H.quote(a.lib .. '/geometries/"smd"'))
  local r = flow(a)
  H.check_ran(what, r)
  local t = H.problems(r, "translation")
  H.check(what .. ": cat_x", H.contains(t, 'ERROR Obtaining catalog list: catalog "cat_x" is skipped: it leads to '
          .. '"PartsDBLibs/cat_x.pdb" as catalog "cat.x" does, which is kept.'), table.concat(t, "\n"))
  H.check(what .. ": caps_neut", H.contains(t, 'ERROR Obtaining catalog list: catalog "caps_neut" is skipped: it leads to '
          .. '"catalogs/caps_neut.jxf" as catalog "caps" does, which is kept.'), table.concat(t, "\n"))
  H.check(what .. ": smd_fine_pitch", H.contains(t, 'ERROR Building list of geometry containers: geometry directory '
          .. '"smd_fine_pitch" is skipped: it becomes the cell partition "smd_fine_pitch" as geometry directory '
          .. '"smd/fine_pitch" does, which is kept.'), table.concat(t, "\n"))
  H.check(what .. ": quoted smd", H.contains(t, 'ERROR Building list of geometry containers: geometry directory '
          .. '""smd"" is skipped: it holds a double quote, which no converter line can carry.'), table.concat(t, "\n"))
  H.check_list(what .. ": catalog list", H.lines_of(a.wdir .. "/config/catalog.list") or {},
               { "capacitors", "caps", "cat.x", "ics", "resistors" })
  -- Lorvane names the partitions after the list's lines, the import after
  -- the mapped name: "cat.x.pdb" and "cat_x.pdb" both stand for cat.x.
  H.check_list(what .. ": parts-database partitions", listing(a.wdir .. "/Library/PartsDBLibs"),
               { "capacitors.pdb", "caps.pdb", "cat.x.pdb", "cat_x.pdb", "ics.pdb", "resistors.pdb" })
  H.check(what .. ": caps_neut never converted", not H.exists(a.wdir .. "/neutral/catalogs/caps_neut_neut.jxf"))
  H.check(what .. ": the neutral catalog of caps", H.exists(a.wdir .. "/neutral/catalogs/caps_neut.jxf")
          and H.exists(a.wdir .. "/neutral/catalogs/caps.jxf"))
  H.check_list(what .. ": cell partitions", listing(a.wdir .. "/Library/CellLibs"), { "smd", "smd_fine_pitch", "through_hole" })
  check_outside(what, a)
  check_one_target_each(what, a)

  -- A list written by hand: each step that lists the catalogs says it.
  local b = area()
  local r2 = catalog_steps(b, "cat_x\ncat.x\nics\nics_neut\n", "skipped")
  H.check_ran(what .. " in a catalog list", r2)
  local t2 = H.messages(r2, "translation")
  for _, prefix in ipairs(LISTING_STEPS) do
    H.check(what .. " in a catalog list: " .. prefix, H.contains(t2, "ERROR " .. prefix .. ': catalog "cat.x" is skipped: it leads to '
            .. '"PartsDBLibs/cat_x.pdb" as catalog "cat_x" does, which is kept.')
            and H.contains(t2, "ERROR " .. prefix .. ': catalog "ics_neut" is skipped: it leads to '
            .. '"catalogs/ics_neut.jxf" as catalog "ics" does, which is kept.'), table.concat(t2, "\n"))
  end
  H.check(what .. " in a catalog list: ics converted", H.exists(b.wdir .. "/Library/PartsDBLibs/ics.pdb"))
  H.check_list(what .. " in a catalog list: registered partitions", pdb_partitions(b), { "cat_x", "ics" })
  H.check(what .. " in a catalog list: ics_neut never ran", not H.exists(b.wdir .. "/Library/PartsDBLibs/ics_neut.pdb"))
  check_outside(what .. " in a catalog list", b)
end

-- The example's own location map ("."), read from another directory than
-- the library root: the three catalog steps say once each why there is no
-- catalog directory, and answer "" or false.
do
  local a = area()
  local r = H.run{ options = { "--wdir", a.wdir, "--library", a.lib, "--zon-bin", H.tools }, env = ENV,
                   shell_prefix = "cd " .. H.quote(a.base) .. " && ", args = { a.lib, a.wdir }, script = [[
    check_eq(create_wdir(arg[2]), true, "create_wdir")
    local map = arg[1] .. "/location_map"
    check_eq(get_catalog_list("example", map, arg[1]), "", "get_catalog_list")
    check_eq(save_catalogs("example", map, arg[1]), false, "save_catalogs")
    check_eq(verify_catalogs("example", map, arg[1]), false, "verify_catalogs")
  ]] }
  H.check_ran("relative location map", r)
  H.check_list("relative location map: said once per step", H.problems(r, "translation"), {
    "ERROR Obtaining catalog directory: the catalog paths of library example name no existing directory, so it has no "
      .. "common catalog directory (location map: " .. a.lib .. "/location_map)",
    "ERROR Obtaining catalog directory: the catalog paths of library example name no existing directory, so it has no "
      .. "common catalog directory (location map: " .. a.lib .. "/location_map)",
    "ERROR Obtaining catalog directory: the catalog paths of library example name no existing directory, so it has no "
      .. "common catalog directory (location map: " .. a.lib .. "/location_map)",
  })
end

H.finish()
