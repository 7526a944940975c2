-- The catalog property mapping and the value lists through the stand-in
-- host: the merge of property lists, existing rows and default names, the
-- two-column list round trip, and the value catalog/property lists.
local H = require("harness")

local TEMPLATES = H.source .. "/home/templates"

-- A working directory as create_wdir leaves it, as far as these steps look.
local function new_wdir()
  local wdir = H.tmpdir()
  H.sh("mkdir -p " .. H.quote(wdir .. "/config") .. " " .. H.quote(wdir .. "/log/reports") .. " "
       .. H.quote(wdir .. "/neutral/catalogs"))
  return wdir
end

local function mapping_xml(rows)
  local out = { '<?xml version="1.0" encoding="UTF-8"?>\n<zon>\n  <catalog_data>\n    <data_map>\n      <property_map>\n' }
  for _, row in ipairs(rows) do
    out[#out + 1] = '        <property tvx="' .. row[1] .. '" pdb="' .. row[2] .. '"/>\n'
  end
  out[#out + 1] = "      </property_map>\n    </data_map>\n  </catalog_data>\n</zon>\n"
  return table.concat(out)
end

-- The rows of the mapping file as "tvx=pdb" texts, in file order.
local function mapping_rows(file)
  local text = H.read_file(file)
  if not text then return { "<no file>" } end
  local rows = {}
  for tvx, pdb in text:gmatch('<property tvx="([^"]*)" pdb="([^"]*)"') do rows[#rows + 1] = tvx .. "=" .. pdb end
  return rows
end

-- Private messages without those of the list functions.
local function step_messages(r)
  local out = {}
  for _, m in ipairs(H.messages(r, "private")) do
    if not m:match("^DEBUG Creating %dD list%.$") then out[#out + 1] = m end
  end
  return out
end

local function run_in(wdir, script, extra)
  local options = { "--wdir", wdir, "--library", wdir }
  for _, o in ipairs(extra or {}) do options[#options + 1] = o end
  return H.run{ options = options, script = script }
end

local DEFAULTS = {
  "@COMP=Part Name", "@PART_NO=Part Number", "COMP=Part Name", "Comp_Height=Height",
  "PART_NO=Part Number", "PINTYPE=PINTYPE", "REF=Ref Designator", "TRANS_REAL_VALUE=Value",
  "toler=Tolerance", "tvx_comps=Part Name",
}

-- The merge: property lists, rows already in the document and default names.
local MERGE_CASES = {
  { name = "no lists, no document: the ten defaults in byte order", expected = DEFAULTS },
  { name = "a listed property, and the user's name for REF",
    existing = { { "REF", "MyRef" } },
    lists = { ["capacitors.prop.list"] = "CAP_VALUE\n" },
    expected = { "@COMP=Part Name", "@PART_NO=Part Number", "CAP_VALUE=", "COMP=Part Name",
                 "Comp_Height=Height", "PART_NO=Part Number", "PINTYPE=PINTYPE", "REF=MyRef",
                 "TRANS_REAL_VALUE=Value", "toler=Tolerance", "tvx_comps=Part Name" } },
  { name = "an empty name of a default property takes the default",
    existing = { { "COMP", "" } }, expected = DEFAULTS },
  { name = "rows outside every list stay, later rows of a name win",
    existing = { { "OLD", "Old Name" }, { "OLD", "Newer" }, { "EMPTY", "" } },
    expected = { "@COMP=Part Name", "@PART_NO=Part Number", "COMP=Part Name", "Comp_Height=Height",
                 "EMPTY=", "OLD=Newer", "PART_NO=Part Number", "PINTYPE=PINTYPE",
                 "REF=Ref Designator", "TRANS_REAL_VALUE=Value", "toler=Tolerance",
                 "tvx_comps=Part Name" } },
  { name = "list lines are trimmed, a blank line is the empty name, lists share names",
    lists = { ["a.prop.list"] = "  PINTYPE  \n\nX\n", ["b.prop.list"] = "X\r\n" },
    expected = { "=", "@COMP=Part Name", "@PART_NO=Part Number", "COMP=Part Name",
                 "Comp_Height=Height", "PART_NO=Part Number", "PINTYPE=PINTYPE",
                 "REF=Ref Designator", "TRANS_REAL_VALUE=Value", "X=", "toler=Tolerance",
                 "tvx_comps=Part Name" } },
  { name = "a name holding a NUL is skipped, not written cut short",
    lists = { ["a.prop.list"] = "PINTYPE\0X\nCAP_\0VALUE\nY\n" },
    expected = { "@COMP=Part Name", "@PART_NO=Part Number", "COMP=Part Name",
                 "Comp_Height=Height", "PART_NO=Part Number", "PINTYPE=PINTYPE",
                 "REF=Ref Designator", "TRANS_REAL_VALUE=Value", "Y=", "toler=Tolerance",
                 "tvx_comps=Part Name" },
    warnings = { "WARN Updating catalog property mapping: property name holds a NUL character, "
                 .. "so following property will be skipped: PINTYPE\\x00X",
                 "WARN Updating catalog property mapping: property name holds a NUL character, "
                 .. "so following property will be skipped: CAP_\\x00VALUE" } },
  { name = "the list of a catalog named with / is read below the directory",
    lists = { ["sub/ics.prop.list"] = "SUB_PROP\n", ["a/b/c.prop.list"] = "DEEP_PROP\n" },
    expected = { "@COMP=Part Name", "@PART_NO=Part Number", "COMP=Part Name", "Comp_Height=Height",
                 "DEEP_PROP=", "PART_NO=Part Number", "PINTYPE=PINTYPE", "REF=Ref Designator",
                 "SUB_PROP=", "TRANS_REAL_VALUE=Value", "toler=Tolerance", "tvx_comps=Part Name" } },
  { name = "only files named <c>.prop.list are read",
    lists = { ["a.PROP.LIST"] = "UPPER\n", [".prop.list"] = "NONAME\n", ["a.prop.list.bak"] = "BAK\n" },
    dirs = { "sub.prop.list" }, expected = DEFAULTS },
}

for _, case in ipairs(MERGE_CASES) do
  local wdir = new_wdir()
  if case.existing then H.write_file(wdir .. "/config/catalog_data_mapping.xml", mapping_xml(case.existing)) end
  for name, text in pairs(case.lists or {}) do
    local file = wdir .. "/neutral/catalogs/" .. name
    H.sh("mkdir -p " .. H.quote(file:match("^(.*)/")))
    H.write_file(file, text)
  end
  for _, name in ipairs(case.dirs or {}) do H.sh("mkdir -p " .. H.quote(wdir .. "/neutral/catalogs/" .. name)) end
  local r = run_in(wdir, [[check_eq(update_catalog_prop_mapping(""), true, "update")]])
  H.check_ran("merge: " .. case.name, r)
  H.check_list("merge: " .. case.name, mapping_rows(wdir .. "/config/catalog_data_mapping.xml"), case.expected)
  if case.warnings then
    local warnings = {}
    for _, m in ipairs(H.messages(r, "translation")) do
      if m:find("^WARN") then warnings[#warnings + 1] = m end
    end
    H.check_list("merge: " .. case.name .. ": warnings", warnings, case.warnings)
  end
end

-- The opening message, the file names read, and nothing from the log directory.
do
  local wdir = new_wdir()
  H.write_file(wdir .. "/neutral/catalogs/ics.prop.list", "PART_NO\n")
  H.sh("mkdir -p " .. H.quote(wdir .. "/neutral/catalogs/sub"))
  H.write_file(wdir .. "/neutral/catalogs/sub/ics.prop.list", "PART_NO\n")
  local r = run_in(wdir, [[check_eq(update_catalog_prop_mapping("ignored"), true, "update")]])
  H.check_ran("update messages", r)
  H.check_list("update messages: private logger", H.messages(r, "private"), {
    "DEBUG Updating catalog property mapping.",
    "DEBUG Updating catalog property mapping: reading property list file:ics.prop.list",
    "DEBUG Updating catalog property mapping: reading property list file:sub/ics.prop.list",
  })
  H.check_list("update messages: translation logger", H.messages(r, "translation"), {})
end

-- Set-up failures of the update; each leaves the document as it was.
local UPDATE_FAILURES = {
  { name = "no neutral catalogs directory", prepare = function(w) H.sh("rm -rf " .. H.quote(w .. "/neutral/catalogs")) end,
    message = function(w) return "ERROR Updating catalog property mapping: neutral catalogs directory does not exist:" .. w .. "/neutral/catalogs" end },
  { name = "log directory refused", options = { "--refuse", "get log" },
    message = function() return "ERROR Updating catalog property mapping: cannot obtain path to the log directory." end },
  { name = "neutral directory refused", options = { "--refuse", "get neutral" },
    message = function() return "ERROR Updating catalog property mapping: cannot obtain path to the neutral directory: " end },
  { name = "configuration directory refused", options = { "--refuse", "get config" },
    message = function() return "ERROR Updating catalog property mapping: cannot obtain path to the configuration directory." end },
  { name = "document does not parse", prepare = function(w) H.write_file(w .. "/config/catalog_data_mapping.xml", "<zon><broken") end,
    message = function(w) return "ERROR Updating catalog property mapping: problems found during parsing catalog data mapping file: " .. w .. "/config/catalog_data_mapping.xml" end },
}
for _, case in ipairs(UPDATE_FAILURES) do
  local wdir = new_wdir()
  if case.prepare then case.prepare(wdir) end
  local before = H.read_file(wdir .. "/config/catalog_data_mapping.xml")
  local r = run_in(wdir, [[check_eq(update_catalog_prop_mapping(""), false, "update fails")]], case.options)
  H.check_ran("update failure: " .. case.name, r)
  local errors = {}
  for _, m in ipairs(H.messages(r, "translation")) do if m:match("^ERROR") then errors[#errors + 1] = m end end
  H.check_list("update failure: " .. case.name .. ": error", errors, { case.message(wdir) })
  H.check_eq("update failure: " .. case.name .. ": file kept", H.read_file(wdir .. "/config/catalog_data_mapping.xml"), before)
end

-- The two-column list: saved rows are trimmed, blank names dropped, a later
-- row of a name wins, and the rows come back sorted.
do
  local wdir = new_wdir()
  local r = run_in(wdir, [[
    local rows = new_2d_list()
    add_two_col_item_to_2d_list(rows, "  REF ", " Ref Designator  ")
    add_two_col_item_to_2d_list(rows, "toler", "")
    add_two_col_item_to_2d_list(rows, "   ", "dropped")
    add_two_col_item_to_2d_list(rows, "REF", "RefDes")
    add_two_col_item_to_2d_list(rows, "@COMP", "Part Name")
    check_eq(save_catalog_property_list(rows), true, "saved")
    local back = get_catalog_property_list()
    check(back ~= "", "read back")
    check_eq(get_2d_list_size(back), 3, "three rows")
    local texts = {}
    for i = 0, 2 do texts[#texts + 1] = get_2d_list_item(back, i, 0) .. "=" .. get_2d_list_item(back, i, 1) end
    check_eq(table.concat(texts, ","), "@COMP=Part Name,REF=RefDes,toler=", "rows back")
  ]])
  H.check_ran("property list round trip", r)
  H.check_list("property list round trip: file", mapping_rows(wdir .. "/config/catalog_data_mapping.xml"),
               { "@COMP=Part Name", "REF=RefDes", "toler=" })
  H.check_list("property list round trip: private logger", step_messages(r),
               { "DEBUG Saving catalog property list.", "DEBUG Obtaining catalog property list." })
end

-- A handle the registry does not hold (or of a one-dimensional list) leaves
-- the user's mapping alone and fails; without a file there is no list.
do
  local wdir = new_wdir()
  local file = wdir .. "/config/catalog_data_mapping.xml"
  H.write_file(file, mapping_xml({ { "REF", "MyRef" } }))
  local r = run_in(wdir, [[
    check_eq(save_catalog_property_list("12345"), false, "unknown RID")
    check_eq(save_catalog_property_list(new_1d_list()), false, "a one-dimensional list")
    os.remove(]] .. string.format("%q", file) .. [[)
    check_eq(get_catalog_property_list(), "", "no file, no list")
  ]])
  H.check_ran("unknown RID", r)
  H.check_list("unknown RID: translation logger", H.messages(r, "translation"), {
    "ERROR Saving catalog property list: unknown RID has been passed.",
    "ERROR Saving catalog property list: unknown RID has been passed.",
    "ERROR Obtaining catalog property list: problems found during parsing catalog data mapping file: " .. file,
  })
end

-- A mapping that cannot be written is a failure with the file's name.
do
  local wdir = new_wdir()
  local file = wdir .. "/config/catalog_data_mapping.xml"
  H.sh("mkdir -p " .. H.quote(file .. "/in_the_way"))
  local r = run_in(wdir, [[
    check_eq(save_catalog_property_list(new_2d_list()), false, "save")
    check_eq(update_catalog_prop_mapping(""), false, "update")
  ]])
  H.check_ran("unwritable mapping", r)
  H.check_list("unwritable mapping: translation logger", H.messages(r, "translation"), {
    "ERROR Saving catalog property list: cannot write catalog data mapping file: " .. file,
    "ERROR Updating catalog property mapping: cannot write catalog data mapping file: " .. file,
  })
end

-- The value lists replace one list of "catalog_val_prop.xml" each, keep the
-- other, and keep items as they are (empty and repeated ones included).
do
  local wdir = new_wdir()
  local file = wdir .. "/config/catalog_val_prop.xml"
  H.sh("cp " .. H.quote(TEMPLATES .. "/catalog_val_prop.xml") .. " " .. H.quote(file))
  local r = run_in(wdir, [[
    local cats = new_1d_list()
    for _, n in ipairs{ "resistors", "", "resistors" } do add_item_to_1d_list(cats, n) end
    check_eq(save_value_catalog_list(cats), true, "catalogs")
    local props = new_1d_list()
    add_item_to_1d_list(props, " VALUE ")
    check_eq(save_value_property_list(props), true, "properties")
    check_eq(save_value_catalog_list(new_1d_list()), true, "empty catalog list")
    check_eq(save_value_catalog_list(cats), true, "catalogs again")
  ]])
  H.check_ran("value lists", r)
  local text = H.read_file(file) or ""
  local cats, props = {}, {}
  for n in text:gmatch('<catalog name="([^"]*)"') do cats[#cats + 1] = n end
  for n in text:gmatch('<kr_property name="([^"]*)"') do props[#props + 1] = n end
  H.check_list("value lists: catalogs", cats, { "resistors", "", "resistors" })
  H.check_list("value lists: properties", props, { " VALUE " })
  H.check_list("value lists: private logger", step_messages(r), {
    "DEBUG Saving value catalog list.", "DEBUG Saving value catalog property list.",
    "DEBUG Saving value catalog list.", "DEBUG Saving value catalog list.",
  })
end

-- Failures of the value lists leave the file untouched.
do
  local wdir = new_wdir()
  local file = wdir .. "/config/catalog_val_prop.xml"
  local r = run_in(wdir, [[
    check_eq(save_value_property_list(new_1d_list()), false, "no file")
    check_eq(save_value_catalog_list("999"), false, "unknown RID")
  ]])
  H.check_ran("value list failures", r)
  H.check_list("value list failures: translation logger", H.messages(r, "translation"), {
    "ERROR Saving value catalog property list: cannot parse file: " .. file,
    "ERROR Saving value catalog list: unknown RID has been passed.",
  })
  H.check("value list failures: fatal of the missing file", H.contains(H.messages(r, "private"),
          "FATAL Configuration file does not exist:'" .. file .. "'"), table.concat(H.messages(r, "private"), "\n"))
  H.check_eq("value list failures: no file made", H.exists(file), false)
end

H.finish()
