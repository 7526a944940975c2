-- The parts database through the stand-in host and converters: the tvx2pdb
-- command lines and the directories the tool ran in, the kept logs, the
-- verification report and the import with its partition file names.
local H = require("harness")

local bs = H.backslashes

local tool_runs = H.tool_runs

local commands = H.command_lines

local levels = H.levels

local function symbol_data(depth)
  return '<?xml version="1.0"?>\n<zon><symbol_data><common start="1" stop="2" depth="' .. depth
      .. '"/><partition_data/></symbol_data></zon>\n'
end

-- A working directory with the given catalogs' neutral files and, unless
-- told otherwise, a symbol configuration of depth 1.
local function new_wdir(catalogs, opts)
  opts = opts or {}
  local wdir = H.tmpdir() .. (opts.suffix or "")
  for _, d in ipairs{ "config", "log/reports", "neutral/catalogs", "Library/PartsDBLibs" } do
    H.sh("mkdir -p " .. H.quote(wdir .. "/" .. d))
  end
  H.write_file(wdir .. "/config/catalog.list", table.concat(opts.list or catalogs, "\n") .. "\n")
  H.write_file(wdir .. "/Library/Library.qyc", "LIBRARY Library\n")
  for _, c in ipairs(catalogs) do
    H.sh("mkdir -p " .. H.quote((wdir .. "/neutral/catalogs/" .. c):match("^(.*)/")))
    H.write_file(wdir .. "/neutral/catalogs/" .. c .. "_neut.jxf",
                 ".TVX_PART R1\n..TVX_COMP res\n..TVX_GEOM r0603\n.TVX_PART R2\n..TVX_COMP res\n")
  end
  if opts.symbol_data ~= false then
    H.write_file(wdir .. "/config/symbol_data.xml", opts.symbol_data or symbol_data(1))
  end
  return wdir
end


