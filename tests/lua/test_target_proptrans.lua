-- The property translation file "tvx.caf" and the value catalog and value
-- property lists, through the stand-in host.
local H = require("harness")

local HEADER = ".FILETYPE PROPTRANS                  ! File type\n"
    .. ".VERSION \"1.0\"                    ! File Version\n"
    .. ".DATE \" Mar 19, 1997\"\n"
    .. ".CREATOR   \"Solvanta, Inc.\"\n"
    .. "\n"
local COMMENTS = "!  ..TRUNCATE_VALUE   \"\"\n"
    .. "!   ..REPLACE_VALUE    \"\"   \"\"\n"
    .. "!   ..TRANSLATE_VALUE    \"\"   \"\"\n"

local function mapping(properties)
  return "<?xml version=\"1.0\"?>\n<zon><catalog_data><data_map><property_map>\n" .. properties
      .. "</property_map></data_map></catalog_data></zon>\n"
end

-- A working directory with the layout the step needs (configuration
-- directory, neutral catalogs directory), a location map and a mapping.
local function setup(location_map, properties)
  local wdir = H.tmpdir()
  H.sh("mkdir -p " .. H.quote(wdir .. "/config") .. " " .. H.quote(wdir .. "/neutral/catalogs"))
  H.write_file(wdir .. "/location_map", location_map)
  if properties then H.write_file(wdir .. "/config/catalog_data_mapping.xml", mapping(properties)) end
  return wdir
end

