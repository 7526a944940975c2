-- The translation of one source library into a target library, stage by
-- stage as a library engineer's flow drives the component through the host.
-- The main job (scripts/sample.sh) runs it over the bundled example library.
--   arg[1]: the source library's root directory (its definition file and
--           location map lie there)
--   arg[2]: the working directory (the host's "get wdir")
--   arg[3]: the library of the definition file to translate (default "example")
--   arg[4]: "catalog-symbols" to translate only the symbols that the
--           catalogs' parts use (default: every symbol of the component tree)
local library_root = arg[1]
local wdir = arg[2]
local library = arg[3] or "example"
local catalog_symbols_only = arg[4] == "catalog-symbols"

local function step(name, ok)
  if not ok then error("sample flow: step failed: " .. name, 0) end
  print("sample flow: " .. name .. ": done")
end

-- A path as a message shows it: a control character (tab aside) as "\xNN".
local function shown(path)
  return (path:gsub("[%z\1-\8\10-\31\127]", function(c) return string.format("\\x%02x", c:byte()) end))
end

-- The flow's own files are regular files or not there yet: Lua's io.open
-- would write through a symbolic link to wherever it points and wait
-- forever on a FIFO, so what stands in their place is refused first.
local KIND_NAMES = { directory = "a directory", link = "a symbolic link", other = "not a regular file" }
local function refuse_unless_file(path, absent_ok)
  local kind, problem = host.file_kind(path)
  if kind == "file" or (kind == nil and problem == nil and absent_ok) then return kind == "file" end
  local why = problem or KIND_NAMES[kind] or "not there"
  error("sample flow: refused " .. shown(path) .. ": " .. why, 0)
end

-- Working directory: configuration templates, log, neutral and report
-- directories, and the seed library.
step("create working directory", create_wdir(wdir))

-- The source library. Its location map names the library's directory
-- relative to the library root, since the example moves with the
-- repository; the flow writes it out with the absolute directory.
local location_map = wdir .. "/location_map"
do
  local lines = {}
  refuse_unless_file(library_root .. "/location_map", false)
  refuse_unless_file(location_map, true)
  for line in io.lines(library_root .. "/location_map") do
    local text = line:match("^%s*(.-)%s*$")
    if text == "." then
      line = library_root
    elseif text ~= "" and not text:match("^[#$/]") and not text:match("^TVX_LOCATION_MAP_%d") then
      line = library_root .. "/" .. text
    end
    lines[#lines + 1] = line
  end
  local out = assert(io.open(location_map, "w"))
  out:write(table.concat(lines, "\n"), "\n")
  out:close()
end
step("check library definition file", check_orb_library_definition_file(library_root))
step("check location map", check_tvx_location_map(location_map))
step("check library", check_orb_library(library, location_map, library_root))

-- The catalogs to translate: every catalog of the library, saved to catalog.list.
local catalogs = get_catalog_list(library, location_map, library_root)
step("list catalogs", catalogs ~= "" and get_1d_list_size(catalogs) > 0)
step("save catalog list", save_catalog_list(catalogs))
remove_1d_list(catalogs)

-- Catalogs to neutral files: the catalog converter per catalog, its
-- verification report, and the catalog symbol lists completed with the
-- vector-pin maps of the mapping files.
use_part_no_prop(false)
step("save catalogs", save_catalogs(library, location_map, library_root))
step("verify catalogs", verify_catalogs(library, location_map, library_root))
step("update catalog symbol lists", update_catalog_symbol_lists(library, location_map, library_root))

-- Property mapping: the catalog converter's property lists become the
-- catalog data mapping, with the parts-database names it knows filled in;
-- the rows go through Lua as the user would review them, and the property
-- translation file for tvx2pdb is made from them.
step("update catalog property mapping", update_catalog_prop_mapping(""))
local properties = get_catalog_property_list()
step("get catalog property list", properties ~= "" and get_2d_list_size(properties) > 0)
step("save catalog property list", save_catalog_property_list(properties))
remove_2d_list(properties)
step("generate property translation file", generate_tvx_caf(location_map))

-- Parts database: tvx2pdb turns each neutral catalog into its PDB JXF file
-- (logs kept in log/tvx2pdb_logs), reported in log/reports/verify_pdb.txt.
step("run tvx2pdb", run_tvx_to_pdb(""))
step("verify tvx2pdb", verify_tvx2pdb())

-- The target library: the seed library copied into place, one PDB partition
-- per saved catalog and one cell partition per geometry container (every
-- directory below the library's geometry directory becomes a container of
-- technology "default"); its symbol partitions follow the partitioning.
step("prepare target library", prepare_target_cl())
step("add PDB partitions", add_pdb_partitions())
-- The parts database goes into the PDB partitions of the target library.
step("import parts database", import_pdb_to_qyc())
step("obtain geometry path", obtain_orb_geom_path(library, location_map, library_root))
step("create default containers", create_default_container(library, location_map, library_root))
step("add cell partitions", add_cell_partitions(""))

-- Symbol configuration: the symbols of the component tree, or those the
-- catalogs use; how many directory levels tell them apart (in the example
-- the resistors of analog/passives and digital/passives meet at one level)
-- and the duplicates report; a fresh symbol_data.xml and its partition list,
-- one partition per pair of directories below the components directory
-- (analog_opamps, ..., digital_passives in the example).
step("symbol list source", set_catalog_symbols_only(catalog_symbols_only))
local symbol_depth = find_symbol_path_depth(library, location_map, library_root)
step("find symbol path depth", symbol_depth >= 1)
step("find symbol max path depth", find_symbol_max_path_depth(library, location_map, library_root) >= 0)
step("report symbol duplicates",
     report_symbol_duplicates_from_path_depth(library, location_map, library_root))
step("save default symbol configuration", save_default_symbol_config(library, location_map, library_root))
local levels_read, symbol_start, symbol_stop, depth_read = get_symbol_path_levels()
step("get symbol path levels", levels_read and depth_read == symbol_depth)
step("set symbol path levels", set_symbol_path_levels(symbol_start + 1, symbol_stop + 2, depth_read))
step("create symbol partition list",
     create_symbol_partition_list(library, location_map, library_root, true))
local symbol_partitions = get_symbol_partition_list()
step("get symbol partition list", symbol_partitions ~= "" and get_2d_list_size(symbol_partitions) > 0)
step("save symbol partition list", save_symbol_partition_list(symbol_partitions))
remove_2d_list(symbol_partitions)

-- Partitioning: one symbol list per partition, sym_partitions.caf (the symbol
-- partitions of the target library) and symbol_partitions.caf, then a name
-- postfix for every catalog use of a symbol.
step("partition symbol list", partition_symbol_list(library, location_map, library_root))
step("update partitioned symbol lists", update_partitioned_symbol_lists())
-- The target library's symbol partitions are those of sym_partitions.caf.
step("add symbol partitions", add_symbol_partitions())

-- The symbols the engineer leaves out of the translation: none here. No step
-- writes this list; the symbol steps read it.
do
  local config = assert(host.get_service("get config"), "sample flow: the host names no configuration directory")
  -- The component reads a backslash in the host's name as a separator.
  local excluded = wdir .. "/" .. config:gsub("\\", "/") .. "/excluded_symbols.caf"
  if not refuse_unless_file(excluded, true) then assert(io.open(excluded, "w")):close() end
end

-- Export: every listed symbol to a neutral symbol file through divez2er (a
-- variant per postfixed catalog use).
step("write neutral symbol data", write_neutral_symbol_data(location_map, true))

-- Reports over the neutral symbol files: missing files and the converter's
-- problems (verify_symbols.txt), the symbols by pin spacing
-- (symbol_pin_spacing_report.txt).
step("verify symbols", verify_symbols(""))
step("report symbol pin spacing map", report_symbol_pin_spacing_map())

-- Mapping: a first symbol data mapping made from the neutral symbols, then
-- its "default" data map as the user reviews it: body and pin properties
-- (under their display names), pin types and pin-spacing scaling, each list
-- printed and saved back as reviewed.
step("create default symbol data mapping", create_default_symbol_data_mapping())
local function show_mapping_list(title, columns, get, save)
  local rid = get()
  step("get " .. title, rid ~= "")
  print("sample flow: " .. title .. ":")
  for row = 0, get_2d_list_size(rid) - 1 do
    local cells = {}
    for column = 0, columns - 1 do cells[#cells + 1] = get_2d_list_item(rid, row, column) end
    print("  " .. table.concat(cells, " | "))
  end
  step("save " .. title, save(rid))
  remove_2d_list(rid)
end
show_mapping_list("symbol property list", 2, get_symbol_property_list, save_symbol_property_list)
show_mapping_list("symbol pin property list", 2, get_symbol_pin_property_list, save_symbol_pin_property_list)
show_mapping_list("symbol pin type list", 2, get_symbol_pin_type_list, save_symbol_pin_type_list)
show_mapping_list("symbol scaling list (unit, pin spacing, factor)", 3, get_symbol_scaling_list, save_symbol_scaling_list)

-- Conversion: every symbol into its partition of the target library through
-- divez2er with a configuration made from its data map, each followed by a
-- vylib2qyc update of the partition; the symbol name map goes into the
-- library's TranslationData.
step("convert symbols", convert_symbols(location_map))
