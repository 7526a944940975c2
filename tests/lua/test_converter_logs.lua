-- The verification steps over converter logs of 100 MB, with the host's
-- address space limited to a small multiple of its own: a log read line by
-- line gives the report it gives over the same problem lines in a small log,
-- whatever the log's length, one line of 100 MB without a line end included.
-- And an allocation that fails inside a step is that step's failure with its
-- message, never a Lua error. The limit cannot be set under AddressSanitizer
-- (its shadow memory takes more address space than any limit leaves): there
-- the test says so and is skipped.
local H = require("harness")

local cache = H.read_file(H.build .. "/CMakeCache.txt") or ""
if cache:find("ORB_SANITIZE:BOOL=ON", 1, true) then
  H.skip("an address space limit cannot be set under AddressSanitizer")
end

local FLOW = H.source .. "/flows/sample.lua"
local ROOT = H.source .. "/examples/library"
-- About four times what the host takes at start-up; reading a log of 100 MB
-- into memory took 4 GB.
local LIMIT = "ulimit -v 262144; "
local MB100 = 100 * 1000 * 1000

local function host(wdir, script, prefix)
  local env = { NEB_HOME = H.neb_home, PATH = H.tools .. ":" .. (os.getenv("PATH") or "") }
  return H.run{ options = { "--wdir", wdir, "--library", ROOT, "--zon-bin", H.tools,
                            "--korm", wdir .. "/../korm", "--tvx-home-name", "tvx" },
                env = env, script = script, args = { ROOT, wdir, "example", wdir .. "/location_map" },
                shell_prefix = prefix }
end

local base = H.tmpdir()
H.check_ran("the flow", host(base .. "/wdir", "dofile(" .. string.format("%q", FLOW) .. ")"))

local function copy()
  local dir = H.tmpdir()
  H.sh("cp -a " .. H.quote(base .. "/wdir") .. " " .. H.quote(dir .. "/wdir"))
  return dir .. "/wdir"
end

local function sh_ok(name, command)
  H.check_eq(name .. ": " .. command, H.sh(command), 0)
end

local function size_of(path)
  local f = io.open(path, "rb")
  if not f then return nil end
  local size = f:seek("end")
  f:close()
  return size
end

local STEPS = {
  verify_catalogs = { call = "verify_catalogs(arg[3], arg[4], arg[1])", log = "log/vorpex.log",
                      report = "log/reports/verify_catalogs.txt" },
  verify_tvx2pdb = { call = "verify_tvx2pdb()", log = "log/tvx2pdb_logs/tvx2pdb_ics.log",
                     report = "log/reports/verify_pdb.txt" },
  verify_symbols = { call = 'verify_symbols("")', log = "log/symbol_converter_initial.log",
                     report = "log/reports/verify_symbols.txt" },
}

local function run_step(wdir, step, prefix)
  return host(wdir, "check_eq(" .. step.call .. ", true, 'the step')\n"
                    .. "check_eq(host.private_depth(), 0, 'private loggers closed')", prefix)
end

-- Each case: the step, the shell commands that write its large log (%L) and
-- the small log with the same problem lines (%S); both begin with the log
-- the flow left (%O).
local ERROR_LINE = "Error: a problem after the blank lines"
local cases = {}
for _, name in ipairs{ "verify_catalogs", "verify_tvx2pdb", "verify_symbols" } do
  cases[#cases + 1] = {
    name = name .. ": 100 MB of empty lines", step = STEPS[name],
    large = "{ cat %O; head -c " .. MB100 .. " /dev/zero | tr '\\0' '\\n'; printf '" .. ERROR_LINE .. "\\r\\n'; } > %L",
    small = "{ cat %O; printf '" .. ERROR_LINE .. "\\n'; } > %S" }
end
cases[#cases + 1] = {
  name = "verify_catalogs: one line of 100 MB without a line end", step = STEPS.verify_catalogs,
  large = "{ cat %O; printf '" .. ERROR_LINE .. "\\n'; head -c " .. MB100 .. " /dev/zero | tr '\\0' x; } > %L",
  small = "{ cat %O; printf '" .. ERROR_LINE .. "\\n'; } > %S" }
cases[#cases + 1] = {
  name = "verify_symbols: one line of 100 MB of NUL bytes", step = STEPS.verify_symbols,
  large = "cp %O %L && truncate -s +" .. MB100 .. " %L",
  small = "cp %O %S" }

