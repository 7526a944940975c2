-- The symbol configuration seen from a flow script through the stand-in host:
-- the two sources of the symbol list, the path levels, the depth analysis
-- with its report, the default configuration and the partition list.
local H = require("harness")

-- A small source library "lib" whose components lie in <root>/comps; files
-- maps relative paths below comps to their text.
local function library(files)
  local root = H.tmpdir()
  local wdir = H.tmpdir()
  H.sh("mkdir -p " .. H.quote(root .. "/comps") .. " " .. H.quote(wdir .. "/config") .. " " ..
       H.quote(wdir .. "/log/reports") .. " " .. H.quote(wdir .. "/neutral"))
  H.write_file(root .. "/orb_library_definition.library_definition",
               "source \"lib\" {\n  comps $LIB/comps -tvx_component\n}\n")
  H.write_file(root .. "/location_map", "TVX_LOCATION_MAP_1\n$LIB\n" .. root .. "\n")
  for _, f in ipairs(files or {}) do
    local path = root .. "/comps/" .. f
    H.sh("mkdir -p " .. H.quote(path:match("^(.*)/[^/]*$")))
    H.write_file(path, "QO_SYMBOL x\nEND\n")
  end
  return { root = root, wdir = wdir, comps = root .. "/comps", map = root .. "/location_map" }
end

