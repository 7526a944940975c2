-- save_catalogs and use_part_no_prop through the stand-in host and the vorpex
-- stand-in: the exact command lines, the shared converter log, exit codes and
-- refused catalog names.
local H = require("harness")

local F = require("catalog_fixture")
local example, area, run = F.example, F.area, F.run

local SAVE = [[check_eq(save_catalogs("example", arg[1], arg[2]), %s, "save_catalogs")
check_eq(host.private_depth(), 0, "private loggers closed")]]
local function save(result) return SAVE:format(tostring(result)) end

local command_lines = H.command_lines

-- The vorpex line of one catalog, written out whole: {T} is the converters'
-- directory, {C} the catalog directory, {N} the neutral files' stem, {W} the
-- working directory, {M} the location map, {P} " -w" or nothing. Each operand
-- is quoted here by hand where the fixture puts a blank in it, so that the
-- test and the code can disagree about the quoting.
local VORPEX_LINE = 'ksh -c "{T}/vorpex.exe -i {C} -o {N}_neut.jxf -s TVX -d TVX2PDB -m {M}'
    .. ' -z {N}.prop.list -y {N}.sym_list.caf -v {W}/config/catalog_val_prop.xml'
    .. ' -e {W}/config/excluded_parts.caf -r {W}/log/rejected_parts.caf{P} >> {W}/log/vorpex.log 2>&1"'
-- A blank in the working directory: every operand below it quoted.
local VORPEX_LINE_BLANK_WDIR = 'ksh -c "{T}/vorpex.exe -i {C} -o "{N}_neut.jxf" -s TVX -d TVX2PDB -m {M}'
    .. ' -z "{N}.prop.list" -y "{N}.sym_list.caf" -v "{W}/config/catalog_val_prop.xml"'
    .. ' -e "{W}/config/excluded_parts.caf" -r "{W}/log/rejected_parts.caf"{P} >> "{W}/log/vorpex.log" 2>&1"'
-- A blank in the library's path: the catalog directory quoted.
local VORPEX_LINE_BLANK_LIBRARY = H.replace_all(VORPEX_LINE, " -i {C} ", ' -i "{C}" ')

local function vorpex_line(form, a, name, part_no)
  local values = { T = H.tools, C = a.library .. "/catalogs" .. (name == "" and "" or "/" .. name),
                   N = a.wdir .. "/neutral/catalogs/" .. name, W = a.wdir, M = a.map,
                   P = part_no and " -w" or "" }
  return (form:gsub("{(%u)}", function(k) return values[k] end))
end

