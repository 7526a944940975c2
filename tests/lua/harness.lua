-- Harness of the Lua end-to-end tests. A test script runs under orb2ruk-host
-- itself and starts further hosts, each with its own options and an inner
-- script, then checks their exit status, trace and settings.
local H = {}

H.host = assert(os.getenv("ORB_HOST"), "ORB_HOST is not set")
H.source = os.getenv("ORB_SOURCE_DIR") or "."
H.build = os.getenv("ORB_BUILD_DIR") or "."
H.tools = os.getenv("ORB_TOOLS_DIR") or (H.build .. "/tools")
-- The NEB_HOME below which the build installs the vylib2qyc stand-in.
H.neb_home = H.build .. "/neb_home"

local failures = 0
local checks = 0

function H.quote(text)
  return "'" .. tostring(text):gsub("'", "'\\''") .. "'"
end

function H.read_file(path)
  local f = io.open(path, "rb")
  if not f then return nil end
  local text = f:read("*a")
  f:close()
  return text
end

function H.write_file(path, text)
  local f = assert(io.open(path, "wb"))
  f:write(text)
  f:close()
end

function H.lines_of(path)
  local lines = {}
  local text = H.read_file(path)
  if not text then return nil end
  for line in text:gmatch("([^\n]*)\n") do lines[#lines + 1] = line end
  return lines
end

function H.exists(path)
  local f = io.open(path, "rb")
  if f then f:close() return true end
  return false
end

function H.sh(command)
  local ok, how, code = os.execute(command)
  if how == "exit" then return code end
  return 128 + (code or 0)
end

local tmp_root
function H.tmpdir()
  if not tmp_root then
    local p = io.popen("mktemp -d /tmp/orb2ruk-lua.XXXXXX")
    tmp_root = p:read("*l")
    p:close()
  end
  local p = io.popen("mktemp -d " .. H.quote(tmp_root) .. "/d.XXXXXX")
  local dir = p:read("*l")
  p:close()
  return dir
end

-- Prelude of every inner script: check() raises a Lua error, so the host
-- exits with status 1 and the message on stderr.
local PRELUDE = [[
function check(cond, message) if not cond then error("check failed: " .. tostring(message), 2) end end
function check_eq(actual, expected, message)
  if actual ~= expected then
    error(string.format("check failed: %s: expected [%s], got [%s]", tostring(message), tostring(expected), tostring(actual)), 2)
  end
end
]]

-- The bound of one host run in seconds: far above any run's normal time, so
-- that only a hung host reaches it (ORB_HOST_RUN_TIMEOUT overrides it).
H.run_timeout = tonumber(os.getenv("ORB_HOST_RUN_TIMEOUT") or "") or 300

-- Where the test started a run: the first frame of a test script above the
-- harness and its fixtures, as "test_x.lua:LINE".
local function run_site()
  for level = 3, 30 do
    local info = debug.getinfo(level, "Sl")
    if not info then break end
    local file = info.short_src:match("([^/]*test_[^/]*%.lua)$")
    if file then return file .. ":" .. tostring(info.currentline) end
  end
  return "unknown place"
end

-- Runs one host. opts.script: the inner script's text; opts.options: list of
-- host options (each an item); opts.args: script arguments; opts.env: extra
-- environment variables of the host (and so of the tools it starts);
-- opts.shell_prefix: shell commands run before the host in its shell (limits).
-- opts.status: the exit status the run must end with (default 0), or a list of
-- the statuses it may end with; any other status fails the test, so that a
-- check failing inside the host is never lost. opts.name: the run's name in
-- that failure (default: where the test started it). opts.timeout: its bound
-- in seconds (default H.run_timeout); a run that reaches it is killed and fails.
-- Returns { status, trace = {{level, logger, message}...}, stderr, settings = {k=v} }.
function H.run(opts)
  local dir = H.tmpdir()
  local script = dir .. "/script.lua"
  H.write_file(script, PRELUDE .. (opts.script or ""))
  local trace = dir .. "/trace.txt"
  local settings = dir .. "/settings.txt"
  local cmd = { H.quote(H.host) }
  if not opts.raw then
    -- opts.raw: the options exactly as given, without trace and settings files.
    cmd = { H.quote(H.host), "--trace", H.quote(trace), "--settings-out", H.quote(settings) }
  end
  for _, o in ipairs(opts.options or {}) do cmd[#cmd + 1] = H.quote(o) end
  cmd[#cmd + 1] = H.quote(script)
  for _, a in ipairs(opts.args or {}) do cmd[#cmd + 1] = H.quote(a) end
  local env = {}
  for k, v in pairs(opts.env or {}) do env[#env + 1] = k .. "=" .. H.quote(v) .. " " end
  table.sort(env)
  local line = (opts.shell_prefix or "") .. table.concat(env) .. table.concat(cmd, " ") .. " >" .. H.quote(dir .. "/stdout.txt") .. " 2>" .. H.quote(dir .. "/stderr.txt")
  -- The whole shell line runs under timeout in a process group of its own, so
  -- that a hung host and the converters it started are killed together.
  local bound = opts.timeout or H.run_timeout
  local started = os.time()
  local status = H.sh("timeout -k 10 " .. tostring(bound) .. " sh -c " .. H.quote(line))
  local timed_out = (status == 124 or status == 128 + 9) and os.time() - started >= bound
  local result = { status = status, dir = dir, trace = {}, settings = {} }
  result.stderr = H.read_file(dir .. "/stderr.txt") or ""
  local name = "host run " .. (opts.name and (opts.name .. " ") or "") .. "at " .. run_site()
  if timed_out then
    H.check(name .. ": ends within " .. tostring(bound) .. " s", false,
            "  killed after " .. tostring(bound) .. " s (status " .. tostring(status) .. ")\n" .. result.stderr)
  else
    local expected = opts.status or 0
    local allowed = type(expected) == "table" and expected or { expected }
    local listed = {}
    for i, v in ipairs(allowed) do listed[i] = tostring(v) end
    H.check(name .. ": host exit status", H.contains(allowed, status),
            "  expected status " .. table.concat(listed, " or ") .. ", got " .. tostring(status)
            .. "\n" .. result.stderr)
  end
  for _, l in ipairs(H.lines_of(trace) or {}) do
    local level, logger, message = l:match("^([^\t]*)\t([^\t]*)\t(.*)$")
    result.trace[#result.trace + 1] = { level = level, logger = logger, message = message }
  end
  for _, l in ipairs(H.lines_of(settings) or {}) do
    local k, v = l:match("^([^=]*)=(.*)$")
    if k then result.settings[k] = v end
  end
  return result
end

-- The path with every "/" turned into a backslash, as the Windows command lines show it.
function H.backslashes(text) return (text:gsub("/", "\\")) end

-- The text with every occurrence of `from` (plain text, not a pattern)
-- replaced by `to`.
function H.replace_all(text, from, to)
  local out, start = {}, 1
  while true do
    local i, j = text:find(from, start, true)
    if not i then break end
    out[#out + 1] = text:sub(start, i - 1) .. to
    start = j + 1
  end
  out[#out + 1] = text:sub(start)
  return table.concat(out)
end

-- Makes the directory and its parents.
function H.mkdir(path) H.sh("mkdir -p " .. H.quote(path)) end

-- A fresh directory for the stand-in converters' trace and, with `scenario`,
-- their scenario file; returns the environment that points them there and
-- the trace file's path.
function H.tool_env(scenario)
  local dir = H.tmpdir()
  local env = { ORB_TOOL_TRACE = dir .. "/tools.trace" }
  if scenario then
    H.write_file(dir .. "/scenario", scenario)
    env.ORB_TOOL_SCENARIO = dir .. "/scenario"
  end
  return env, dir .. "/tools.trace"
end

-- The records of a stand-in converter's trace file ($ORB_TOOL_TRACE), one
-- per run: { tool, args = {...}, cwd, env = {"NAME=VALUE"...}, stdin = {lines} }.
function H.tool_runs(file)
  local runs, current = {}, nil
  for _, line in ipairs(H.lines_of(file) or {}) do
    local key, value = line:match("^([^\t]*)\t(.*)$")
    if key == "tool" then
      current = { tool = value, args = {}, env = {}, stdin = {} }
      runs[#runs + 1] = current
    elseif current and key == "arg" then current.args[#current.args + 1] = value
    elseif current and key == "cwd" then current.cwd = value
    elseif current and key == "env" then current.env[#current.env + 1] = value
    elseif current and key == "stdin" then current.stdin[#current.stdin + 1] = value
    end
  end
  return runs
end

-- "LEVEL message" lines of one logger of a run.
function H.messages(result, logger)
  local lines = {}
  for _, t in ipairs(result.trace) do
    if t.logger == logger then lines[#lines + 1] = t.level .. " " .. t.message end
  end
  return lines
end

-- The "WARN ..." and "ERROR ..." lines of one logger of a run.
-- The messages of `logger` (default the translation logger) that match
-- `pattern` (default: those at ERROR, WARN or INFO).
function H.levels(result, logger, pattern)
  local out = {}
  for _, m in ipairs(H.messages(result, logger or "translation")) do
    if m:match(pattern or "^[EWI][RAN][RNF]") then out[#out + 1] = m end
  end
  return out
end

function H.problems(result, logger)
  local out = {}
  for _, line in ipairs(H.messages(result, logger)) do
    if line:match("^ERROR ") or line:match("^WARN ") then out[#out + 1] = line end
  end
  return out
end

local function show(list)
  local out = {}
  for i, v in ipairs(list) do out[i] = "  " .. tostring(v) end
  return table.concat(out, "\n")
end

local function fail(name, detail)
  failures = failures + 1
  io.stderr:write("FAIL: " .. name .. "\n" .. (detail or "") .. "\n")
end

function H.check(name, cond, detail)
  checks = checks + 1
  if not cond then fail(name, detail) end
end

function H.check_eq(name, actual, expected)
  checks = checks + 1
  if actual ~= expected then
    fail(name, "  expected [" .. tostring(expected) .. "]\n  got      [" .. tostring(actual) .. "]")
  end
end

-- Lists compare item by item.
function H.check_list(name, actual, expected)
  checks = checks + 1
  local same = #actual == #expected
  for i = 1, math.max(#actual, #expected) do
    if actual[i] ~= expected[i] then same = false end
  end
  if not same then fail(name, "expected:\n" .. show(expected) .. "\ngot:\n" .. show(actual)) end
end

-- A run must have ended with status 0.
function H.check_ran(name, result)
  H.check(name .. ": host exit status", result.status == 0,
          "  status " .. tostring(result.status) .. "\n" .. result.stderr)
end

-- The command lines the process starter logged to the private logger, in order.
function H.command_lines(result)
  local lines = {}
  for _, m in ipairs(H.messages(result, "private")) do
    local line = m:match("^DEBUG Process starter: creating process: '(.*)'$")
    if line then lines[#lines + 1] = line end
  end
  return lines
end

function H.contains(list, item)
  for _, v in ipairs(list) do if v == item then return true end end
  return false
end

-- Ends a test that cannot test what it is for here, saying why; ctest shows
-- it skipped by its status (77), so that a test that failed is never shown
-- as skipped.
H.SKIPPED = 77
function H.skip(why)
  if tmp_root then H.sh("rm -rf " .. H.quote(tmp_root)) end
  print("skipped: " .. why)
  io.stdout:flush()
  os.exit(H.SKIPPED)
end

function H.finish()
  if tmp_root and failures == 0 then H.sh("rm -rf " .. H.quote(tmp_root)) end
  print(string.format("%d checks, %d failed", checks, failures))
  if failures > 0 then error(failures .. " check(s) failed", 0) end
end

return H
