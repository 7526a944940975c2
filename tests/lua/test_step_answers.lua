-- Steps that leave part of their work undone say so: the depth that cannot
-- be found is warned about, a symbol list that cannot be written fails its
-- step, and the mapping file reader names each file it reads.
local H = require("harness")
local F = require("catalog_fixture")

-- "catalog symbols only" with the catalogs' symbol lists and no components
-- directory: the depth is -1, and a warning says why.
do
  local root, wdir = H.tmpdir(), H.tmpdir()
  for _, d in ipairs{ "config", "log/reports", "neutral/catalogs" } do H.mkdir(wdir .. "/" .. d) end
  H.write_file(root .. "/orb_library_definition.library_definition",
               "source \"lib\" {\n  comps $LIB/comps -tvx_component\n}\n")
  H.write_file(root .. "/location_map", "TVX_LOCATION_MAP_1\n$LIB\n" .. root .. "\n")
  H.write_file(wdir .. "/config/catalog.list", "cat1\n")
  H.write_file(wdir .. "/neutral/catalogs/cat1.sym_list.caf", ".QO_SYMBOL_PATH /lib/a/res\n")
  local r = H.run{ options = { "--wdir", wdir, "--library", root }, args = { "lib", root .. "/location_map", root },
                   script = [[
    check_eq(set_catalog_symbols_only(true), true, "catalog symbols only")
    check_eq(find_symbol_path_depth(arg[1], arg[2], arg[3]), -1, "depth")
    check_eq(report_symbol_duplicates_from_path_depth(arg[1], arg[2], arg[3]), true, "report")
  ]] }
  H.check_ran("depth without components", r)
  local warning = "WARN Looking for symbol path depth: components directory of the library does not exist, so the depth is not known: lib"
  local count = 0
  for _, m in ipairs(H.messages(r, "translation")) do if m == warning then count = count + 1 end end
  H.check_eq("depth without components: warned by the finder and by the report", count, 2)
  H.check("depth without components: max depth warned", H.contains(H.messages(r, "translation"),
          "WARN Looking for symbol max path depth: components directory of the library does not exist, so the depth is not known: lib"))
  local report = H.read_file(wdir .. "/log/reports/symbol_path_depth_report.txt") or ""
  H.check("depth without components: the report stays", report:find("Default path depth: -1\n", 1, true) ~= nil, report)
end