-- Runs one host in `wdir`; opts.status, opts.name as H.run takes them;
-- returns its result and the tools' runs.
local function run(wdir, script, opts)
  opts = opts or {}
  local env, trace = H.tool_env(opts.scenario)
  env.PATH = opts.path or (H.tools .. ":" .. os.getenv("PATH"))
  local options = { "--wdir", wdir, "--library", wdir, "--zon-bin", opts.bin or H.tools }
  for _, o in ipairs(opts.options or {}) do options[#options + 1] = o end
  local r = H.run{ options = options, env = env, script = script, args = opts.args,
                   status = opts.status, name = opts.name }
  return r, tool_runs(trace)
end

-- The tvx2pdb line of a catalog, written out whole: {W} is the working
-- directory, {T} the converters' directory, both with backslashes, and each
-- operand is quoted here by hand where it holds a blank, so that the test
-- and the code can disagree about the quoting.
local TVX_LINE = 'cmd /c "{T}\\tvx2pdb.exe {O} -m {W}\\neutral\\symbol_lists {W}\\config\\tvx.caf'
    .. ' {W}\\neutral\\catalogs\\{C}_neut.jxf {W}\\neutral\\catalogs\\{C}.jxf {D} 0 dummy dummy'
    .. ' {W}\\neutral\\symbols_{D} {W}\\Library\\Library.qyc dummy {W}\\log\\rejected_parts.caf'
    .. ' {W}\\config\\symbol_partitions.caf {W}\\Library\\Library.qyc"'
-- With a blank in the working directory: every operand below it quoted.
local TVX_LINE_BLANK_WDIR = 'cmd /c "{T}\\tvx2pdb.exe {O} -m "{W}\\neutral\\symbol_lists" "{W}\\config\\tvx.caf"'
    .. ' "{W}\\neutral\\catalogs\\{C}_neut.jxf" "{W}\\neutral\\catalogs\\{C}.jxf" {D} 0 dummy dummy'
    .. ' "{W}\\neutral\\symbols_{D}" "{W}\\Library\\Library.qyc" dummy "{W}\\log\\rejected_parts.caf"'
    .. ' "{W}\\config\\symbol_partitions.caf" "{W}\\Library\\Library.qyc""'
-- With a blank in the converters' directory: only the program quoted.
local TVX_LINE_BLANK_BIN = H.replace_all(TVX_LINE, [[{T}\tvx2pdb.exe]], [["{T}\tvx2pdb.exe"]])
-- With "-p": the geometry pin list in the library's place and "dummy" last.
local TVX_LINE_PIN_LIST = 'cmd /c "{T}\\tvx2pdb.exe {O} -m {W}\\neutral\\symbol_lists {W}\\config\\tvx.caf'
    .. ' {W}\\neutral\\catalogs\\{C}_neut.jxf {W}\\neutral\\catalogs\\{C}.jxf {D} 0 dummy dummy'
    .. ' {W}\\neutral\\symbols_{D} {W}\\config\\geomPinList.caf dummy {W}\\log\\rejected_parts.caf'
    .. ' {W}\\config\\symbol_partitions.caf dummy"'

-- The line of `form` for catalog c in wdir; opts.options (default
-- "-z -x -o"), opts.depth (default 1), opts.bin (default the built tools).
local function tvx_line(form, wdir, c, opts)
  opts = opts or {}
  local values = { W = bs(wdir), T = bs(opts.bin or H.tools), C = bs(c),
                   O = opts.options or "-z -x -o", D = tostring(opts.depth or 1) }
  return (form:gsub("{(%u)}", function(k) return values[k] end))
end

local RUN = [[check_eq(run_tvx_to_pdb(arg[1] or ""), true, "run_tvx_to_pdb")
check_eq(host.private_depth(), 0, "private loggers closed")]]

-- Two catalogs: two runs with the same options, in the log directory, the
-- current directory given back, each log kept under its catalog's name.
do
  local wdir = new_wdir({ "resistors", "capacitors" }, { symbol_data = false })
  local r, runs = run(wdir, [[
    local before = io.popen("pwd"):read("*l")
    check_eq(run_tvx_to_pdb(""), true, "run")
    check_eq(io.popen("pwd"):read("*l"), before, "current directory given back")
  ]])
  H.check_ran("two catalogs", r)
  H.check_list("two catalogs: command lines", commands(r),
               { tvx_line(TVX_LINE, wdir, "resistors"), tvx_line(TVX_LINE, wdir, "capacitors") })
  H.check_eq("two catalogs: runs", #runs, 2)
  for i, c in ipairs{ "resistors", "capacitors" } do
    H.check_eq("two catalogs: " .. c .. ": tool ran in the log directory", runs[i] and runs[i].cwd, wdir .. "/log")
    H.check_eq("two catalogs: " .. c .. ": output operand", runs[i] and runs[i].args[8], wdir .. "/neutral/catalogs/" .. c .. ".jxf")
    H.check("two catalogs: " .. c .. ": output", H.exists(wdir .. "/neutral/catalogs/" .. c .. ".jxf"))
    H.check("two catalogs: " .. c .. ": kept log", H.exists(wdir .. "/log/tvx2pdb_logs/tvx2pdb_" .. c .. ".log"))
  end
  H.check_eq("two catalogs: converter log moved", H.exists(wdir .. "/log/tvx2pdb.txt"), false)
  H.check_list("two catalogs: messages", levels(r), {
    "ERROR Loading symbols configuration file: symbol data file does not exist: " .. wdir .. "/config/symbol_data.xml",
    "WARN Running tvx2pdb tool: symbol configuration data cannot be obtained from:" .. wdir .. "/config/symbol_data.xml",
    "INFO Processing neutral data for catalog: resistors",
    "INFO Processing neutral data for catalog: capacitors",
  })
  H.check_eq("two catalogs: opening message", H.messages(r, "private")[1], "DEBUG Running tvx2pdb tool.")
end

-- The options text: extra options and the cell pin name case.
local OPTION_CASES = {
  { name = "blank extra options add nothing", extra = "   ", expected = "-z -x -o" },
  { name = "extra options, trimmed", extra = "  -q  -r ", expected = "-z -x -o -q  -r" },
  { name = "lower with blanks", set = "cell pin name case= lower ", expected = "-z -x -o -a" },
  { name = "upper", extra = "-q", set = "cell pin name case=upper", expected = "-z -x -o -q -b" },
  { name = "Lower is no case", set = "cell pin name case=Lower", expected = "-z -x -o" },
  { name = "another word is no case", set = "cell pin name case=mixed", expected = "-z -x -o" },
}
for _, case in ipairs(OPTION_CASES) do
  local wdir = new_wdir({ "ics" })
  local r, runs = run(wdir, RUN, { args = { case.extra or "" }, options = case.set and { "--set", case.set } or nil })
  H.check_ran("options: " .. case.name, r)
  H.check_list("options: " .. case.name, commands(r), { tvx_line(TVX_LINE, wdir, "ics", { options = case.expected }) })
end

-- "-p" takes the geometry pin list and "dummy" as the last operand; without
-- the list, or with "-g" too, no catalog runs and the step still succeeds.
do
  local wdir = new_wdir({ "ics" })
  H.write_file(wdir .. "/config/geomPinList.caf", "")
  local r = run(wdir, RUN, { args = { "-p" } })
  H.check_ran("-p with a pin list", r)
  H.check_list("-p with a pin list", commands(r), { tvx_line(TVX_LINE_PIN_LIST, wdir, "ics", { options = "-z -x -o -p" }) })

  local bare = new_wdir({ "ics", "tvx" })
  r = run(bare, RUN, { args = { "-pins" } })
  H.check_ran("-p without a pin list", r)
  H.check_list("-p without a pin list: no run", commands(r), {})
  H.check_list("-p without a pin list: errors", levels(r, nil, "^ERROR"), {
    "ERROR Running tvx2pdb tool: unable to locate the geometry pin list file: " .. bare .. "/config/geomPinList.caf",
    "ERROR Running tvx2pdb tool: unable to locate the geometry pin list file: " .. bare .. "/config/geomPinList.caf",
  })

  r = run(wdir, RUN, { args = { "-p -gx" } })
  H.check_ran("-p and -g", r)
  H.check_list("-p and -g: no run", commands(r), {})
  H.check_list("-p and -g: error", levels(r, nil, "^ERROR"), {
    "ERROR Running tvx2pdb tool: -p and -g options specified, which is not allowed, so following catalog will not be processed: ics",
  })
end

-- Extra options that a shell or cmd would act on are refused before any run.
-- Each with the text the message shows of it.
for _, case in ipairs{ { "-q & del x" }, { "-q | more" }, { "-q;-r" }, { "-q ; x" }, { "-q > f" }, { "-q < f" }, { "-q ^" },
                       { '-q "x"' }, { "-q\t-r" }, { "-q\1-r", "-q\\x01-r" }, { "-q\27-r", "-q\\x1b-r" },
                       { "-q\v-r", "-q\\x0b-r" } } do
  local extra, shown = case[1], case[2] or case[1]
  local wdir = new_wdir({ "ics" })
  local r, runs = run(wdir, [[check_eq(run_tvx_to_pdb(arg[1]), false, "refused")]], { args = { extra } })
  H.check_ran("refused options " .. extra, r)
  H.check_eq("refused options " .. extra .. ": no run", #runs, 0)
  H.check_list("refused options " .. extra .. ": error", levels(r, nil, "^ERROR"), {
    "ERROR Running tvx2pdb tool: extra options hold a command interpreter operator, a quote or a control character, which is not allowed: "
      .. shown,
  })
end

-- The depth of "symbol_data.xml", also when it is not a whole number; blanks
-- in the working directory quote the paths that hold them.
do
  local wdir = new_wdir({ "ics" }, { symbol_data = symbol_data(3), suffix = "/my work" })
  local r = run(wdir, RUN)
  H.check_ran("depth 3, blank in wdir", r)
  H.check_list("depth 3, blank in wdir", commands(r), { tvx_line(TVX_LINE_BLANK_WDIR, wdir, "ics", { depth = 3 }) })

  wdir = new_wdir({ "ics" }, { symbol_data = symbol_data("x") })
  r = run(wdir, RUN)
  H.check_ran("depth not a number", r)
  H.check_list("depth not a number", commands(r), { tvx_line(TVX_LINE, wdir, "ics", { depth = -1 }) })
  H.check("depth not a number: warning", H.contains(levels(r), "WARN Running tvx2pdb tool: symbol configuration data cannot be obtained from:"
          .. wdir .. "/config/symbol_data.xml"))
end

-- Catalogs that do not run: an empty line, a missing neutral file, names
-- leading out of the directory or holding a quote; a failing tool and a
-- stale converter log. The current directory is given back every time.
do
  local wdir = new_wdir({ "good", "fails", "nolog" }, { list = { "", "missing", "../up", "/abs", 'q"uote', "nolog", "fails", "good" } })
  H.write_file(wdir .. "/log/tvx2pdb.txt", "Error: stale log of an earlier run\n")
  H.sh("mkdir -p " .. H.quote(wdir .. "/log/tvx2pdb_logs"))
  H.write_file(wdir .. "/log/tvx2pdb_logs/tvx2pdb_nolog.log", "old\n")
  local r, runs = run(wdir, [[
    local before = io.popen("pwd"):read("*l")
    check_eq(run_tvx_to_pdb(""), true, "run")
    check_eq(io.popen("pwd"):read("*l"), before, "current directory given back")
  ]], { scenario = "tvx2pdb.exe:fails exit 5\ntvx2pdb.exe:nolog omit tvx2pdb.txt\n" })
  H.check_ran("catalogs that do not run", r)
  H.check_eq("catalogs that do not run: runs", #runs, 3)
  H.check_list("catalogs that do not run: messages", levels(r), {
    "WARN Running tvx2pdb tool: neutral data have not been saved for the following catalog: ",
    "WARN Running tvx2pdb tool: neutral data have not been saved for the following catalog: missing",
    'ERROR Running tvx2pdb tool: catalog "../up" is skipped: it leads out of its directory.',
    'ERROR Running tvx2pdb tool: catalog "/abs" is skipped: it leads out of its directory.',
    'ERROR Running tvx2pdb tool: catalog "q"uote" is skipped: it holds a double quote, which no converter line can carry.',
    "INFO Processing neutral data for catalog: nolog",
    "ERROR Running tvx2pdb tool: cannot copy tvx2pdb.txt to final log file:" .. wdir .. "/log/tvx2pdb_logs",
    "INFO Processing neutral data for catalog: fails",
    "WARN Running tvx2pdb tool: the tool found problem(s) during creating PDB JXF from: " .. wdir .. "/neutral/catalogs/fails_neut.jxf. Returned code: 5",
    "INFO Processing neutral data for catalog: good",
  })
  -- The run that wrote no log leaves no kept log: neither the stale
  -- converter log nor the kept log of an earlier call stands in for it.
  H.check_eq("catalogs that do not run: no kept log", H.exists(wdir .. "/log/tvx2pdb_logs/tvx2pdb_nolog.log"), false)
end

-- Set-up failures: nothing runs.
do
  local wdir = new_wdir({ "ics" })
  H.sh("rm -rf " .. H.quote(wdir .. "/neutral/catalogs"))
  local r, runs = run(wdir, [[check_eq(run_tvx_to_pdb(""), false, "no catalogs directory")]])
  H.check_ran("no neutral catalogs directory", r)
  H.check_list("no neutral catalogs directory", levels(r, nil, "^ERROR"),
               { "ERROR Running tvx2pdb tool: neutral catalogs directory does not exist:" .. wdir .. "/neutral/catalogs" })
  H.check_eq("no neutral catalogs directory: no run", #runs, 0)

  wdir = new_wdir({ "ics" })
  os.remove(wdir .. "/config/catalog.list")
  r = run(wdir, [[check_eq(run_tvx_to_pdb(""), false, "no catalog list")]])
  H.check_list("no catalog list", levels(r, nil, "^ERROR"),
               { "ERROR Running tvx2pdb tool: cannot read catalog list file: " .. wdir .. "/config/catalog.list" })

  r = run(wdir, [[check_eq(run_tvx_to_pdb(""), false, "quote in bin")]], { bin = '/opt/x"y' })
  H.check_list("quote in the converter path", levels(r, nil, "^ERROR"),
               { 'ERROR Running tvx2pdb tool: path holds a double quote or a line end, so it cannot go into a command line: /opt/x"y/tvx2pdb.exe' })
end

-- Tools that cannot be started: each catalog is reported and the step goes on.
do
  local wdir = new_wdir({ "ics", "caps" })
  local bin = H.tmpdir()
  local r = run(wdir, RUN, { bin = bin })
  H.check_ran("tvx2pdb missing", r)
  H.check_list("tvx2pdb missing: errors", levels(r, nil, "^ERROR"), {
    "ERROR " .. bin .. "/tvx2pdb.exe cannot be loaded.",
    "ERROR Running tvx2pdb tool: cannot copy tvx2pdb.txt to final log file:" .. wdir .. "/log/tvx2pdb_logs",
    "ERROR " .. bin .. "/tvx2pdb.exe cannot be loaded.",
    "ERROR Running tvx2pdb tool: cannot copy tvx2pdb.txt to final log file:" .. wdir .. "/log/tvx2pdb_logs",
  })
  for _, c in ipairs{ "ics", "caps" } do H.write_file(wdir .. "/neutral/catalogs/" .. c .. ".jxf", ".PART X\n") end
  r = run(wdir, [[check_eq(import_pdb_to_qyc(), true, "import")]], { path = "/usr/bin:/bin" })
  H.check_ran("jxf2partsdb not on PATH", r)
  H.check_list("jxf2partsdb not on PATH: errors", levels(r, nil, "^ERROR"),
               { "ERROR jxf2partsdb cannot be loaded.", "ERROR jxf2partsdb cannot be loaded." })
end

-- The verification report, byte for byte: a missing output, an unreadable
-- log, a log with problems, a log without, an empty catalog name.
local RULE = string.rep("-", 79)
do
  local wdir = new_wdir({}, { list = { "good", "quiet", "gone", "" } })
  local logs = wdir .. "/log/tvx2pdb_logs"
  H.sh("mkdir -p " .. H.quote(logs))
  for _, c in ipairs{ "good", "quiet" } do H.write_file(wdir .. "/neutral/catalogs/" .. c .. ".jxf", ".PART X\n") end
  H.write_file(logs .. "/tvx2pdb_good.log", "Info: starting\nWarning: part X has no geometry\nerror\nERROR: bad pin\n")
  H.write_file(logs .. "/tvx2pdb_quiet.log", "Info: all fine\n")
  H.write_file(wdir .. "/log/reports/verify_pdb.txt", "old report\n")
  local r = run(wdir, [[check_eq(verify_tvx2pdb(), true, "verify")]])
  H.check_ran("report", r)
  H.check_eq("report: text", H.read_file(wdir .. "/log/reports/verify_pdb.txt"), table.concat({
    RULE, " Problems related due to absence of files produced by tvx2pdb", RULE,
    "ERROR: neutral PDB JXF file does not exist for the following catalog: gone",
    "ERROR:  cannot read the log file produced by tvx2pdb tool: " .. logs .. "/tvx2pdb_gone.log",
    "ERROR: neutral PDB JXF file does not exist for the following catalog: ",
    "ERROR:  cannot read the log file produced by tvx2pdb tool: " .. logs .. "/tvx2pdb_.log",
    "",
    RULE, " Problems found by tvx2pdb", RULE,
    "--- Catalog: good", "Warning: part X has no geometry", "ERROR: bad pin",
    "--- Catalog: quiet", "" }, "\n"))
  H.check_list("report: messages", H.messages(r, "private"), { "DEBUG Verifying tvx2pdb data." })
end

-- An empty catalog list: the headings only. An unreadable catalog list
-- leaves an empty report; the other failures keep the old one.
do
  local wdir = new_wdir({}, { list = {} })
  H.write_file(wdir .. "/config/catalog.list", "")
  H.sh("mkdir -p " .. H.quote(wdir .. "/log/tvx2pdb_logs"))
  local r = run(wdir, [[check_eq(verify_tvx2pdb(), true, "verify")]])
  H.check_eq("empty report", H.read_file(wdir .. "/log/reports/verify_pdb.txt"), table.concat({
    RULE, " Problems related due to absence of files produced by tvx2pdb", RULE, "",
    RULE, " Problems found by tvx2pdb", RULE, "" }, "\n"))

  -- Each failure in turn, over what the one before left: its set-up, its
  -- error, and (where given) what the report holds after it.
  local report = wdir .. "/log/reports/verify_pdb.txt"
  local FAILURES = {
    { name = "report without catalog list",
      prepare = function()
        H.write_file(report, "old report\n")
        os.remove(wdir .. "/config/catalog.list")
      end,
      error = "ERROR Verifying tvx2pdb data: cannot read catalog list file: " .. wdir .. "/config/catalog.list",
      report = "" },
    { name = "unwritable report",
      prepare = function()
        H.write_file(wdir .. "/config/catalog.list", "a\n")
        H.sh("rm -f " .. H.quote(report) .. " && mkdir -p " .. H.quote(report .. "/blocked"))
      end,
      error = "ERROR Verifying tvx2pdb data: cannot open report file for writing: " .. report },
    { name = "no reports directory",
      prepare = function() H.sh("rm -rf " .. H.quote(wdir .. "/log/reports")) end,
      error = "ERROR Verifying tvx2pdb data: cannot open report file for writing: " .. report },
    { name = "no kept logs directory",
      prepare = function() H.sh("rm -rf " .. H.quote(wdir .. "/log/tvx2pdb_logs")) end,
      error = "ERROR Verifying tvx2pdb data: cannot locate the log directory for tvx2pdb logs:" .. wdir .. "/log/tvx2pdb_logs" },
    { name = "log refused", options = { "--refuse", "get log" },
      error = "ERROR Verifying tvx2pdb data:  cannot obtain path to the log directory." },
  }
  for _, case in ipairs(FAILURES) do
    if case.prepare then case.prepare() end
    local rf = run(wdir, [[check_eq(verify_tvx2pdb(), false, "verify fails")]], { options = case.options, name = case.name })
    H.check_list(case.name, levels(rf, nil, "^ERROR"), { case.error })
    if case.report then H.check_eq(case.name .. ": report", H.read_file(report), case.report) end
  end
end

-- The import: one jxf2partsdb line per catalog with a JXF file, partition
-- names with "_" for "." and "/", the import log of earlier calls removed.
do
  local wdir = new_wdir({}, { list = { "a.b/c", "missing", "fails", "../x" }, suffix = "/with blank" })
  H.sh("mkdir -p " .. H.quote(wdir .. "/neutral/catalogs/a.b"))
  H.write_file(wdir .. "/neutral/catalogs/a.b/c.jxf", ".PART R1\n.PART R2\n")
  H.write_file(wdir .. "/neutral/catalogs/fails.jxf", ".PART F\n")
  H.write_file(wdir .. "/log/jxf2partsdb.log", "earlier\n")
  local r, runs = run(wdir, [[check_eq(import_pdb_to_qyc(), true, "import")]], { scenario = "jxf2partsdb:fails exit 4\n" })
  H.check_ran("import", r)
  local w = bs(wdir)
  local function line(c, p)
    return "cmd /c jxf2partsdb -w -i \"" .. w .. "\\neutral\\catalogs\\" .. bs(c) .. ".jxf\" -o \"" .. w
        .. "\\Library\\PartsDBLibs\\" .. p .. ".pdb\" -l \"" .. w .. "\\log\\jxf2partsdb.log\" -c \"" .. w .. "\\Library\\Library.qyc\""
  end
  H.check_list("import: command lines", commands(r), { line("a.b/c", "a_b_c"), line("fails", "fails") })
  H.check_eq("import: runs", #runs, 2)
  H.check_list("import: messages", levels(r), {
    "ERROR Importing PDB to QYC: following PDB JXF does not exist:" .. wdir .. "/neutral/catalogs/missing.jxf",
    "WARN jxf2partsdb found problem(s) during importing PDB: " .. wdir .. "/neutral/catalogs/fails.jxf. Returned code: 4",
    'ERROR Importing PDB to QYC: catalog "../x" is skipped: it leads out of its directory.',
  })
  H.check_eq("import: partition file", H.read_file(wdir .. "/Library/PartsDBLibs/a_b_c.pdb"),
             "PARTS_DATABASE_PARTITION a_b_c\nSOURCE " .. wdir .. "/neutral/catalogs/a.b/c.jxf\nPART R1\nPART R2\n")
  local log = H.read_file(wdir .. "/log/jxf2partsdb.log") or ""
  H.check("import: earlier import log removed", not log:find("earlier", 1, true), log)
  H.check_list("import: private opening", { H.messages(r, "private")[1] }, { "DEBUG Importing PDB to QYC." })
end

-- The import's set-up failures and a tool that cannot be found.
do
  local wdir = new_wdir({}, { list = { "ics" } })
  H.write_file(wdir .. "/neutral/catalogs/ics.jxf", ".PART R1\n")
  local r = run(wdir, [[check_eq(import_pdb_to_qyc(), false, "no neutral")]], { options = { "--refuse", "get neutral" } })
  H.check_list("import: neutral refused", levels(r, nil, "^ERROR"),
               { "ERROR Importing PDB to QYC: cannot obtain path to the neutral directory: " })
  os.remove(wdir .. "/config/catalog.list")
  r = run(wdir, [[check_eq(import_pdb_to_qyc(), false, "no list")]])
  H.check_list("import: no catalog list", levels(r, nil, "^ERROR"),
               { "ERROR Importing PDB to QYC: cannot read catalog list file: " .. wdir .. "/config/catalog.list" })
end

-- The whole road: generation, report and import of two catalogs.
do
  local wdir = new_wdir({ "resistors", "ics" })
  H.write_file(wdir .. "/config/tvx.caf", "PROPTRANS\n")
  local r = run(wdir, [[
    check_eq(run_tvx_to_pdb(""), true, "run")
    check_eq(verify_tvx2pdb(), true, "verify")
    check_eq(import_pdb_to_qyc(), true, "import")
  ]])
  H.check_ran("whole road", r)
  for _, c in ipairs{ "resistors", "ics" } do
    H.check_eq("whole road: " .. c .. ".pdb", H.read_file(wdir .. "/Library/PartsDBLibs/" .. c .. ".pdb"),
               "PARTS_DATABASE_PARTITION " .. c .. "\nSOURCE " .. wdir .. "/neutral/catalogs/" .. c .. ".jxf\nPART R1\nPART R2\n")
  end
  H.check_eq("whole road: report", H.read_file(wdir .. "/log/reports/verify_pdb.txt"), table.concat({
    RULE, " Problems related due to absence of files produced by tvx2pdb", RULE, "",
    RULE, " Problems found by tvx2pdb", RULE, "--- Catalog: resistors", "--- Catalog: ics", "" }, "\n"))
end

-- A run that ends with code 3 and writes neither its log nor its output,
-- after a good one: the report names both files missing and the import has
-- nothing to import, instead of taking the earlier call's files for this.
do
  local wdir = new_wdir({ "ics" })
  local r = run(wdir, RUN)
  H.check_ran("good run before a failed one", r)
  H.check("good run before a failed one: output", H.exists(wdir .. "/neutral/catalogs/ics.jxf"))
  local r2, runs2 = run(wdir, [[
    check_eq(run_tvx_to_pdb(""), true, "run")
    check_eq(verify_tvx2pdb(), true, "verify")
    check_eq(import_pdb_to_qyc(), true, "import")
  ]], { scenario = "tvx2pdb.exe exit 3\ntvx2pdb.exe omit tvx2pdb.txt\ntvx2pdb.exe omit ics.jxf\n" })
  H.check_ran("failed run after a good one", r2)
  H.check_eq("failed run after a good one: only the converter ran", #runs2, 1)
  H.check_eq("failed run after a good one: report", H.read_file(wdir .. "/log/reports/verify_pdb.txt"), table.concat({
    RULE, " Problems related due to absence of files produced by tvx2pdb", RULE,
    "ERROR: neutral PDB JXF file does not exist for the following catalog: ics",
    "ERROR:  cannot read the log file produced by tvx2pdb tool: " .. wdir .. "/log/tvx2pdb_logs/tvx2pdb_ics.log",
    "",
    RULE, " Problems found by tvx2pdb", RULE, "" }, "\n"))
  H.check("failed run after a good one: nothing to import", H.contains(levels(r2),
          "ERROR Importing PDB to QYC: following PDB JXF does not exist:" .. wdir .. "/neutral/catalogs/ics.jxf"))
end

-- A catalog that is not run this time (its neutral catalog was not saved
-- again) keeps what the earlier call left: only a run replaces it.
do
  local wdir = new_wdir({ "ics" })
  H.check_ran("good run before a skipped one", run(wdir, RUN))
  os.remove(wdir .. "/neutral/catalogs/ics_neut.jxf")
  local r, runs = run(wdir, RUN)
  H.check_ran("skipped run after a good one", r)
  H.check_eq("skipped run after a good one: no run", #runs, 0)
  H.check_eq("skipped run after a good one: output kept", H.exists(wdir .. "/neutral/catalogs/ics.jxf"), true)
  H.check_eq("skipped run after a good one: kept log kept", H.exists(wdir .. "/log/tvx2pdb_logs/tvx2pdb_ics.log"), true)
end

-- A catalog named with "/" keeps its log as "tvx2pdb_sub/ics.log" below the
-- kept logs directory, so the next catalog's run does not lose it; the
-- report reads it there and the import names the partition "sub_ics".
do
  local wdir = new_wdir({ "sub/ics", "caps" })
  H.write_file(wdir .. "/config/tvx.caf", "PROPTRANS\n")
  local r = run(wdir, [[
    check_eq(run_tvx_to_pdb(""), true, "run")
    check_eq(verify_tvx2pdb(), true, "verify")
    check_eq(import_pdb_to_qyc(), true, "import")
  ]], { scenario = "tvx2pdb.exe:ics_neut stdout Warning: a part of sub/ics\n" })
  H.check_ran("catalog name with /", r)
  H.check_list("catalog name with /: errors", levels(r, nil, "^ERROR"), {})
  local kept = wdir .. "/log/tvx2pdb_logs/tvx2pdb_sub/ics.log"
  H.check("catalog name with /: its own log kept", (H.read_file(kept) or ""):find(
          "converting " .. wdir .. "/neutral/catalogs/sub/ics_neut.jxf", 1, true) ~= nil, H.read_file(kept))
  H.check("catalog name with /: next log kept", H.exists(wdir .. "/log/tvx2pdb_logs/tvx2pdb_caps.log"))
  H.check_eq("catalog name with /: report", H.read_file(wdir .. "/log/reports/verify_pdb.txt"), table.concat({
    RULE, " Problems related due to absence of files produced by tvx2pdb", RULE, "",
    RULE, " Problems found by tvx2pdb", RULE,
    "--- Catalog: sub/ics", "Warning: a part of sub/ics", "--- Catalog: caps", "" }, "\n"))
  H.check("catalog name with /: partition", H.exists(wdir .. "/Library/PartsDBLibs/sub_ics.pdb"))
end

-- A converter directory with a blank stands quoted inside the outer quotes;
-- a second call replaces the kept log of the same catalog; an import over an
-- empty catalog list only removes the earlier import log.
do
  local wdir = new_wdir({ "ics" })
  local bin = H.tmpdir() .. "/my bin"
  H.sh("mkdir -p " .. H.quote(bin) .. " && cp " .. H.quote(H.tools .. "/tvx2pdb.exe") .. " " .. H.quote(bin))
  local kept = wdir .. "/log/tvx2pdb_logs/tvx2pdb_ics.log"
  H.sh("mkdir -p " .. H.quote(wdir .. "/log/tvx2pdb_logs"))
  H.write_file(kept, "left by an earlier call\n")
  local r, runs = run(wdir, RUN, { bin = bin })
  H.check_ran("blank in the converter path", r)
  H.check_list("blank in the converter path", commands(r), { tvx_line(TVX_LINE_BLANK_BIN, wdir, "ics", { bin = bin }) })
  H.check_eq("blank in the converter path: runs", #runs, 1)
  local log = H.read_file(kept) or ""
  H.check("second call: kept log replaced", not log:find("earlier", 1, true) and log ~= "", log)

  H.write_file(wdir .. "/config/catalog.list", "")
  H.write_file(wdir .. "/log/jxf2partsdb.log", "earlier\n")
  local r2, runs2 = run(wdir, [[check_eq(import_pdb_to_qyc(), true, "import")]])
  H.check_ran("import of an empty list", r2)
  H.check_eq("import of an empty list: no run", #runs2, 0)
  H.check_eq("import of an empty list: import log removed", H.exists(wdir .. "/log/jxf2partsdb.log"), false)
end

-- A blank breaks words, and a bare | < > or ^ is an operator of the command
-- interpreter: a catalog name holding one stays one operand of the tvx2pdb
-- and the jxf2partsdb lines. (A tab is a control character: such a name is
-- skipped where it is listed.)
for _, case in ipairs{ { name = "t ab" }, { name = "p|q<r>s^t" } } do
  local c, traced = case.name, case.traced or case.name
  local what = "catalog name [" .. traced .. "]"
  local wdir = new_wdir({ c })
  local r, runs = run(wdir, RUN)
  H.check_ran(what, r)
  H.check_eq(what .. ": runs", #runs, 1)
  -- The trace writes a tab as \t.
  H.check_eq(what .. ": input operand", runs[1] and runs[1].args[7], wdir .. "/neutral/catalogs/" .. traced .. "_neut.jxf")
  H.check_eq(what .. ": output operand", runs[1] and runs[1].args[8], wdir .. "/neutral/catalogs/" .. traced .. ".jxf")
  local r2, runs2 = run(wdir, [[check_eq(import_pdb_to_qyc(), true, "import")]])
  H.check_ran(what .. ": import", r2)
  H.check_eq(what .. ": import runs", #runs2, 1)
  H.check(what .. ": partition file", H.exists(wdir .. "/Library/PartsDBLibs/" .. c .. ".pdb"))
end

-- A working directory given relative to the host's directory: the converter
-- runs in the log directory, so it is handed the paths from the host's.
do
  local base = H.tmpdir()
  local wdir = new_wdir({ "ics" })
  H.sh("mv " .. H.quote(wdir) .. " " .. H.quote(base .. "/w"))
  local trace = base .. "/tools.trace"
  local r = H.run{ options = { "--wdir", "w", "--library", "w", "--zon-bin", H.tools },
                   env = { ORB_TOOL_TRACE = trace }, shell_prefix = "cd " .. H.quote(base) .. " && ",
                   script = [[check_eq(run_tvx_to_pdb(""), true, "run")]] }
  H.check_ran("relative working directory", r)
  local runs = tool_runs(trace)
  H.check_eq("relative working directory: runs", #runs, 1)
  H.check_eq("relative working directory: input operand", runs[1] and runs[1].args[7], base .. "/w/neutral/catalogs/ics_neut.jxf")
  H.check("relative working directory: output", H.exists(base .. "/w/neutral/catalogs/ics.jxf"))
  H.check("relative working directory: kept log", H.exists(base .. "/w/log/tvx2pdb_logs/tvx2pdb_ics.log"))
end

H.finish()
