-- The library and catalog lists and the saved catalog list, seen from a flow
-- script through the stand-in host.
local H = require("harness")

local root = H.source .. "/examples/library"
local definition = root .. "/orb_library_definition.library_definition"

local function new_wdir()
  local wdir = H.tmpdir()
  H.sh("mkdir -p " .. H.quote(wdir .. "/config"))
  return wdir
end

local maps = H.tmpdir()
local map = maps .. "/location_map"
H.write_file(map, "TVX_LOCATION_MAP_1\n$EXAMPLE_LIB\n" .. root .. "\n")

-- Items of a list handle, sorted, as one text.
local SORTED = [[
function sorted_items(rid)
  local items = {}
  for i = 0, get_1d_list_size(rid) - 1 do items[#items + 1] = get_1d_list_item(rid, i) end
  table.sort(items)
  return table.concat(items, ",")
end
]]

-- The library list names every block in file order; the catalog list names
-- the example's three catalogs, and both can be saved.
do
  local wdir = new_wdir()
  local r = H.run{ options = { "--wdir", wdir, "--library", root }, args = { map, root },
                   script = SORTED .. [[
    local libraries = get_orb_library_list(arg[2])
    check_eq(get_1d_list_size(libraries), 2, "two libraries")
    check_eq(get_1d_list_item(libraries, 0), "example", "first")
    check_eq(get_1d_list_item(libraries, 1), "example_analog", "second")
    remove_1d_list(libraries)

    local catalogs = get_catalog_list("example", arg[1], arg[2])
    check(catalogs ~= "", "a catalog list")
    check_eq(sorted_items(catalogs), "capacitors,ics,resistors", "the example's catalogs")
    check_eq(save_catalog_list(catalogs), true, "saved")
    check_eq(get_1d_list_size(catalogs), 3, "saving keeps the list")
    check_eq(host.private_depth(), 0, "private loggers closed")
  ]] }
  H.check_ran("lists of the example", r)
  H.check_list("lists of the example: translation logger", H.messages(r, "translation"), {
    "INFO Obtaining ORB library list from: " .. definition,
  })
  H.check_list("lists of the example: private logger", H.messages(r, "private"), {
    "INFO Obtaining ORB library list from: " .. definition,
    "DEBUG Obtaining catalog directory: " .. definition,
    "DEBUG Saving catalog list.",
  })
  local lines = H.lines_of(wdir .. "/config/catalog.list")
  table.sort(lines)
  H.check_list("lists of the example: catalog.list", lines, { "capacitors", "ics", "resistors" })
end

-- Only regular files named <catalog>.tvx_catalog.attr directly in the catalog
-- directory are catalogs.
do
  local lib = H.tmpdir()
  local cats = lib .. "/cats"
  H.sh("mkdir -p " .. H.quote(cats .. "/folder.tvx_catalog.attr") .. " " .. H.quote(cats .. "/sub"))
  for _, name in ipairs{ "good.tvx_catalog.attr", "with blank.tvx_catalog.attr", "UPPER.TVX_CATALOG.ATTR",
                         "old.tvx_catalog.attr.bak", ".tvx_catalog.attr", "notes.txt",
                         "sub/deep.tvx_catalog.attr" } do
    H.write_file(cats .. "/" .. name, "")
  end
  H.write_file(lib .. "/orb_library_definition.library_definition",
               "source \"L\" {\n  cats $L/cats -tvx_catalog\n}\n")
  local lmap = lib .. "/map"
  H.write_file(lmap, "$L\n" .. lib .. "\n")
  local r = H.run{ options = { "--wdir", new_wdir(), "--library", lib }, args = { lmap, lib },
                   script = SORTED .. [[
    check_eq(sorted_items(get_catalog_list("L", arg[1], arg[2])), "good,with blank", "filtered")
  ]] }
  H.check_ran("attribute file filter", r)
end

-- An unknown library gives no list, with the evaluation's error and the lookup's own.
do
  local r = H.run{ options = { "--wdir", new_wdir(), "--library", root }, args = { map, root }, script = [[
    check_eq(get_catalog_list("nope", arg[1], arg[2]), "", "no list")
    check_eq(get_orb_library_list(arg[2] .. "/catalogs"), "", "no definition file, no list")
  ]] }
  H.check_ran("unknown library", r)
  H.check_list("unknown library: translation logger", H.messages(r, "translation"), {
    "ERROR Evaluating ORB Library: library not found: nope",
    "ERROR Obtaining catalog directory: problem(s) found while reading ORB library definition file: " .. definition,
    "INFO Obtaining ORB library list from: " .. root .. "/catalogs/orb_library_definition.library_definition",
    "ERROR ORB library definition file: cannot read the file: " .. root .. "/catalogs/orb_library_definition.library_definition",
    "ERROR Evaluating ORB Library: errors found while reading ORB library definition file: " .. root .. "/catalogs/orb_library_definition.library_definition",
  })
end

-- Saving: the list's items one per line, an empty list as an empty file;
-- unknown RIDs, RIDs of the other kind and names that would break the file's
-- lines are refused and leave the file as it was.
do
  local wdir = new_wdir()
  local list = wdir .. "/config/catalog.list"
  local r = H.run{ options = { "--wdir", wdir }, args = { list }, script = [[
    local function content() local f = io.open(arg[1], "rb"); local t = f:read("*a"); f:close(); return t end
    local rid = new_1d_list()
    add_item_to_1d_list(rid, "with blank")
    add_item_to_1d_list(rid, "")
    add_item_to_1d_list(rid, "sub/dir")
    check_eq(save_catalog_list(rid), true, "saved")
    check_eq(content(), "with blank\n\nsub/dir\n", "one line per item")

    check_eq(save_catalog_list(new_1d_list()), true, "empty list")
    check_eq(content(), "", "empty file")

    local kept = new_1d_list()
    add_item_to_1d_list(kept, "kept")
    save_catalog_list(kept)

    check_eq(save_catalog_list("abc"), false, "not a RID")
    local removed = new_1d_list()
    remove_1d_list(removed)
    check_eq(save_catalog_list(removed), false, "removed RID")
    local two = new_2d_list()
    add_two_col_item_to_2d_list(two, "a", "b")
    check_eq(save_catalog_list(two), false, "RID of a 2D list")
    local bad = new_1d_list()
    add_item_to_1d_list(bad, "fine")
    add_item_to_1d_list(bad, "two\nnames")
    add_item_to_1d_list(bad, "cr\r")
    check_eq(save_catalog_list(bad), false, "line ends in a name")
    check_eq(content(), "kept\n", "the file was left alone")
  ]] }
  H.check_ran("saving", r)
  H.check_list("saving: translation logger", H.messages(r, "translation"), {
    "ERROR Saving catalog list to file: unknown RID.",
    "ERROR Saving catalog list to file: unknown RID.",
    "ERROR Saving catalog list to file: unknown RID.",
    "ERROR Saving catalog list to file: catalog \"two\\x0anames\" is skipped: it holds a control character, "
      .. "which no line file or converter script can carry.",
    "ERROR Saving catalog list to file: catalog \"cr\\x0d\" is skipped: it holds a control character, "
      .. "which no line file or converter script can carry.",
  })
end

-- A configuration directory that is not there is not made.
do
  local wdir = H.tmpdir()
  local r = H.run{ options = { "--wdir", wdir }, script = [[
    check_eq(save_catalog_list(new_1d_list()), false, "no configuration directory")
  ]] }
  H.check_ran("no configuration directory", r)
  H.check_list("no configuration directory: translation logger", H.messages(r, "translation"), {
    "ERROR Saving catalog list to file: cannot open file for writing: " .. wdir .. "/config/catalog.list",
  })
  H.check("no configuration directory: not created", not H.exists(wdir .. "/config/catalog.list"))
end

-- What the catalog directory holds that cannot be examined (a link into a
-- loop of links, a link to nothing) is no attribute file and the list goes
-- on; a catalog directory that cannot be read gives the step's error and no
-- handle, never a Lua error, and no list is left registered. Run as root, the
-- host is started without the capabilities that bypass file permissions.
local function unprivileged()
  if H.sh("test \"$(id -u)\" = 0") == 0 then
    return "setpriv --bounding-set -dac_override,-dac_read_search "
  end
  return ""
end

do
  local copy = H.tmpdir() .. "/library"
  H.sh("cp -r " .. H.quote(root) .. " " .. H.quote(copy))
  H.sh("ln -s loop.tvx_catalog.attr " .. H.quote(copy .. "/catalogs/loop.tvx_catalog.attr")
       .. " && ln -s b.tvx_catalog.attr " .. H.quote(copy .. "/catalogs/a.tvx_catalog.attr")
       .. " && ln -s a.tvx_catalog.attr " .. H.quote(copy .. "/catalogs/b.tvx_catalog.attr")
       .. " && ln -s nowhere " .. H.quote(copy .. "/catalogs/gone.tvx_catalog.attr"))
  local copy_map = H.tmpdir() .. "/location_map"
  H.write_file(copy_map, "TVX_LOCATION_MAP_1\n$EXAMPLE_LIB\n" .. copy .. "\n")
  local wdir = new_wdir()
  local r = H.run{ options = { "--wdir", wdir, "--library", copy }, args = { copy_map, copy },
                   script = SORTED .. [[
    local catalogs = get_catalog_list("example", arg[1], arg[2])
    check_eq(sorted_items(catalogs), "capacitors,ics,resistors", "the catalogs around the links")
    check_eq(host.private_depth(), 0, "the private logger was closed")
  ]] }
  H.check_ran("links that cannot be examined", r)
  H.check_list("links that cannot be examined: no problem", H.problems(r, "translation"), {})

  H.sh("chmod 000 " .. H.quote(copy .. "/catalogs"))
  local denied = H.run{ options = { "--wdir", wdir, "--library", copy }, args = { copy_map, copy },
                        shell_prefix = unprivileged(), script = [[
    local ok, rid = pcall(get_catalog_list, "example", arg[1], arg[2])
    check_eq(ok, true, "no Lua error: " .. tostring(rid))
    check_eq(rid, "", "no handle")
    check_eq(host.private_depth(), 0, "the private logger was closed")
  ]] }
  H.sh("chmod 755 " .. H.quote(copy .. "/catalogs"))
  H.check_ran("catalog directory cannot be read", denied)
  H.check_list("catalog directory cannot be read: error", H.problems(denied, "translation"), {
    "ERROR Obtaining catalog list: cannot read catalog directory: " .. copy
      .. "/catalogs: System error: 13 (Permission denied)." })
end

H.finish()