for _, c in ipairs(cases) do
  local wdir = copy()
  local log = wdir .. "/" .. c.step.log
  local original = wdir .. "/../original.log"
  local small = wdir .. "/../small.log"
  sh_ok(c.name, "cp " .. H.quote(log) .. " " .. H.quote(original))
  local function fill(command)
    return (command:gsub("%%([OLS])", function(k)
      return H.quote(({ O = original, L = log, S = small })[k])
    end))
  end
  sh_ok(c.name, fill(c.small) .. " && cp " .. H.quote(small) .. " " .. H.quote(log))
  H.check_ran(c.name .. ": small log", run_step(wdir, c.step))
  local expected = H.read_file(wdir .. "/" .. c.step.report)
  H.check(c.name .. ": the small log's problem line is reported", c.small:find("Error", 1, true) == nil
          or (expected or ""):find(ERROR_LINE .. "\n", 1, true) ~= nil, expected)
  sh_ok(c.name, fill(c.large))
  local r = run_step(wdir, c.step, LIMIT)
  H.check_ran(c.name, r)
  H.check_eq(c.name .. ": report", H.read_file(wdir .. "/" .. c.step.report), expected)
  H.sh("rm -f " .. H.quote(log))
end

-- A problem line of 100 MB is reported whole (its CR dropped), and the
-- report's own size is all it takes.
do
  local wdir = copy()
  local step = STEPS.verify_catalogs
  local log, report = wdir .. "/" .. step.log, wdir .. "/" .. step.report
  H.write_file(log, "")
  H.check_ran("long problem line: empty log", run_step(wdir, step))
  local head = H.read_file(report) or ""
  sh_ok("long problem line", "{ printf 'Error: '; head -c " .. MB100 .. " /dev/zero | tr '\\0' y; printf '\\r\\n'; } > " .. H.quote(log))
  local r = run_step(wdir, step, LIMIT)
  H.check_ran("long problem line", r)
  H.check_eq("long problem line: report size", size_of(report), #head + #"Error: " + MB100 + 1)
  local f = io.open(report, "rb")
  if f then
    local start = f:read(#head + 8)
    f:seek("end", -3)
    local tail = f:read(3)
    f:close()
    H.check_eq("long problem line: report begins", start, head .. "Error: y")
    H.check_eq("long problem line: report ends", tail, "yy\n")
  end
  H.sh("rm -f " .. H.quote(log) .. " " .. H.quote(report))
end

-- A catalog list of 100 million empty lines cannot be held in the memory
-- left: the step fails with its message on both loggers, the call gives
-- false and the flow goes on.
do
  local wdir = copy()
  sh_ok("huge catalog list", "head -c " .. MB100 .. " /dev/zero | tr '\\0' '\\n' > " .. H.quote(wdir .. "/config/catalog.list"))
  local r = host(wdir, [[
    check_eq(verify_catalogs(arg[3], arg[4], arg[1]), false, "verify_catalogs")
    check_eq(host.private_depth(), 0, "private loggers closed")
    check_eq(verify_tvx2pdb(), false, "the next step runs")
  ]], LIMIT)
  H.check_ran("huge catalog list", r)
  local message = "ERROR verify_catalogs failed: not enough memory (std::bad_alloc)."
  H.check("huge catalog list: translation logger", H.contains(H.messages(r, "translation"), message),
          table.concat(H.messages(r, "translation"), "\n"))
  H.check("huge catalog list: private logger", H.contains(H.messages(r, "private"), message),
          table.concat(H.messages(r, "private"), "\n"))
  H.sh("rm -f " .. H.quote(wdir .. "/config/catalog.list"))
end

-- A catalog list of one line of 300 MB (a sparse file) that cannot be held
-- is a list that cannot be read, never a list without catalogs.
do
  local wdir = copy()
  local list = wdir .. "/config/catalog.list"
  sh_ok("one huge catalog line", "truncate -s 300M " .. H.quote(list))
  local r = host(wdir, [[check_eq(verify_catalogs(arg[3], arg[4], arg[1]), false, "verify_catalogs")]], LIMIT)
  H.check_ran("one huge catalog line", r)
  H.check_list("one huge catalog line: translation logger", H.problems(r, "translation"),
               { "ERROR Verifying catalog data: cannot read catalog list file: " .. list })
  H.sh("rm -f " .. H.quote(list))
end

H.finish()
