-- The scale benchmark's flow: the steps of flows/sample.lua in their order
-- over a generated library, each between two marks on standard output that
-- the benchmark answers on standard input once it took the time and the
-- memory (so a mark costs the step nothing).
--   arg[1]: the generated library's root directory (its location map holds
--           the absolute directories already)
--   arg[2]: the working directory
--   arg[3]: the excluded symbols file of the generated library
local library_root, wdir, excluded_symbols = arg[1], arg[2], arg[3]
local library = "bench"
local location_map = library_root .. "/location_map"

-- `items` names what the step's cost is counted per: parts, geometries,
-- symbols (of the component tree), converted (symbols a converter runs for)
-- or fixed (a step that does not grow with the library).
local function step(name, items, f, ...)
  io.write("orb-scale: begin ", name, "\n")
  io.flush()
  io.read("*l")
  local result = f(...)
  io.write("orb-scale: end ", items, " ", name, "\n")
  io.flush()
  io.read("*l")
  if result == false or result == "" or (type(result) == "number" and result < 0) then
    error("scale flow: step failed: " .. name, 0)
  end
  return result
end

-- In blocks: the whole text as one Lua string would stay in the host's
-- memory until Lua collects it, and count as the component's.
-- The copy is a regular file of its own: a link or a FIFO in its place is
-- refused, since io.open would write through the one and wait on the other.
local function copy_file(from, to)
  local kind, problem = host.file_kind(to)
  if problem or (kind and kind ~= "file") then
    error("scale flow: refused " .. to .. ": " .. (problem or ("not a regular file (" .. kind .. ")")), 0)
  end
  local input = assert(io.open(from, "rb"))
  local output = assert(io.open(to, "wb"))
  while true do
    local block = input:read(65536)
    if not block then break end
    assert(output:write(block))
  end
  input:close()
  assert(output:close())
end

step("create_wdir", "fixed", create_wdir, wdir)
step("check_orb_library_definition_file", "fixed", check_orb_library_definition_file, library_root)
step("check_tvx_location_map", "fixed", check_tvx_location_map, location_map)
step("check_orb_library", "fixed", check_orb_library, library, location_map, library_root)
local catalogs = step("get_catalog_list", "parts", get_catalog_list, library, location_map, library_root)
step("save_catalog_list", "parts", save_catalog_list, catalogs)
remove_1d_list(catalogs)

-- Catalogs and property mapping.
use_part_no_prop(false)
step("save_catalogs", "parts", save_catalogs, library, location_map, library_root)
step("verify_catalogs", "parts", verify_catalogs, library, location_map, library_root)
step("update_catalog_symbol_lists", "parts", update_catalog_symbol_lists, library, location_map, library_root)
step("update_catalog_prop_mapping", "parts", update_catalog_prop_mapping, "")
local properties = step("get_catalog_property_list", "fixed", get_catalog_property_list)
step("save_catalog_property_list", "fixed", save_catalog_property_list, properties)
remove_2d_list(properties)
step("generate_tvx_caf", "fixed", generate_tvx_caf, location_map)

-- Parts database and the target library.
step("run_tvx_to_pdb", "parts", run_tvx_to_pdb, "")
step("verify_tvx2pdb", "parts", verify_tvx2pdb)
step("prepare_target_cl", "fixed", prepare_target_cl)
step("add_pdb_partitions", "parts", add_pdb_partitions)
step("import_pdb_to_qyc", "parts", import_pdb_to_qyc)
step("obtain_orb_geom_path", "fixed", obtain_orb_geom_path, library, location_map, library_root)
step("create_default_container", "geometries", create_default_container, library, location_map, library_root)
step("add_cell_partitions", "geometries", add_cell_partitions, "")

-- Symbol configuration and partitioning over the component tree.
set_catalog_symbols_only(false)
local depth = step("find_symbol_path_depth", "symbols", find_symbol_path_depth, library, location_map, library_root)
step("find_symbol_max_path_depth", "symbols", find_symbol_max_path_depth, library, location_map, library_root)
step("report_symbol_duplicates_from_path_depth", "symbols", report_symbol_duplicates_from_path_depth,
     library, location_map, library_root)
step("save_default_symbol_config", "symbols", save_default_symbol_config, library, location_map, library_root)
local levels_read, start, stop, depth_read = get_symbol_path_levels()
assert(levels_read and depth_read == depth, "scale flow: symbol path levels")
step("set_symbol_path_levels", "fixed", set_symbol_path_levels, start + 1, stop + 2, depth_read)
step("create_symbol_partition_list", "symbols", create_symbol_partition_list,
     library, location_map, library_root, true)
local partitions = step("get_symbol_partition_list", "symbols", get_symbol_partition_list)
step("save_symbol_partition_list", "symbols", save_symbol_partition_list, partitions)
remove_2d_list(partitions)
step("partition_symbol_list", "symbols", partition_symbol_list, library, location_map, library_root)
step("update_partitioned_symbol_lists", "symbols", update_partitioned_symbol_lists)
step("add_symbol_partitions", "symbols", add_symbol_partitions)

-- Export, reports and mapping: only the symbols the parts use are exported
-- and converted, the others are excluded.
copy_file(excluded_symbols, wdir .. "/config/excluded_symbols.caf")
step("write_neutral_symbol_data", "converted", write_neutral_symbol_data, location_map, true)
step("verify_symbols", "symbols", verify_symbols, "")
step("report_symbol_pin_spacing_map", "converted", report_symbol_pin_spacing_map)
step("create_default_symbol_data_mapping", "converted", create_default_symbol_data_mapping)
for _, list in ipairs{ "property", "pin_property", "pin_type", "scaling" } do
  local rid = step("get_symbol_" .. list .. "_list", "fixed", _ENV["get_symbol_" .. list .. "_list"])
  step("save_symbol_" .. list .. "_list", "fixed", _ENV["save_symbol_" .. list .. "_list"], rid)
  remove_2d_list(rid)
end

step("convert_symbols", "converted", convert_symbols, location_map)
