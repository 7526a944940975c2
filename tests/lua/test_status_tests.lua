-- The existence and type tests of the steps through the host: a working
-- directory the sample flow translated, then one step again with a link into
-- a loop in place of a file it tests. The test cannot examine the link, so
-- the step goes on as without the file, with its own message and result;
-- nothing leaves it as a Lua error.
local H = require("harness")

local FLOW = H.source .. "/flows/sample.lua"
local ROOT = H.source .. "/examples/library"

local function host(wdir, script, shell_prefix)
  local env = { NEB_HOME = H.neb_home, PATH = H.tools .. ":" .. (os.getenv("PATH") or "") }
  return H.run{ options = { "--wdir", wdir, "--library", ROOT, "--zon-bin", H.tools,
                            "--korm", wdir .. "/../korm", "--tvx-home-name", "tvx" },
                env = env, script = script, args = { ROOT, wdir, "example", wdir .. "/location_map" },
                shell_prefix = shell_prefix }
end

local base = H.tmpdir()
H.check_ran("the flow", host(base .. "/wdir", "dofile(" .. string.format("%q", FLOW) .. ")"))

local LIB = "arg[3], arg[4], arg[1]"
local cases = {
  { name = "neutral catalog of tvx2pdb", call = 'run_tvx_to_pdb("")', link = "neutral/catalogs/capacitors_neut.jxf" },
  { name = "PDB file of the verification", call = "verify_tvx2pdb()", link = "neutral/catalogs/capacitors.jxf" },
  { name = "PDB file of the import", call = "import_pdb_to_qyc()", link = "neutral/catalogs/ics.jxf" },
  { name = "catalog data mapping of the update", call = 'update_catalog_prop_mapping("")',
    link = "config/catalog_data_mapping.xml" },
  { name = "catalog data mapping of the property list", call = "get_catalog_property_list()",
    link = "config/catalog_data_mapping.xml" },
  { name = "excluded parts of the symbol list update", call = "update_catalog_symbol_lists(" .. LIB .. ")",
    link = "config/excluded_parts.caf" },
  { name = "neutral catalog of the catalog verification", call = "verify_catalogs(" .. LIB .. ")",
    link = "neutral/catalogs/resistors_neut.jxf" },
  { name = "symbol data document", call = "get_symbol_path_levels()", link = "config/symbol_data.xml" },
}

for _, c in ipairs(cases) do
  local dir = H.tmpdir()
  H.sh("cp -a " .. H.quote(base .. "/wdir") .. " " .. H.quote(dir .. "/wdir"))
  local wdir = dir .. "/wdir"
  local target = wdir .. "/" .. c.link
  H.sh("rm -f " .. H.quote(target) .. " && ln -s " .. H.quote(target:match("[^/]*$")) .. " " .. H.quote(target))
  local r = host(wdir, [[
    local ok, message = pcall(function() return ]] .. c.call .. [[ end)
    check(ok, "a Lua error: " .. tostring(message))
    check_eq(host.private_depth(), 0, "private loggers closed")
  ]])
  H.check_ran(c.name, r)
end

-- A directory that a step lists and cannot read: the step's error and a
-- false result. Run as root, the host is started without the capabilities
-- that bypass file permissions.
local unprivileged = ""
if H.sh("test \"$(id -u)\" = 0") == 0 then unprivileged = "setpriv --bounding-set -dac_override,-dac_read_search env " end
local listings = {
  { name = "neutral catalogs of the property mapping", call = 'update_catalog_prop_mapping("")',
    dir = "neutral/catalogs",
    message = "ERROR Updating catalog property mapping: cannot read neutral catalogs directory: %D: System error: 13 (Permission denied)." },
  { name = "symbol lists of the partitioned lists update", call = "update_partitioned_symbol_lists()",
    dir = "neutral/symbol_lists",
    message = "ERROR Updating partitioned symbol lists: cannot read symbol lists directory: %D: System error: 13 (Permission denied)." },
}
for _, c in ipairs(listings) do
  local dir = H.tmpdir()
  H.sh("cp -a " .. H.quote(base .. "/wdir") .. " " .. H.quote(dir .. "/wdir"))
  local wdir = dir .. "/wdir"
  local closed = wdir .. "/" .. c.dir
  H.sh("chmod 000 " .. H.quote(closed))
  local r = host(wdir, [[
    local ok, result = pcall(function() return ]] .. c.call .. [[ end)
    check(ok, "a Lua error: " .. tostring(result))
    print("result=" .. tostring(result))
    check_eq(host.private_depth(), 0, "private loggers closed")
  ]], unprivileged)
  H.sh("chmod 755 " .. H.quote(closed))
  H.check_ran(c.name, r)
  H.check(c.name .. ": error", H.contains(H.problems(r, "translation"), (c.message:gsub("%%D", function() return closed end))),
          table.concat(H.problems(r, "translation"), "\n"))
  if c.name:find("property") then
    H.check_eq(c.name .. ": result", (H.read_file(r.dir .. "/stdout.txt") or ""):match("result=(%a+)"), "false")
  end
end

-- A listed name holding a backslash is the file system's name: the property
-- list "back\slash.prop.list" is read as it is named.
do
  local dir = H.tmpdir()
  H.sh("cp -a " .. H.quote(base .. "/wdir") .. " " .. H.quote(dir .. "/wdir"))
  local wdir = dir .. "/wdir"
  H.write_file(wdir .. "/neutral/catalogs/back\\slash.prop.list", "BACKSLASH_PROPERTY\n")
  local r = host(wdir, [[check_eq(update_catalog_prop_mapping(""), true, "update")]])
  H.check_ran("a backslash in a property list's name", r)
  H.check_list("a backslash in a property list's name: no problem", H.problems(r, "translation"), {})
  H.check("a backslash in a property list's name: its property mapped",
          (H.read_file(wdir .. "/config/catalog_data_mapping.xml") or ""):find("BACKSLASH_PROPERTY", 1, true) ~= nil)
end

H.finish()
