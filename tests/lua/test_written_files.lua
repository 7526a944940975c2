-- What the component writes stays readable as what it is: XML documents keep
-- one root and only text XML allows, Tremix lines read back as written,
-- reports and the settings file show outside text escaped, and the steps
-- answer false when they left work undone.
local H = require("harness")

local levels = H.levels

-- True when a strict XML parser takes the file (no recovery).
local function well_formed(path)
  return H.sh("xmllint --noout " .. H.quote(path) .. " >/dev/null 2>&1") == 0
end

local function new_wdir(catalogs)
  local wdir = H.tmpdir()
  for _, d in ipairs{ "config", "log/reports", "neutral/catalogs", "Library/PartsDBLibs" } do
    H.mkdir(wdir .. "/" .. d)
  end
  H.write_file(wdir .. "/config/catalog.list", table.concat(catalogs or {}, "\n") .. "\n")
  H.write_file(wdir .. "/Library/Library.qyc", "LIBRARY Library\n")
  for _, c in ipairs(catalogs or {}) do
    H.write_file(wdir .. "/neutral/catalogs/" .. c .. "_neut.jxf", ".TVX_PART R1\n..TVX_COMP res\n")
  end
  H.write_file(wdir .. "/config/symbol_data.xml",
               '<?xml version="1.0"?>\n<zon><symbol_data><common start="1" stop="1" depth="1"/><partition_data/></symbol_data></zon>\n')
  return wdir
end