local function run(lib, script, extra)
  local options = { "--wdir", lib.wdir, "--library", lib.root }
  for _, o in ipairs(extra or {}) do options[#options + 1] = o end
  return H.run{ options = options, args = { "lib", lib.map, lib.root },
                script = "LIB = { arg[1], arg[2], arg[3] }\n" .. script }
end

local function errors(r) return H.problems(r, "translation") end

-- The slashes of the component directory: the level that start and stop get.
local function level_of(path)
  local _, n = path:gsub("//", "/"):gsub("/", "/")
  return n
end

-- Depth search over small trees, with the report written byte for byte.
do
  local cases = {
    { name = "no symbols", files = {}, depth = 1, report_levels = "Path depth: 1 - 0 duplicates found.\n\n" },
    { name = "different last directories", files = { "a/x.smbl_1", "b/x.smbl_1" }, depth = 1 },
    { name = "same last directory, different above",
      files = { "p/a/x.smbl_1", "q/a/x.smbl_2", "q/a/y.smbl_1" }, depth = 2,
      report_levels = "Path depth: 2 - 0 duplicates found.\n\nPath depth: 1 - 1 duplicates found.\n" ..
                      "COMPS/p/a\tx\nCOMPS/q/a\tx\n\n" },
    { name = "colliding at every level", files = { "ab/c.smbl_1", "a/bc.smbl_1" } },
  }
  for _, c in ipairs(cases) do
    local lib = library(c.files)
    local r = run(lib, [[
      print("depth=" .. find_symbol_path_depth(LIB[1], LIB[2], LIB[3]))
      print("max=" .. find_symbol_max_path_depth(LIB[1], LIB[2], LIB[3]))
      check_eq(find_symbol_max_directory_level(LIB[1], LIB[2], LIB[3]),
               find_symbol_max_path_depth(LIB[1], LIB[2], LIB[3]), "the same level")
      check_eq(report_symbol_duplicates_from_path_depth(LIB[1], LIB[2], LIB[3]), true, "report")
      check_eq(host.private_depth(), 0, "private loggers closed")
    ]])
    H.check_ran(c.name, r)
    H.check_list(c.name .. ": no problems", errors(r), {})
    local report = H.read_file(lib.wdir .. "/log/reports/symbol_path_depth_report.txt") or ""
    local depth = tonumber(report:match("^Default path depth: (%-?%d+)\n"))
    local pieces = level_of(lib.comps) + 2  -- comps/<dir>: the pieces of a symbol directory
    if c.depth then
      H.check_eq(c.name .. ": depth", depth, c.depth)
    else
      -- Keys "abc" stay equal at every level: the search ends one level
      -- beyond the longest directory, with the pair still listed.
      H.check_eq(c.name .. ": depth ends beyond the longest directory", depth, pieces + 1)
      H.check(c.name .. ": the collision is listed at the last level",
              report:find("Path depth: " .. (pieces + 1) .. " - 1 duplicates found.\n" .. lib.comps ..
                          "/a\tbc\n" .. lib.comps .. "/ab\tc\n\n", 1, true) ~= nil, report)
    end
    if c.report_levels then
      local max = #c.files == 0 and 0 or level_of(lib.comps) + (c.depth == 2 and 2 or 1)
      H.check_eq(c.name .. ": report", report,
                 "Default path depth: " .. c.depth .. "\nMaximal path depth: " .. max .. "\n\n" ..
                 c.report_levels:gsub("COMPS", lib.comps))
    end
  end
end

-- The finders and the report without a working directory.
do
  local lib = library({})
  local r = H.run{ options = { "--library", lib.root }, args = { "lib", lib.map, lib.root }, script = [[
    check_eq(find_symbol_path_depth(arg[1], arg[2], arg[3]), -1, "depth")
    check_eq(find_symbol_max_path_depth(arg[1], arg[2], arg[3]), -1, "max depth")
    check_eq(report_symbol_duplicates_from_path_depth(arg[1], arg[2], arg[3]), false, "report")
    local ok, a, b, c = get_symbol_path_levels()
    check_eq(ok, false, "levels") check_eq(a, 0, "start") check_eq(b, 0, "stop") check_eq(c, 0, "depth")
    check_eq(set_catalog_symbols_only(true), false, "option")
  ]] }
  H.check_ran("without working directory", r)
  H.check_eq("without working directory: nothing stored", r.settings["catalog symbols only"], nil)
end

-- Default configuration, path levels and their refusals.
do
  local lib = library({ "analog/passives/r.smbl_1", "digital/passives/r.smbl_1", "analog/opamps/u.smbl_1" })
  local file = lib.wdir .. "/config/symbol_data.xml"
  local n = level_of(lib.comps)
  local r = run(lib, string.format([[
    local ok, a, b, c = get_symbol_path_levels()
    check_eq(ok, false, "no file yet") check_eq(a, 0, "start 0") check_eq(b, 0, "stop 0") check_eq(c, 0, "depth 0")
    check_eq(save_default_symbol_config(LIB[1], LIB[2], LIB[3]), true, "default configuration")
    ok, a, b, c = get_symbol_path_levels()
    check_eq(ok, true, "levels read") check_eq(a, %d, "start") check_eq(b, %d, "stop") check_eq(c, 2, "depth")
    check_eq(set_symbol_path_levels(1, -1, 2), false, "a negative level")
    check_eq(set_symbol_path_levels(0, 0, 0), true, "zeros")
    check_eq(set_symbol_path_levels(5, 2, 1), true, "start above stop")
    ok, a, b, c = get_symbol_path_levels()
    check_eq(a .. "," .. b .. "," .. c, "5,2,1", "levels set")
    check(not pcall(set_symbol_path_levels, "1", 2, 3), "a text is no level")
    check(not pcall(set_catalog_symbols_only, 1), "a number is no flag")
    check_eq(set_catalog_symbols_only(false), true, "option stored")
  ]], n, n))
  H.check_ran("levels", r)
  H.check("levels: the parser's message goes to the private logger",
          H.contains(H.messages(r, "private"), "FATAL Configuration file does not exist:'" .. file .. "'"))
  H.check_list("levels: messages", errors(r), {
    "ERROR Obtaining symbol path levels: cannot parse file: " .. file,
    "ERROR Setting symbol path levels: all levels should be positive numbers.",
  })
  H.check_eq("levels: option", r.settings["catalog symbols only"], "0")
  local text = H.read_file(file) or ""
  H.check("levels: default data map kept", text:find('<default file="symbol_data_mapping.xml" id="default"', 1, true) ~= nil, text)
end

-- Partition list: made from the symbols' directories, edited through Lua
-- and made again keeping the user's settings.
do
  local lib = library({ "analog/opamps/u.smbl_1", "analog/passives/r.smbl_1", "digital/gates/g.smbl_1" })
  local n = level_of(lib.comps)
  local r = run(lib, string.format([[
    check_eq(save_default_symbol_config(LIB[1], LIB[2], LIB[3]), true, "default configuration")
    check_eq(set_symbol_path_levels(%d, %d, 1), true, "partition by the first directory")
    check_eq(create_symbol_partition_list(LIB[1], LIB[2], LIB[3], false), true, "partition list")
    local rows = get_symbol_partition_list()
    check_eq(get_2d_list_size(rows), 2, "two partitions")
    check_eq(get_2d_list_item(rows, 0, 0) .. "=" .. get_2d_list_item(rows, 0, 1), "analog=analog", "first")
    check_eq(get_2d_list_item(rows, 1, 0) .. "=" .. get_2d_list_item(rows, 1, 1), "digital=digital", "second")
    remove_2d_list(rows)

    local edit = new_2d_list()
    add_two_col_item_to_2d_list(edit, " digital ", " DIG ")
    add_two_col_item_to_2d_list(edit, "extra", "")
    check_eq(save_symbol_partition_list(edit), true, "saved")
    remove_2d_list(edit)
    check_eq(save_symbol_partition_list("no such list"), true, "an unregistered list is empty")

    rows = get_symbol_partition_list()
    local seen = {}
    for i = 0, get_2d_list_size(rows) - 1 do
      seen[#seen + 1] = get_2d_list_item(rows, i, 0) .. "=" .. get_2d_list_item(rows, i, 1)
    end
    remove_2d_list(rows)
    check_eq(table.concat(seen, ","), "analog=analog,digital=DIG,extra=extra", "after saving")

    check_eq(create_symbol_partition_list(LIB[1], LIB[2], LIB[3], true), true, "made again")
    rows = get_symbol_partition_list()
    seen = {}
    for i = 0, get_2d_list_size(rows) - 1 do
      seen[#seen + 1] = get_2d_list_item(rows, i, 0) .. "=" .. get_2d_list_item(rows, i, 1)
    end
    remove_2d_list(rows)
    check_eq(table.concat(seen, ","), "analog=analog,digital=DIG", "renames kept, extra dropped")

    check_eq(set_symbol_path_levels(%d, %d, 1), true, "two directories")
    check_eq(create_symbol_partition_list(LIB[1], LIB[2], LIB[3], false), true, "partition list")
    rows = get_symbol_partition_list()
    seen = {}
    for i = 0, get_2d_list_size(rows) - 1 do seen[#seen + 1] = get_2d_list_item(rows, i, 0) end
    remove_2d_list(rows)
    check_eq(table.concat(seen, ","), "analog_opamps,analog_passives,digital_gates", "two levels")

    check_eq(set_symbol_path_levels(%d, %d, 1), true, "beyond the directories")
    check_eq(create_symbol_partition_list(LIB[1], LIB[2], LIB[3], true), false, "too deep")
    check(not pcall(create_symbol_partition_list, LIB[1], LIB[2], LIB[3], 1), "a number is no flag")
    check_eq(host.private_depth(), 0, "private loggers closed")
  ]], n + 1, n + 1, n + 1, n + 2, n + 1, n + 3))
  H.check_ran("partition list", r)
  H.check_list("partition list: messages", errors(r), {
    "ERROR Saving symbols partition file: cannot create partition names from symbols cfg files and data.",
  })
end

-- The catalogs' symbol lists as the source: uses of one symbol in two
-- catalogs merge into one entry, so the symbol never collides with itself.
do
  local lib = library({ "tree/only.smbl_1" })
  H.sh("mkdir -p " .. H.quote(lib.wdir .. "/neutral/catalogs"))
  H.write_file(lib.wdir .. "/config/catalog.list", "cat1\ncat2\nnone\n")
  H.write_file(lib.wdir .. "/neutral/catalogs/cat1.sym_list.caf",
               ".QO_SYMBOL_PATH /lib/a/res\n..CATALOG cat1\n...TVX_PART R1\n....TVX_COMP R\n.....TVX_SYMBOL res\n")
  H.write_file(lib.wdir .. "/neutral/catalogs/cat2.sym_list.caf",
               ".QO_SYMBOL_PATH /lib/a/res\n..CATALOG cat2\n...TVX_PART R2\n....TVX_COMP R\n.....TVX_SYMBOL res\n" ..
               ".QO_SYMBOL_PATH /lib/b/cap\n")
  local r = run(lib, [[
    check_eq(set_catalog_symbols_only(true), true, "catalog symbols only")
    check_eq(find_symbol_path_depth(LIB[1], LIB[2], LIB[3]), 1, "one entry per symbol path")
    check_eq(find_symbol_max_path_depth(LIB[1], LIB[2], LIB[3]), 2, "the catalogs' directories")
    check_eq(save_default_symbol_config(LIB[1], LIB[2], LIB[3]), true, "default configuration")
    check_eq(set_symbol_path_levels(2, 2, 1), true, "by the directory")
    check_eq(create_symbol_partition_list(LIB[1], LIB[2], LIB[3], false), true, "partition list")
    local rows = get_symbol_partition_list()
    check_eq(get_2d_list_size(rows), 2, "a and b")
    check_eq(get_2d_list_item(rows, 0, 0) .. get_2d_list_item(rows, 1, 0), "ab", "names")
    remove_2d_list(rows)
  ]])
  H.check_ran("catalog lists", r)
  H.check_eq("catalog lists: option", r.settings["catalog symbols only"], "1")
  local warnings = errors(r)
  H.check("catalog lists: the missing catalog is a warning", H.contains(warnings,
          "WARN Saving symbols configuration file: symbol list file not found for the catalog: none"),
          table.concat(warnings, "\n"))
end

-- Catalog list lines that the catalog steps skip bring no symbols: a name
-- another path reads as another catalog's ("sub\\y" as "sub/y"), and the
-- second of two catalogs that write one partition, whose list is an earlier
-- run's. Each is said once per step in the form of a skipped name.
do
  local lib = library({ "tree/only.smbl_1" })
  H.sh("mkdir -p " .. H.quote(lib.wdir .. "/neutral/catalogs/sub"))
  H.write_file(lib.wdir .. "/config/catalog.list", "cat.x\ncat_x\nsub\\y\n")
  H.write_file(lib.wdir .. "/neutral/catalogs/cat.x.sym_list.caf", ".QO_SYMBOL_PATH /lib/a/res\n")
  H.write_file(lib.wdir .. "/neutral/catalogs/cat_x.sym_list.caf", ".QO_SYMBOL_PATH /lib/b/stale\n")
  H.write_file(lib.wdir .. "/neutral/catalogs/sub/y.sym_list.caf", ".QO_SYMBOL_PATH /lib/c/other\n")
  local r = run(lib, [[
    check_eq(set_catalog_symbols_only(true), true, "catalog symbols only")
    check_eq(save_default_symbol_config(LIB[1], LIB[2], LIB[3]), true, "default configuration")
    check_eq(set_symbol_path_levels(2, 2, 1), true, "by the directory")
    check_eq(create_symbol_partition_list(LIB[1], LIB[2], LIB[3], false), true, "partition list")
    local rows = get_symbol_partition_list()
    local names = {}
    for i = 0, get_2d_list_size(rows) - 1 do names[#names + 1] = get_2d_list_item(rows, i, 0) end
    remove_2d_list(rows)
    check_eq(table.concat(names, ","), "a", "the kept catalog's symbols only")
  ]])
  H.check_ran("skipped catalog lines", r)
  local skipped = {
    'ERROR Saving symbols configuration file: catalog "cat_x" is skipped: it leads to "PartsDBLibs/cat_x.pdb" as '
      .. 'catalog "cat.x" does, which is kept.',
    'ERROR Saving symbols configuration file: catalog "sub\\y" is skipped: it holds a backslash, which every later '
      .. 'path reads as a directory separator.',
  }
  H.check_list("skipped catalog lines: said per step", errors(r),
               { skipped[1], skipped[2], skipped[1], skipped[2] })
end

-- A components directory that is missing, or a file in its place: no
-- default configuration, and no file written.
for _, case in ipairs{ { "missing", "rmdir" }, { "a file in its place", "rmdir %s && touch" } } do
  local lib = library()
  H.sh(case[2]:format(H.quote(lib.comps)) .. " " .. H.quote(lib.comps))
  local r = run(lib, [[check_eq(save_default_symbol_config(LIB[1], LIB[2], LIB[3]), false, "no configuration")]])
  H.check_eq("components directory " .. case[1] .. ": no symbol data",
             H.exists(lib.wdir .. "/config/symbol_data.xml"), false)
  H.check_list("components directory " .. case[1] .. ": messages", errors(r), {})
end

-- One host process: each symbol step answers for its list as it is then,
-- whether the source or the tree changed since the step before. The
-- catalogs list as many paths of as many bytes as the tree, so only the
-- paths' text tells the two lists apart.
do
  local lib = library({ "p/a/x.smbl_1", "q/a/x.smbl_1" })
  H.sh("mkdir -p " .. H.quote(lib.wdir .. "/neutral/catalogs"))
  H.write_file(lib.wdir .. "/config/catalog.list", "cat\n")
  H.write_file(lib.wdir .. "/neutral/catalogs/cat.sym_list.caf",
               ".QO_SYMBOL_PATH " .. lib.comps .. "/p/a/x\n.QO_SYMBOL_PATH " .. lib.comps .. "/q/b/x\n")
  local r = run(lib, string.format([[
    local comps, report = %q, %q
    local function steps(catalogs)
      check_eq(set_catalog_symbols_only(catalogs), true, "option")
      local depth = find_symbol_path_depth(LIB[1], LIB[2], LIB[3])
      check_eq(report_symbol_duplicates_from_path_depth(LIB[1], LIB[2], LIB[3]), true, "report")
      local f = assert(io.open(report))
      print("depth " .. depth .. "\n" .. f:read("*a") .. "--")
      f:close()
    end
    steps(false)
    steps(true)
    steps(false)
    assert(os.rename(comps .. "/q/a", comps .. "/q/b"))
    steps(false)
    steps(true)
    assert(os.rename(comps .. "/q/b", comps .. "/q/a"))
    steps(false)
  ]], lib.comps, lib.wdir .. "/log/reports/symbol_path_depth_report.txt"))
  H.check_ran("steps over changing lists", r)
  H.check_list("steps over changing lists: no problems", errors(r), {})
  local head = "Maximal path depth: " .. (level_of(lib.comps) + 2) .. "\n\n"
  local apart = "depth 1\nDefault path depth: 1\n" .. head .. "Path depth: 1 - 0 duplicates found.\n\n--\n"
  local colliding = "depth 2\nDefault path depth: 2\n" .. head .. "Path depth: 2 - 0 duplicates found.\n\n" ..
                    "Path depth: 1 - 1 duplicates found.\n" .. lib.comps .. "/p/a\tx\n" .. lib.comps .. "/q/a\tx\n\n--\n"
  H.check_eq("steps over changing lists: each step's depth and report", H.read_file(r.dir .. "/stdout.txt"),
             colliding .. apart .. colliding .. apart .. apart .. colliding)
end

H.finish()