-- The arguments vorpex receives for one catalog.
local function vorpex_args(a, name, part_no)
  local n = a.wdir .. "/neutral/catalogs/" .. name
  local args = { "-i", a.library .. "/catalogs" .. (name == "" and "" or "/" .. name),
                 "-o", n .. "_neut.jxf", "-s", "TVX", "-d", "TVX2PDB", "-m", a.map,
                 "-z", n .. ".prop.list", "-y", n .. ".sym_list.caf",
                 "-v", a.wdir .. "/config/catalog_val_prop.xml",
                 "-e", a.wdir .. "/config/excluded_parts.caf",
                 "-r", a.wdir .. "/log/rejected_parts.caf" }
  if part_no then args[#args + 1] = "-w" end
  return args
end

-- Three catalogs, the second failing with code 3, in a working directory
-- with a blank: three runs, one error naming the second catalog, result true;
-- one converter log holding the three outputs, each followed by an empty line.
do
  local a = area({ "capacitors", "  ics  ", "resistors" }, { wdir = "my work" })
  H.write_file(a.wdir .. "/log/vorpex.log", "left by an earlier call\n")
  local r, runs = run(a, save(true), { scenario = "vorpex.exe:catalogs/ics exit 3\n" })
  H.check_ran("three catalogs", r)
  H.check_list("three catalogs: command lines", command_lines(r), {
    vorpex_line(VORPEX_LINE_BLANK_WDIR, a, "capacitors"), vorpex_line(VORPEX_LINE_BLANK_WDIR, a, "ics"),
    vorpex_line(VORPEX_LINE_BLANK_WDIR, a, "resistors") })
  H.check_list("three catalogs: translation logger", H.messages(r, "translation"), {
    "INFO Saving catalog: capacitors",
    "INFO Saving catalog: ics",
    "ERROR Vorpex program failed for catalog: " .. a.library .. "/catalogs/ics. Returned code: 3",
    "INFO Saving catalog: resistors",
  })
  H.check_eq("three catalogs: opening message first",
             H.messages(r, "private")[1], "DEBUG Saving catalogs to neutral format.")
  H.check_eq("three catalogs: runs", #runs, 3)
  for i, name in ipairs{ "capacitors", "ics", "resistors" } do
    local run_ = runs[i] or { args = {}, env = {} }
    H.check_list("three catalogs: arguments of " .. name, run_.args, vorpex_args(a, name))
    H.check("three catalogs: source-system environment of " .. name,
            H.contains(run_.env, "TVX_HOME=" .. a.base .. "/korm/tvx"), table.concat(run_.env, "\n"))
  end
  local n = a.wdir .. "/neutral/catalogs/"
  H.check_eq("three catalogs: converter log", H.read_file(a.wdir .. "/log/vorpex.log"),
    "vorpex: converting catalog " .. a.library .. "/catalogs/capacitors\n"
    .. "vorpex: 2 part(s) written to " .. n .. "capacitors_neut.jxf\n\n"
    .. "vorpex: converting catalog " .. a.library .. "/catalogs/ics\n"
    .. "vorpex: 4 part(s) written to " .. n .. "ics_neut.jxf\n\n"
    .. "vorpex: converting catalog " .. a.library .. "/catalogs/resistors\n"
    .. "vorpex: 2 part(s) written to " .. n .. "resistors_neut.jxf\n\n")
  for _, name in ipairs{ "capacitors_neut.jxf", "ics.prop.list", "resistors.sym_list.caf" } do
    H.check("three catalogs: output " .. name, H.exists(n .. name))
  end
end

-- The PART_NO switch: only the exact value "1" adds " -w"; use_part_no_prop
-- stores "1" or "0", and nothing without a working directory.
do
  for _, case in ipairs{ { value = "1", part_no = true }, { value = " 1", part_no = false },
                         { value = "true", part_no = false }, { value = "0", part_no = false } } do
    local a = area({ "resistors" })
    local r, runs = run(a, save(true), { options = { "--set", "catalog use PART_NO=" .. case.value } })
    local name = "PART_NO setting [" .. case.value .. "]"
    H.check_ran(name, r)
    H.check_list(name .. ": command line", command_lines(r), { vorpex_line(VORPEX_LINE, a, "resistors", case.part_no) })
    H.check_list(name .. ": arguments", (runs[1] or { args = {} }).args, vorpex_args(a, "resistors", case.part_no))
  end

  local a = area({})
  local r = run(a, [[
    use_part_no_prop(true)
    check_eq(host.get_setting("catalog use PART_NO"), "1", "true stores 1")
    use_part_no_prop(false)
    check_eq(host.get_setting("catalog use PART_NO"), "0", "false stores 0")
    check_eq(host.private_depth(), 0, "private loggers closed")
  ]])
  H.check_ran("use_part_no_prop", r)
  H.check_list("use_part_no_prop: private logger", H.messages(r, "private"), {
    "DEBUG Setting catalog swapping tvx_index with PART_NO to: 1",
    "DEBUG Setting catalog swapping tvx_index with PART_NO to: 0" })
  H.check_list("use_part_no_prop: translation logger", H.messages(r, "translation"), {})

  local r2 = H.run{ script = [[use_part_no_prop(true)]] }
  H.check_ran("use_part_no_prop without working directory", r2)
  H.check_eq("use_part_no_prop without working directory: nothing stored",
             r2.settings["catalog use PART_NO"], nil)
end

-- A library path with a blank: its operands are quoted and still reach the
-- converter one argument each. An empty line of the list runs the catalog
-- directory itself with outputs named after the empty name.
do
  local lib = H.tmpdir() .. "/my lib"
  H.sh("cp -r " .. H.quote(example) .. " " .. H.quote(lib))
  local a = area({ "ics", "" }, { library = lib })
  local r, runs = run(a, save(true))
  H.check_ran("blank in library path", r)
  H.check_list("blank in library path: command lines", command_lines(r),
               { vorpex_line(VORPEX_LINE_BLANK_LIBRARY, a, "ics"), vorpex_line(VORPEX_LINE_BLANK_LIBRARY, a, "") })
  H.check_list("blank in library path: arguments", (runs[1] or { args = {} }).args, vorpex_args(a, "ics"))
  H.check_list("empty catalog name: arguments", (runs[2] or { args = {} }).args, vorpex_args(a, ""))
  H.check_list("empty catalog name: translation logger", H.messages(r, "translation"), {
    "INFO Saving catalog: ics",
    "INFO Saving catalog: ",
    "ERROR Vorpex program failed for catalog: " .. lib .. "/catalogs. Returned code: 3",
  })
end

-- Catalog names are operands and file names: a name with shell characters is
-- one ordinary argument and runs nothing else; absolute names, ".." elements
-- and double quotes are refused with an error, the others still run, and the
-- result is false.
do
  local odd = "a;b$c`d|e>f"
  local a = area({ odd, "/etc", "..\\up", "sub/../../up", 'with"quote', "resistors" })
  local r, runs = run(a, save(false))
  H.check_ran("catalog names", r)
  H.check_eq("catalog names: runs", #runs, 2)
  H.check_list("catalog names: shell characters are one argument", (runs[1] or { args = {} }).args,
               vorpex_args(a, odd))
  H.check_list("catalog names: the good catalog still runs", (runs[2] or { args = {} }).args,
               vorpex_args(a, "resistors"))
  local refused = function(name)
    return "ERROR Saving catalogs to neutral format: catalog \"" .. name .. "\" is skipped: it leads out of its directory."
  end
  H.check_list("catalog names: translation logger", H.messages(r, "translation"), {
    "INFO Saving catalog: " .. odd,
    "ERROR Vorpex program failed for catalog: " .. example .. "/catalogs/" .. odd .. ". Returned code: 3",
    refused("/etc"),
    "ERROR Saving catalogs to neutral format: catalog \"..\\up\" is skipped: it holds a backslash, which every "
        .. "later path reads as a directory separator.",
    refused("sub/../../up"),
    "ERROR Saving catalogs to neutral format: catalog \"with\"quote\" is skipped: it holds a double quote, which no "
        .. "converter line can carry.",
    "INFO Saving catalog: resistors",
  })
  H.check("catalog names: nothing outside the neutral directory", not H.exists(a.wdir .. "/up_neut.jxf"))

  -- A bare | or > would be read as an operator of the line: operands holding
  -- one are quoted even where the line's own form would leave them bare.
  local b = area({ "p|q", "r>s^t" })
  local r2, runs2 = run(b, save(true))
  H.check_ran("operator characters", r2)
  local lines = command_lines(r2)
  H.check_eq("operator characters: runs", #runs2, 2)
  H.check("operator characters: quoted catalog operand",
          (lines[1] or ""):find(' -i "' .. example .. '/catalogs/p|q" -o "' .. b.wdir
                                .. '/neutral/catalogs/p|q_neut.jxf" ', 1, true) ~= nil, lines[1])
  H.check_list("operator characters: arguments", (runs2[2] or { args = {} }).args, vorpex_args(b, "r>s^t"))
  -- A tab is a control character: no line file carries it safely, so the
  -- catalog is skipped before anything runs, and the result is false.
  local c = area({ "u\tv" })
  local r3, runs3 = run(c, save(false))
  H.check_ran("tab in a catalog name", r3)
  H.check_eq("tab in a catalog name: runs", #runs3, 0)
  H.check("tab in a catalog name: skipped", H.contains(H.messages(r3, "translation"),
          "ERROR Saving catalogs to neutral format: catalog \"u\tv\" is skipped: it holds a control character, "
          .. "which no line file or converter script can carry."), table.concat(H.messages(r3, "translation"), "\n"))
end

-- A catalog named with "/" goes through every catalog step: converted,
-- verified, its symbol list completed and its properties mapped.
do
  local lib = H.tmpdir() .. "/lib"
  H.sh("cp -r " .. H.quote(example) .. " " .. H.quote(lib) .. " && mkdir " .. H.quote(lib .. "/catalogs/sub")
       .. " && mv " .. H.quote(lib .. "/catalogs") .. "/ics.* " .. H.quote(lib .. "/catalogs/sub"))
  local a = area({ "sub/ics", "resistors" }, { library = lib })
  local r = run(a, save(true) .. "\n" .. [[
    check_eq(verify_catalogs("example", arg[1], arg[2]), true, "verified")
    check_eq(update_catalog_symbol_lists("example", arg[1], arg[2]), true, "symbol lists")
    check_eq(update_catalog_prop_mapping(""), true, "property mapping")
  ]])
  H.check_ran("catalog name with /", r)
  local rule = string.rep("-", 79)
  H.check_eq("catalog name with /: report", H.read_file(a.wdir .. "/log/reports/verify_catalogs.txt"),
             rule .. "\n Problems related due to absence of neutral catalog data files\n" .. rule .. "\n\n"
             .. rule .. "\n Problems found by the vorpex tool\n" .. rule .. "\n")
  H.check("catalog name with /: pin maps", (H.read_file(a.neutral .. "/sub/ics.sym_list.caf") or ""):find(
          "LOGIC_PIN_MAP", 1, true) ~= nil)
  local mapping = H.read_file(a.wdir .. "/config/catalog_data_mapping.xml") or ""
  for _, property in ipairs{ "FUNCTION", "SUPPLY", "TOLERANCE" } do
    H.check("catalog name with /: property " .. property, mapping:find('tvx="' .. property .. '"', 1, true) ~= nil, mapping)
  end
end

-- Preparation failures: nothing runs, the old converter log stays.
do
  local a = area({ "ics" })
  H.write_file(a.wdir .. "/log/vorpex.log", "kept\n")
  local cases = {
    { name = "no configuration name", options = { "--config", "" },
      message = "ERROR Saving catalogs to neutral format: cannot obtain path to the configuration directory." },
    { name = "log refused", options = { "--refuse", "get log" },
      message = "ERROR Saving catalogs to neutral format: cannot obtain path to the log directory." },
    { name = "neutral refused", options = { "--refuse", "get neutral" },
      message = "ERROR Saving catalogs to neutral format: cannot obtain path to the neutral directory: " },
  }
  for _, case in ipairs(cases) do
    local r, runs = run(a, save(false), { options = case.options })
    H.check_ran(case.name, r)
    H.check_list(case.name .. ": translation logger", H.messages(r, "translation"), { case.message })
    H.check_eq(case.name .. ": no run", #runs, 0)
  end
  os.remove(a.wdir .. "/config/catalog.list")
  local r, runs = run(a, save(false))
  H.check_list("no catalog list: translation logger", H.messages(r, "translation"), {
    "ERROR Saving catalogs to neutral format: cannot read catalog list file: " .. a.wdir .. "/config/catalog.list" })
  H.check_eq("no catalog list: no run", #runs, 0)
  H.check_eq("preparation failures: old log kept", H.read_file(a.wdir .. "/log/vorpex.log"), "kept\n")

  -- A file in the neutral catalogs directory's place: it cannot be made.
  H.write_file(a.wdir .. "/config/catalog.list", "ics\n")
  H.sh("rm -rf " .. H.quote(a.neutral))
  H.write_file(a.neutral, "not a directory\n")
  local rn, runsn = run(a, save(false))
  H.check_list("neutral catalogs not creatable: translation logger", H.messages(rn, "translation"), {
    "ERROR Cannot create directory: " .. a.neutral })
  H.check_eq("neutral catalogs not creatable: no run", #runsn, 0)
  H.check_eq("neutral catalogs not creatable: old log kept", H.read_file(a.wdir .. "/log/vorpex.log"), "kept\n")
  os.remove(a.neutral)

  -- An empty list runs nothing, removes the old log and succeeds.
  H.write_file(a.wdir .. "/config/catalog.list", "")
  local r2, runs2 = run(a, save(true))
  H.check_ran("empty list", r2)
  H.check_eq("empty list: no run", #runs2, 0)
  H.check("empty list: old log removed", not H.exists(a.wdir .. "/log/vorpex.log"))
end

-- A converter that cannot be started: its message, and the step goes on.
do
  local a = area({ "ics", "resistors" })
  local r, runs = run(a, save(true), { options = { "--zon-bin", a.base .. "/no-tools" } })
  H.check_ran("missing converter", r)
  local program = a.base .. "/no-tools/vorpex.exe"
  H.check_list("missing converter: translation logger", H.messages(r, "translation"), {
    "INFO Saving catalog: ics", "ERROR " .. program .. " cannot be loaded.",
    "INFO Saving catalog: resistors", "ERROR " .. program .. " cannot be loaded." })
  H.check_eq("missing converter: no run", #runs, 0)
end

-- The child environment cannot be made: the step stops at the first catalog.
do
  local a = area({ "ics", "resistors" })
  local r, runs = run(a, save(false), { options = { "--refuse", "get korm installation path" } })
  H.check_ran("no source-system environment", r)
  H.check_list("no source-system environment: translation logger", H.messages(r, "translation"), {
    "INFO Saving catalog: ics", "ERROR Cannot obtain KORM's TVX_HOME directory." })
  H.check_eq("no source-system environment: no run", #runs, 0)
end

-- A step that stops before the first catalog's run leaves that catalog's
-- files of an earlier call as it leaves those of the others.
do
  local a = area({ "ics", "resistors" })
  H.check_ran("good save before a stopped one", run(a, save(true)))
  local r = run(a, save(false), { options = { "--refuse", "get korm installation path" } })
  H.check_ran("stopped save after a good one", r)
  for _, leaf in ipairs{ "ics_neut.jxf", "ics.prop.list", "ics.sym_list.caf", "resistors_neut.jxf" } do
    H.check("stopped save after a good one: " .. leaf .. " kept", H.exists(a.neutral .. "/" .. leaf))
  end
end

H.finish()