local function run(wdir, script, options, prefix)
  local all = { "--wdir", wdir, "--library", wdir }
  for _, o in ipairs(options or {}) do all[#all + 1] = o end
  return H.run{ options = all, script = script, args = { wdir .. "/location_map" }, shell_prefix = prefix }
end

local GENERATE = [[check_eq(generate_tvx_caf(arg[1]), true, "generate_tvx_caf")]]
local FAILS = [[check_eq(generate_tvx_caf(arg[1]), false, "generate_tvx_caf")]]

-- Soft paths from the map (first pathname only, none for a prefix without
-- one) and six lines per property in document order, names as they stand;
-- a line end in either name skips the property.
do
  local wdir = setup("TVX_LOCATION_MAP_1 force\n# comment\n$LIB\n/a/first\n/a/second\n/a/third\n$EMPTY\n  $MISSING  \n /does/not/exist \n",
    "<property tvx=\"Value\" pdb=\"VALUE\"/>\n<property tvx=\"Tol\" pdb=\"\"/>\n<property tvx='Q\"x'/>\n"
    .. "<property tvx=\"Line&#10;end\" pdb=\"P\"/>\n<property tvx=\"PDB\" pdb=\"Line&#13;end\"/>\n"
    .. "<property tvx=\" Blank \" pdb=\"B B\"/>\n")
  local r = run(wdir, GENERATE .. "\n" .. GENERATE)
  H.check_ran("tvx.caf", r)
  local expected = HEADER
      .. ".soft_path  \"$LIB\"  \"/a/first\"\n"
      .. ".soft_path  \"$MISSING\"  \"/does/not/exist\"\n"
      .. "\n"
      .. " .PROP   \"Value\"  \"VALUE\"\n   ..PASS   forward\n   ..PDB    yes\n" .. COMMENTS
      .. " .PROP   \"Tol\"  \"\"\n   ..PASS   forward\n   ..PDB    no\n" .. COMMENTS
      .. " .PROP   \"Q\"x\"  \"\"\n   ..PASS   forward\n   ..PDB    no\n" .. COMMENTS
      .. " .PROP   \" Blank \"  \"B B\"\n   ..PASS   forward\n   ..PDB    yes\n" .. COMMENTS
      .. "\n"
  H.check_eq("tvx.caf: bytes (after two runs)", H.read_file(wdir .. "/config/tvx.caf"), expected)
  local warnings = {
    "WARN Generating tvx.caf: following soft prefix does not contain corresponding value: $EMPTY",
    "WARN Generating tvx.caf: property name holds a line end or NUL character, so it is skipped: Line\\x0aend P",
    "WARN Generating tvx.caf: property name holds a line end or NUL character, so it is skipped: PDB Line\\x0dend" }
  H.check_list("tvx.caf: translation", H.messages(r, "translation"),
               { warnings[1], warnings[2], warnings[3], warnings[1], warnings[2], warnings[3] })
  H.check_eq("tvx.caf: opening message", H.messages(r, "private")[1], "DEBUG Generating tvx2pdb.caf.")
end

-- A NUL in a pathname of the map would end the converter's line there: that
-- soft path is skipped with a warning, the others are written.
do
  local wdir = setup("TVX_LOCATION_MAP_1\n$OK\n/a\n$NUL\n/b\0c\n", "")
  local r = run(wdir, GENERATE)
  H.check_eq("NUL in a soft path: bytes", H.read_file(wdir .. "/config/tvx.caf"),
             HEADER .. ".soft_path  \"$OK\"  \"/a\"\n" .. "\n" .. "\n")
  H.check_list("NUL in a soft path: warning", H.messages(r, "translation"), {
    "WARN Generating tvx.caf: soft path holds a line end or NUL character, so it is skipped: $NUL" })
end

-- Nothing to write: the header and three empty lines.
do
  local wdir = setup("# no prefix at all\n", "")
  local r = run(wdir, GENERATE)
  H.check_ran("empty tvx.caf", r)
  H.check_eq("empty tvx.caf: bytes", H.read_file(wdir .. "/config/tvx.caf"), HEADER .. "\n\n")
  H.check_list("empty tvx.caf: no message", H.messages(r, "translation"), {})
end

-- Failures: the step's message, false, and an earlier tvx.caf untouched.
local OLD = "old tvx.caf\n"
local cases = {
  { name = "no configuration directory", options = { "--refuse", "get config" },
    messages = { "ERROR Generating tvx.caf: cannot obtain path to the configuration directory." } },
  { name = "no log directory", options = { "--refuse", "get log" },
    messages = { "ERROR Generating tvx.caf: cannot obtain path to the log directory." } },
  { name = "no neutral directory", options = { "--refuse", "get neutral" },
    messages = { "ERROR Generating tvx.caf: cannot obtain path to the neutral directory: " } },
  { name = "no neutral catalogs", prepare = function(w) H.sh("rmdir " .. H.quote(w .. "/neutral/catalogs")) end,
    messages = { "ERROR Generating tvx.caf: neutral catalogs directory does not exist:%W/neutral/catalogs" } },
  { name = "no location map", prepare = function(w) os.remove(w .. "/location_map") end,
    messages = { "ERROR Location map file: cannot read the file: %W/location_map",
                 "ERROR Generating tvx.caf: errors found while reading location map file: %W/location_map" } },
  { name = "no mapping document", prepare = function(w) os.remove(w .. "/config/catalog_data_mapping.xml") end,
    messages = { "ERROR Generating tvx.caf: cannot parse catalog data mapping file: %W/config/catalog_data_mapping.xml" } },
  { name = "no library location", options = { "--refuse", "get library location" },
    messages = { "ERROR Source library location has not been set." } },
  -- A write that fails half-way (the file would pass the size the host may
  -- write) is the step's failure; the earlier file survives.
  { name = "failed write", prefix = "trap '' XFSZ; ulimit -f 64; ",
    prepare = function(w)
      local rows = {}
      for i = 1, 400 do rows[#rows + 1] = "<property tvx=\"PROPERTY_NUMBER_" .. i .. "\" pdb=\"PDB_" .. i .. "\"/>\n" end
      H.write_file(w .. "/config/catalog_data_mapping.xml", mapping(table.concat(rows)))
    end,
    messages = { "ERROR Generating tvx.caf: cannot write file: %W/config/tvx.caf. System error: 27 (File too large)." } },
  -- A directory in the file's place is a file that cannot be opened.
  { name = "directory in its place", directory = true,
    prepare = function(w)
      os.remove(w .. "/config/tvx.caf")
      H.sh("mkdir " .. H.quote(w .. "/config/tvx.caf"))
    end,
    messages = { "ERROR Generating tvx.caf: cannot open file for writing: %W/config/tvx.caf" } },
}
for _, c in ipairs(cases) do
  local wdir = setup("$LIB\n/a\n", "<property tvx=\"a\" pdb=\"b\"/>\n")
  H.write_file(wdir .. "/config/tvx.caf", OLD)
  if c.prepare then c.prepare(wdir) end
  local r = run(wdir, FAILS, c.options, c.prefix)
  H.check_ran("tvx.caf failure: " .. c.name, r)
  local expected = {}
  for i, m in ipairs(c.messages) do expected[i] = m:gsub("%%W", (wdir:gsub("%%", "%%%%"))) end
  H.check_list("tvx.caf failure: " .. c.name .. ": translation", H.messages(r, "translation"), expected)
  if c.directory then
    H.check("tvx.caf failure: " .. c.name .. ": directory kept", H.sh("test -d " .. H.quote(wdir .. "/config/tvx.caf")) == 0)
  else
    H.check_eq("tvx.caf failure: " .. c.name .. ": old file kept", H.read_file(wdir .. "/config/tvx.caf"), OLD)
  end
end

-- ---- value lists ------------------------------------------------------------

local VAL_PROP = [[
<?xml version="1.0"?>
<zon><catalog_data><value_property_mapping>
  <catalog_list><catalog name=" caps "/><catalog name="res"/><catalog name="res"/><catalog/></catalog_list>
  <kr_property_list><kr_property name="VALUE"/><kr_property name="TOL"/></kr_property_list>
</value_property_mapping></catalog_data></zon>
]]

do
  local wdir = setup("", nil)
  H.write_file(wdir .. "/config/catalog_val_prop.xml", VAL_PROP)
  local r = run(wdir, [[
    local function items(rid)
      local t = {}
      for i = 0, get_1d_list_size(rid) - 1 do t[#t + 1] = "[" .. get_1d_list_item(rid, i) .. "]" end
      return table.concat(t, ",")
    end
    local a, b = get_value_catalog_list(), get_value_catalog_list()
    check(a ~= "" and b ~= "" and a ~= b, "two lists")
    check_eq(items(a), "[ caps ],[res],[res],[]", "catalogs")
    check_eq(items(b), items(a), "same content")
    check_eq(items(get_value_property_list()), "[VALUE],[TOL]", "properties")]])
  H.check_ran("value lists", r)
  H.check_list("value lists: private", H.messages(r, "private"), {
    "DEBUG Obtaining value catalog list.", "DEBUG Obtaining value catalog list.", "DEBUG Obtaining value property list." })

  -- Without the list elements: empty lists, not "".
  H.write_file(wdir .. "/config/catalog_val_prop.xml", "<zon><catalog_data/></zon>\n")
  local r2 = run(wdir, [[
    check_eq(get_1d_list_size(get_value_catalog_list()), 0, "catalogs")
    check_eq(get_1d_list_size(get_value_property_list()), 0, "properties")]])
  H.check_ran("value lists: empty", r2)
end

do
  local wdir = setup("", nil)
  local file = wdir .. "/config/catalog_val_prop.xml"
  local r = run(wdir, [[
    check_eq(get_value_catalog_list(), "", "catalogs")
    check_eq(get_value_property_list(), "", "properties")]])
  H.check_ran("value lists: no document", r)
  H.check_list("value lists: no document: translation", H.messages(r, "translation"), {
    "ERROR Obtaining value catalog list: cannot obtain path to catalog value property file: " .. file,
    "ERROR Obtaining value property list: cannot obtain path to catalog value property file: " .. file })
  H.check("value lists: no document: the parser's message",
          H.contains(H.messages(r, "private"), "FATAL Configuration file does not exist:'" .. file .. "'"))

  local r2 = run(wdir, [[
    check_eq(get_value_catalog_list(), "", "catalogs")
    check_eq(get_value_property_list(), "", "properties")]], { "--refuse", "get config" })
  H.check_ran("value lists: no configuration directory", r2)
  H.check_list("value lists: no configuration directory: translation", H.messages(r2, "translation"), {
    "ERROR Obtaining value catalog list: cannot obtain path to the configuration directory.",
    "ERROR Obtaining value property list: cannot obtain path to the configuration directory." })
end

H.finish()
