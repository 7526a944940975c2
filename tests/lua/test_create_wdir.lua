-- create_wdir through the stand-in host and the Lorvane stand-in: the
-- layout, the templates, the seed library and the tool's exact command line.
local H = require("harness")

local backslashes = H.backslashes

local tool_runs = H.tool_runs

local function find(list, pattern)
  for _, item in ipairs(list) do if item:find(pattern, 1, true) then return item end end
  return nil
end

local cwd = io.popen("pwd"):read("*l")
local SCRIPT = [[check_eq(create_wdir(arg[1]), true, "create_wdir")]]

-- Runs create_wdir for `wdir` with the stand-ins; returns the host's result
-- and the tool's runs.
-- opts: scenario, bin, script, home (the component home), shell_prefix.
local function create(wdir, opts)
  opts = opts or {}
  local env, trace = H.tool_env(opts.scenario)
  local options = { "--zon-bin", opts.bin or H.tools }
  if opts.home then options[#options + 1] = "--home"; options[#options + 1] = opts.home end
  local r = H.run{ options = options, env = env, script = opts.script or SCRIPT, args = { wdir },
                   shell_prefix = opts.shell_prefix }
  return r, tool_runs(trace)
end

-- A component home of its own, a copy of the build's.
local function own_home()
  local home = H.tmpdir() .. "/home"
  H.sh("cp -R " .. H.quote(H.build .. "/home") .. " " .. H.quote(home))
  return home
end

-- A working directory with a blank: the operands that hold it are quoted,
-- each in its own form, and reach the tool as one argument each.
do
  local wdir = H.tmpdir() .. "/my work"
  local r, runs = create(wdir)
  H.check_ran("blank in wdir", r)
  local command = "cmd /c " .. backslashes(H.tools) .. "\\lorvane.exe -CreateSeed"
      .. " -qycpath=\"" .. wdir .. "/seed_library/Library.qyc\""
      .. " -log=\"" .. wdir .. "/log/lorvane_int.log\""
      .. " > \"" .. backslashes(wdir) .. "\\log\\lorvane.log\" 2>>&1"
  local init = H.messages(r, "init")
  H.check("blank in wdir: command line in the trace",
          H.contains(init, "DEBUG Process starter: creating process: '" .. command .. "'"),
          table.concat(init, "\n"))
  H.check_eq("blank in wdir: last message", init[#init],
             "INFO Working directory successfully created at: " .. wdir)
  H.check_eq("blank in wdir: one tool run", #runs, 1)
  local run = runs[1] or { args = {}, env = {} }
  H.check_eq("blank in wdir: tool", run.tool, "lorvane.exe")
  H.check_list("blank in wdir: tool arguments", run.args,
               { "-CreateSeed", "-qycpath=" .. wdir .. "/seed_library/Library.qyc",
                 "-log=" .. wdir .. "/log/lorvane_int.log" })
  H.check_eq("blank in wdir: tool runs in the host's directory", run.cwd, cwd)
  H.check("blank in wdir: tool inherits the host's environment", find(run.env, "ORB_TOOL_TRACE=") ~= nil)

  for _, name in ipairs{ "catalog_data_mapping.xml", "catalog_val_prop.xml", "symbol_data.xml",
                         "symbol_data_mapping.xml", "qo2vy_symbols_only.cfg", "excluded_parts.caf",
                         "geom_technology/technology_list.xml", "geom_technology/default_containers.xml" } do
    H.check_eq("templates: " .. name, H.read_file(wdir .. "/config/" .. name),
               H.read_file(H.source .. "/home/templates/" .. name))
  end
  for _, name in ipairs{ "log/reports", "neutral", "seed_library/SymbolLibs", "seed_library/PartsDBLibs" } do
    H.check("layout: " .. name, H.sh("test -d " .. H.quote(wdir .. "/" .. name)) == 0)
  end
  H.check("seed: index file", H.exists(wdir .. "/seed_library/Library.qyc"))
  H.check_eq("seed: Library.cfg", H.read_file(wdir .. "/seed_library/Library.cfg"),
             "SECTION Quillory\nKEY FlowType \"VY\"\nKEY FlowVersion \"JQ2007\"\nENDSECTION\n")
  local prp = H.lines_of(wdir .. "/seed_library/CentLib.prp") or {}
  local value_orb = "*TEXTPROP 223 CELL 132 \".*\" 1 \"VALUE_ORB\" 0.080in INVISIBLE SINGLE TEMPLATE \"engineering\" 6 3 3 1 1 1"
  local at
  for i, line in ipairs(prp) do if line == value_orb then at = i end end
  H.check("seed: VALUE_ORB takes the first free number", at ~= nil, table.concat(prp, "\n"))
  H.check("seed: VALUE_ORB before the next higher number",
          at and prp[at + 1] and prp[at + 1]:find("^%*TEXTPROP 300 ") ~= nil)
  H.check("seed: tool output in the redirected log",
          (H.read_file(wdir .. "/log/lorvane.log") or ""):find("Lorvane: seed library created", 1, true) ~= nil)
  H.check("seed: the tool's own log", H.exists(wdir .. "/log/lorvane_int.log"))

  -- A second run finds everything in place.
  local again = create(wdir)
  H.check_ran("second run", again)
  local lines = H.messages(again, "init")
  H.check_eq("second run: directory found", lines[4],
             "DEBUG Directory already exists at: '" .. wdir .. "', so will not be created.")
end

-- A tool that finds problems: a warning with its exit code, and its error
-- stream lands in the redirected log.
do
  local wdir = H.tmpdir()
  local r, runs = create(wdir, { scenario = "lorvane.exe exit 1\nlorvane.exe stderr Error: disk is tired\n" })
  H.check_ran("failing tool", r)
  H.check("failing tool: warning", H.contains(H.messages(r, "init"),
          "WARN Lorvane found problem(s) during creating seed CL: " .. wdir .. "/seed_library. Returned code: 1"))
  H.check_eq("failing tool: one run", #runs, 1)
  H.check("failing tool: error stream in the log",
          (H.read_file(wdir .. "/log/lorvane.log") or ""):find("Error: disk is tired", 1, true) ~= nil)
end

-- A tool that leaves its property file out: the step fails.
do
  local wdir = H.tmpdir()
  local r = create(wdir, { scenario = "lorvane.exe omit CentLib.prp\n",
                           script = [[check_eq(create_wdir(arg[1]), false, "create_wdir")]] })
  H.check_ran("no property file", r)
  local init = H.messages(r, "init")
  H.check_eq("no property file: error", init[#init],
             "ERROR Cannot read Rodeziz Avazere property file: " .. backslashes(wdir) .. "\\seed_library\\CentLib.prp")
end

-- A tool that is not there: a failed start, no seed.
do
  local wdir = H.tmpdir()
  local r, runs = create(wdir, { bin = "/nonexistent/zon/bin",
                                 script = [[check_eq(create_wdir(arg[1]), false, "create_wdir")]] })
  H.check_ran("missing tool", r)
  local init = H.messages(r, "init")
  H.check_list("missing tool: errors", { init[#init - 1], init[#init] },
               { "ERROR Process starter: process cannot be created. System error: 2 (No such file or directory).",
                 "ERROR Cannot create seed library at: " .. wdir .. "/seed_library" })
  H.check_eq("missing tool: nothing ran", #runs, 0)
end

-- A component home installed read-only, used by a user without privileges
-- (root is denied the override of file permissions): the copies are the
-- user's own files, with the permissions of a new file, and a second run
-- over the same working directory replaces them.
do
  local root = H.sh("test \"$(id -u)\" = 0") == 0
  local user = ""
  if root then
    user = H.sh("command -v setpriv >/dev/null") == 0
        and "setpriv --bounding-set -dac_override,-dac_read_search env " or nil
  end
  if user then
    local home = own_home()
    H.sh("chmod -R a-w " .. H.quote(home))
    local wdir = H.tmpdir() .. "/w"
    local prefix = "umask 022; " .. user
    local first = create(wdir, { home = home, shell_prefix = prefix })
    H.check_ran("read-only home: first run", first)
    local again = create(wdir, { home = home, shell_prefix = prefix })
    H.check_ran("read-only home: second run", again)
    local init = H.messages(again, "init")
    H.check_eq("read-only home: second run: last message", init[#init],
               "INFO Working directory successfully created at: " .. wdir)
    local p = io.popen("cd " .. H.quote(wdir .. "/config") .. " && find . -type f -printf '%m %p\\n' | LC_ALL=C sort")
    local modes = p:read("*a")
    p:close()
    local others = {}
    for line in modes:gmatch("[^\n]+") do
      if not line:find("^644 ") then others[#others + 1] = line end
    end
    H.check_list("read-only home: copies are the user's own", others, {})
    H.check("read-only home: copies made", modes:find("644 ./geom_technology/technology_list.xml", 1, true) ~= nil,
            modes)
    H.sh("chmod -R u+w " .. H.quote(home))
  else
    io.stderr:write("NOTE: root cannot run without the override of file permissions here (no setpriv); "
                    .. "the read-only component home is not tried\n")
    H.check("read-only home: tried where CI runs", os.getenv("CI") ~= "true")
  end
end

-- A template that cannot be copied (a FIFO, a link to nothing) fails the
-- step, naming it; the copies made so far stay, no seed is made.
do
  local cases = {
    { name = "FIFO", make = "mkfifo", entry = "zz_pipe.caf", reason = "22 (Invalid argument)" },
    { name = "link to nothing", make = "ln -s nowhere.xml", entry = "zz_link.xml",
      reason = "2 (No such file or directory)" },
  }
  for _, c in ipairs(cases) do
    local home = own_home()
    H.sh(c.make .. " " .. H.quote(home .. "/templates/" .. c.entry))
    local wdir = H.tmpdir() .. "/w"
    local r, runs = create(wdir, { home = home, script = [[check_eq(create_wdir(arg[1]), false, "create_wdir")]] })
    H.check_ran("template " .. c.name, r)
    local init = H.messages(r, "init")
    H.check_eq("template " .. c.name .. ": error", init[#init],
               "FATAL Cannot copy configuration files from: '" .. home .. "/templates/*.*' to: '" .. wdir
               .. "/config'. Not copied: '" .. home .. "/templates/" .. c.entry .. "'. System error: "
               .. c.reason .. ".")
    H.check_eq("template " .. c.name .. ": no seed made", #runs, 0)
    H.check("template " .. c.name .. ": nothing in its place", H.sh("test -e " .. H.quote(wdir .. "/config/" .. c.entry)) ~= 0
            and H.sh("test -L " .. H.quote(wdir .. "/config/" .. c.entry)) ~= 0)
  end
end

H.finish()