local function run(wdir, script, opts)
  opts = opts or {}
  local env, trace = H.tool_env(opts.scenario)
  env.PATH = H.tools .. ":" .. os.getenv("PATH")
  local options = { "--wdir", wdir, "--library", wdir, "--zon-bin", H.tools }
  for _, o in ipairs(opts.options or {}) do options[#options + 1] = o end
  local r = H.run{ options = options, env = env, script = script, args = opts.args }
  return r, H.tool_runs(trace)
end

-- A document whose root is another element than the component's: the step
-- fails with the document's error and the file stays as it was, one root.
local WRONG_ROOT = {
  { name = "value catalog list", file = "catalog_val_prop.xml",
    content = '<?xml version="1.0"?>\n<Zon><catalog_data/></Zon>\n',
    script = [[local rid = new_1d_list(); add_item_to_1d_list(rid, "ics")
check_eq(save_value_catalog_list(rid), false, "refused")]],
    error = "ERROR Saving value catalog list: cannot add data to file: " },
  { name = "symbol path levels", file = "symbol_data.xml",
    content = '<?xml version="1.0"?>\n<Zon><symbol_data><common start="1"/></symbol_data></Zon>\n',
    script = [[check_eq(set_symbol_path_levels(1, 2, 1), false, "refused")]],
    error = "ERROR Setting symbol path levels: cannot set levels in file: " },
}
for _, case in ipairs(WRONG_ROOT) do
  local wdir = new_wdir()
  local file = wdir .. "/config/" .. case.file
  H.write_file(file, case.content)
  local r = run(wdir, case.script)
  H.check_ran("wrong root, " .. case.name, r)
  H.check_eq("wrong root, " .. case.name .. ": file unchanged", H.read_file(file), case.content)
  H.check("wrong root, " .. case.name .. ": one root", well_formed(file))
  H.check("wrong root, " .. case.name .. ": document error",
          H.contains(H.messages(r, "private"), "ERROR Not found element: zon."))
  H.check("wrong root, " .. case.name .. ": step error",
          H.contains(levels(r), case.error .. file))
end

-- Names an XML document cannot hold are reported and left out; the rest is
-- written and the file parses.
do
  local wdir = new_wdir()
  H.write_file(wdir .. "/config/catalog_val_prop.xml", '<?xml version="1.0"?>\n<zon/>\n')
  local r = run(wdir, [[
    local rows = new_2d_list()
    add_two_col_item_to_2d_list(rows, "LATIN\233", "x")
    add_two_col_item_to_2d_list(rows, "ESC\27", "y")
    add_two_col_item_to_2d_list(rows, "GOOD", "Good")
    check_eq(save_catalog_property_list(rows), true, "saved")
    local values = new_1d_list()
    add_item_to_1d_list(values, "bad\1")
    add_item_to_1d_list(values, "ics")
    check_eq(save_value_catalog_list(values), true, "value list")
  ]])
  H.check_ran("unwritable names", r)
  local mapping = wdir .. "/config/catalog_data_mapping.xml"
  H.check("unwritable names: mapping parses", well_formed(mapping))
  H.check("unwritable names: good row kept", (H.read_file(mapping) or ""):find('tvx="GOOD" pdb="Good"', 1, true) ~= nil)
  H.check_list("unwritable names: warnings", levels(r, nil, "^WARN"), {
    "WARN Saving catalog property list: property name cannot be written to an XML file, so following property will be skipped: ESC\\x1b -> y",
    "WARN Saving catalog property list: property name cannot be written to an XML file, so following property will be skipped: LATIN\\xe9 -> x",
    "WARN Saving value catalog list: name cannot be written to an XML file, so it will be skipped: bad\\x01",
  })
  local values = wdir .. "/config/catalog_val_prop.xml"
  H.check("unwritable names: value list parses", well_formed(values))
  H.check("unwritable names: value kept", (H.read_file(values) or ""):find('name="ics"', 1, true) ~= nil)
end

-- The symbol data mapping and the partitions leave out, with a warning,
-- what the document cannot hold.
do
  local wdir = new_wdir()
  H.write_file(wdir .. "/config/symbol_data_mapping.xml",
               '<?xml version="1.0"?>\n<zon><symbol_data><data_map id="default"/></symbol_data></zon>\n')
  local r = run(wdir, [[
    local rows = new_2d_list()
    add_two_col_item_to_2d_list(rows, "REF\27", "Ref")
    add_two_col_item_to_2d_list(rows, "VALUE", "Val")
    check_eq(save_symbol_property_list(rows), true, "properties")
    local parts = new_2d_list()
    add_two_col_item_to_2d_list(parts, "gates", "g\255")
    add_two_col_item_to_2d_list(parts, "passives", "p")
    -- A rename that is not UTF-8 text is refused where it is given.
    check_eq(save_symbol_partition_list(parts), false, "partitions")
  ]])
  H.check_ran("unwritable symbol names", r)
  for _, f in ipairs{ "symbol_data_mapping.xml", "symbol_data.xml" } do
    H.check("unwritable symbol names: " .. f .. " parses", well_formed(wdir .. "/config/" .. f))
  end
  H.check("unwritable symbol names: good property kept",
          (H.read_file(wdir .. "/config/symbol_data_mapping.xml") or ""):find('qo="VALUE"', 1, true) ~= nil)
  H.check("unwritable symbol names: good partition kept",
          (H.read_file(wdir .. "/config/symbol_data.xml") or ""):find('name="passives"', 1, true) ~= nil)
  local warnings = levels(r, nil, "^WARN")
  H.check("unwritable symbol names: property warned", #warnings == 1 and warnings[1]:find("REF\\x1b -> Ref", 1, true) ~= nil,
          table.concat(warnings, "\n"))
  local errors = levels(r, nil, "^ERROR")
  H.check("unwritable symbol names: rename refused", #errors == 1 and errors[1]:find('gates: "g\\xff"', 1, true) ~= nil,
          table.concat(errors, "\n"))
end

-- Report lines show control characters and bytes that are not UTF-8 as the
-- messages do; a CR in a converter's log line cannot start a line of its own.
do
  local wdir = new_wdir({ "ics" })
  H.mkdir(wdir .. "/log/tvx2pdb_logs")
  H.write_file(wdir .. "/neutral/catalogs/ics.jxf", "")
  H.write_file(wdir .. "/log/tvx2pdb_logs/tvx2pdb_ics.log",
               "ERROR: part 74HC00\rERROR: forged\n" .. "ERROR: symbol \27[2J\tname \255\n")
  local r = run(wdir, [[check_eq(verify_tvx2pdb(), true, "verified")]])
  H.check_ran("report escapes", r)
  local report = H.read_file(wdir .. "/log/reports/verify_pdb.txt") or ""
  H.check("report escapes: CR", report:find("ERROR: part 74HC00\\x0dERROR: forged\n", 1, true) ~= nil, report)
  H.check("report escapes: ESC, tab kept, byte", report:find("ERROR: symbol \\x1b[2J\tname \\xff\n", 1, true) ~= nil, report)
  H.check("report escapes: no raw control", not report:find("[\r\27]"))
end

-- A catalog name that is not UTF-8 shows escaped in both sections of the
-- parts database report.
do
  local wdir = new_wdir({ "ics\233" })
  H.mkdir(wdir .. "/log/tvx2pdb_logs")
  H.write_file(wdir .. "/log/tvx2pdb_logs/tvx2pdb_ics\233.log", "ERROR: part R1\n")
  local r = run(wdir, [[check_eq(verify_tvx2pdb(), true, "verified")]])
  H.check_ran("report escapes a catalog name", r)
  local report = H.read_file(wdir .. "/log/reports/verify_pdb.txt") or ""
  H.check("report escapes a catalog name: missing output",
          report:find("does not exist for the following catalog: ics\\xe9\n", 1, true) ~= nil, report)
  H.check("report escapes a catalog name: log section", report:find("--- Catalog: ics\\xe9\n", 1, true) ~= nil, report)
end

-- The path depth report lists colliding symbols with their directories as
-- the messages show them.
do
  local root, wdir = H.tmpdir(), H.tmpdir()
  for _, d in ipairs{ "config", "log/reports", "neutral/catalogs" } do H.mkdir(wdir .. "/" .. d) end
  H.mkdir(root .. "/comps")
  H.write_file(root .. "/orb_library_definition.library_definition",
               "source \"lib\" {\n  comps $LIB/comps -tvx_component\n}\n")
  H.write_file(root .. "/location_map", "TVX_LOCATION_MAP_1\n$LIB\n" .. root .. "\n")
  H.write_file(wdir .. "/config/catalog.list", "cat1\n")
  H.write_file(wdir .. "/neutral/catalogs/cat1.sym_list.caf", ".QO_SYMBOL_PATH " .. root .. "/comps/x/c/res\n"
               .. ".QO_SYMBOL_PATH " .. root .. "/comps/y\233/c/res\n")
  local r = H.run{ options = { "--wdir", wdir, "--library", root }, args = { "lib", root .. "/location_map", root },
                   script = [[
    check_eq(set_catalog_symbols_only(true), true, "catalog symbols only")
    check_eq(report_symbol_duplicates_from_path_depth(arg[1], arg[2], arg[3]), true, "report")
  ]] }
  H.check_ran("depth report escapes", r)
  local report = H.read_file(wdir .. "/log/reports/symbol_path_depth_report.txt") or ""
  H.check("depth report escapes: directory", report:find("\n" .. root .. "/comps/y\\xe9/c\tres\n", 1, true) ~= nil, report)
end

-- The catalog verification shows a catalog name and the converter's lines
-- escaped in the same way.
do
  local F = require("catalog_fixture")
  local a = F.area({ "ics\233" })
  H.mkdir(a.neutral)
  H.write_file(a.wdir .. "/log/vorpex.log", "Error: part 74HC00\rERROR: forged\n")
  local r = F.run(a, [[check_eq(verify_catalogs("example", arg[1], arg[2]), true, "verified")]])
  H.check_ran("catalog report escapes", r)
  local report = H.read_file(a.report) or ""
  H.check("catalog report escapes: name", report:find("has not been saved: ics\\xe9\n", 1, true) ~= nil, report)
  H.check("catalog report escapes: log line", report:find("Error: part 74HC00\\x0dERROR: forged\n", 1, true) ~= nil, report)
end

-- One answer for a catalog name that leads out of its directory: both
-- verifications log the refusal and answer false.
do
  local wdir = new_wdir({ "ics" })
  H.write_file(wdir .. "/config/catalog.list", "../x\nics\n")
  H.mkdir(wdir .. "/log/tvx2pdb_logs")
  local r = run(wdir, [[check_eq(verify_tvx2pdb(), false, "verify_tvx2pdb")]])
  H.check_ran("refused catalog name: verify_tvx2pdb", r)
  H.check("refused catalog name: verify_tvx2pdb logged", H.contains(levels(r),
          'ERROR Verifying tvx2pdb data: catalog "../x" is skipped: it leads out of its directory.'))
  H.check("refused catalog name: report written", H.exists(wdir .. "/log/reports/verify_pdb.txt"))
end

-- Extra tvx2pdb options: what an interpreter would expand goes through as it
-- stands, since the process layer never expands it.
for _, extra in ipairs{ "%PATH%", "-q!", "`id`", "$HOME" } do
  local wdir = new_wdir({ "ics" })
  local r, runs = run(wdir, [[check_eq(run_tvx_to_pdb(arg[1]), true, "ran")]], { args = { extra } })
  H.check_ran("expansion characters " .. extra, r)
  H.check_eq("expansion characters " .. extra .. ": one run", #runs, 1)
  local line = H.command_lines(r)[1] or ""
  H.check("expansion characters " .. extra .. ": as written", line:find(" -z -x -o " .. extra .. " -m ", 1, true) ~= nil, line)
end

-- A catalog that is skipped keeps the results of its earlier run: "-p"
-- without the geometry pin list runs nothing and removes nothing.
do
  local wdir = new_wdir({ "ics", "res" })
  local r = run(wdir, [[check_eq(run_tvx_to_pdb(""), true, "first")]])
  H.check_ran("skipped catalogs: first run", r)
  r = run(wdir, [[check_eq(run_tvx_to_pdb("-p"), true, "second")
check_eq(import_pdb_to_qyc(), true, "import")]])
  H.check_ran("skipped catalogs: second run", r)
  for _, c in ipairs{ "ics", "res" } do
    H.check("skipped catalogs: " .. c .. " output kept", H.exists(wdir .. "/neutral/catalogs/" .. c .. ".jxf"))
    H.check("skipped catalogs: " .. c .. " log kept", H.exists(wdir .. "/log/tvx2pdb_logs/tvx2pdb_" .. c .. ".log"))
  end
  H.check_eq("skipped catalogs: nothing missing at import", #levels(r, nil, "^ERROR Importing"), 0)
end

-- The settings file: a value holding a line end stays on its line.
do
  local wdir = new_wdir()
  local r = run(wdir, [[set_lib_unit("mm\ntranslator=forged\27")]])
  H.check_ran("settings escaped", r)
  local text = H.read_file(r.dir .. "/settings.txt") or ""
  H.check("settings escaped: one line", text:find("=mm\\x0atranslator=forged\\x1b\n", 1, true) ~= nil, text)
  local _, keys = ("\n" .. text):gsub("\ntranslator=", "")
  H.check("settings escaped: no second translator line", keys <= 1, text)
end

-- A NUL in a Lua argument is refused on the translation logger too.
do
  local wdir = new_wdir()
  local r = run(wdir, [[check_eq(save_value_catalog_list("a\0b"), false, "refused")]])
  H.check_ran("NUL argument", r)
  local message = "ERROR Text holds a NUL character, so the call is refused: a\\x00b"
  H.check("NUL argument: init logger", H.contains(H.messages(r, "init"), message))
  H.check("NUL argument: translation logger", H.contains(H.messages(r, "translation"), message))
end

H.finish()