-- A catalog whose neutral file fits a file name but whose symbol list name
-- does not: the list cannot be written, and the step answers false.
do
  local long = string.rep("c", 244)  -- "_neut.jxf" fits in 255 bytes, ".sym_list.caf" does not
  local a = F.area({ long, "cat" })
  a.lib = a.base .. "/lib"
  H.mkdir(a.lib .. "/maps")
  H.mkdir(a.neutral)
  H.write_file(a.map, "TVX_LOCATION_MAP_1\n$LIB\n" .. a.lib .. "\n")
  H.write_file(a.lib .. "/maps/p1.map", "SYMBOL s1 1\nPIN A 1,2 0\n")
  for _, c in ipairs{ long, "cat" } do
    H.write_file(a.neutral .. "/" .. c .. "_neut.jxf", table.concat({
      ".TVX_PART P1", "..TVX_PART_CONTAINER $LIB/syms", "..TVX_MAP_FILE $LIB/maps/p1.map",
      "..TVX_COMP M", "...TVX_SYMBOL s1" }, "\n") .. "\n")
  end
  local r = F.run(a, [[check_eq(update_catalog_symbol_lists("example", arg[1], arg[2]), false, "update")]])
  H.check_ran("symbol list name too long", r)
  H.check("symbol list name too long: error", #H.problems(r, "translation") > 0)
  H.check("symbol list name too long: the other catalog's list", H.exists(a.neutral .. "/cat.sym_list.caf"))
  H.check("symbol list name too long: the mapping file read is named",
          H.contains(H.messages(r, "private"), "DEBUG Reading mapping file: " .. a.lib .. "/maps/p1.map"))
end

-- A catalog's symbol list that is read but cannot be written back (the
-- server refuses the data at the close): the list keeps its older content,
-- the writer's error is logged, and the step answers false.
do
  local a = F.area({ "cat" })
  a.lib = a.base .. "/lib"
  H.mkdir(a.lib .. "/maps")
  H.mkdir(a.neutral)
  H.write_file(a.map, "TVX_LOCATION_MAP_1\n$LIB\n" .. a.lib .. "\n")
  H.write_file(a.lib .. "/maps/p1.map", "SYMBOL s1 1\nPIN A 1,2 0\n")
  H.write_file(a.neutral .. "/cat_neut.jxf", table.concat({
    ".TVX_PART P1", "..TVX_PART_CONTAINER $LIB/syms", "..TVX_MAP_FILE $LIB/maps/p1.map",
    "..TVX_COMP M", "...TVX_SYMBOL s1" }, "\n") .. "\n")
  local list = a.neutral .. "/cat.sym_list.caf"
  H.write_file(list, ".QO_SYMBOL_PATH /lib/other\n")
  local env = H.tool_env()
  env.LD_PRELOAD = assert(os.getenv("ORB_FAULT_SHIM"), "ORB_FAULT_SHIM is not set")
  env.ASAN_OPTIONS = (os.getenv("ASAN_OPTIONS") and (os.getenv("ASAN_OPTIONS") .. ":") or "")
      .. "verify_asan_link_order=0"
  env.ORB_FAULT_CLOSE_PATH = a.neutral .. "/.~orb*"
  env.ORB_FAULT_CLOSE_ERRNO = "EIO"
  local r = H.run{ options = { "--wdir", a.wdir, "--library", a.library }, env = env, args = { a.map, a.library },
                   script = [[check_eq(update_catalog_symbol_lists("example", arg[1], arg[2]), false, "update")]] }
  H.check_ran("symbol list not written back", r)
  H.check("symbol list not written back: the writer's error", H.contains(H.problems(r, "translation"),
          "ERROR Problem found during writing to the following symbol list file: " .. list),
          table.concat(H.problems(r, "translation"), "\n"))
  H.check_eq("symbol list not written back: older list kept", H.read_file(list), ".QO_SYMBOL_PATH /lib/other\n")
end

-- A partition rename too long for its list file: partition_symbol_list
-- logs the writer's error and answers false.
do
  local root, wdir = H.tmpdir(), H.tmpdir()
  for _, d in ipairs{ "comps/a", "comps/b" } do H.mkdir(root .. "/" .. d) end
  for _, d in ipairs{ "config", "log/reports", "neutral" } do H.mkdir(wdir .. "/" .. d) end
  H.write_file(root .. "/comps/a/s.smbl_1", "QO_SYMBOL x\nEND\n")
  H.write_file(root .. "/comps/b/t.smbl_1", "QO_SYMBOL x\nEND\n")
  H.write_file(root .. "/orb_library_definition.library_definition",
               "source \"lib\" {\n  comps $LIB/comps -tvx_component\n}\n")
  H.write_file(root .. "/location_map", "TVX_LOCATION_MAP_1\n$LIB\n" .. root .. "\n")
  local long = string.rep("p", 250)
  local r = H.run{ options = { "--wdir", wdir, "--library", root }, args = { "lib", root .. "/location_map", root, long },
                   script = [[
    check_eq(save_default_symbol_config(arg[1], arg[2], arg[3]), true, "default configuration")
    local ok, start, stop, depth = get_symbol_path_levels()
    check_eq(set_symbol_path_levels(start + 1, stop + 1, depth), true, "partitions a and b")
    check_eq(create_symbol_partition_list(arg[1], arg[2], arg[3], false), true, "partition list")
    local rows = new_2d_list()
    add_two_col_item_to_2d_list(rows, "a", arg[4])
    check_eq(save_symbol_partition_list(rows), true, "rename")
    check_eq(partition_symbol_list(arg[1], arg[2], arg[3]), false, "partitioning")
  ]] }
  H.check_ran("partition list name too long", r)
  H.check("partition list name too long: the writer's error", H.contains(H.problems(r, "translation"),
          "ERROR Problem found during writing to the following symbol list file: " .. wdir .. "/neutral/symbol_lists/" .. long .. ".sym_list.caf"),
          table.concat(H.problems(r, "translation"), "\n"))
  H.check("partition list name too long: the other list written", H.exists(wdir .. "/neutral/symbol_lists/b.sym_list.caf"))
end

H.finish()
