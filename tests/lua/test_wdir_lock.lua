-- One translation per working directory, through orb2ruk-host and the sample
-- flow: a second host that starts while another translates there is refused
-- at its create_wdir with a message naming the first, and writes nothing; the
-- first one's outputs are complete; hosts started together leave the
-- outputs of one translation; a killed host's lock is taken over.
local H = require("harness")

local FLOW = H.source .. "/flows/sample.lua"
local ROOT = H.source .. "/examples/library"
local EXPECTED = H.source .. "/tests/data/e2e/expected/example-all"
local LOCK = ".orb2ruk.lock"
local HOSTNAME = io.popen("hostname"):read("*l")

-- The shell line of one host running `script` over `wdir` as the end-to-end
-- test runs the flow, its files in a directory of its own; its exit status
-- goes to status.txt there.
local function host_line(wdir, script, env)
  local dir = H.tmpdir()
  H.write_file(dir .. "/script.lua", script)
  local environment = { NEB_HOME = H.neb_home, PATH = H.tools .. ":" .. (os.getenv("PATH") or "") }
  for k, v in pairs(env or {}) do environment[k] = v end
  local words = {}
  for k, v in pairs(environment) do words[#words + 1] = k .. "=" .. H.quote(v) end
  table.sort(words)
  for _, w in ipairs{ H.host, "--trace", dir .. "/trace.txt", "--wdir", wdir, "--library", ROOT,
                      "--zon-bin", H.tools, "--korm", wdir .. "/../korm", "--tvx-home-name", "tvx",
                      dir .. "/script.lua", ROOT, wdir, "example" } do
    words[#words + 1] = H.quote(w)
  end
  local line = "env " .. table.concat(words, " ") .. " >" .. H.quote(dir .. "/stdout.txt")
      .. " 2>" .. H.quote(dir .. "/stderr.txt") .. "; echo $? >" .. H.quote(dir .. "/status.txt")
  return line, dir
end

-- What a host left: { status, stderr, stdout, trace = {{level, logger, message}} }.
local function result_of(dir)
  local r = { status = tonumber(H.read_file(dir .. "/status.txt") or ""), trace = {},
              stderr = H.read_file(dir .. "/stderr.txt") or "",
              stdout = H.read_file(dir .. "/stdout.txt") or "" }
  for _, l in ipairs(H.lines_of(dir .. "/trace.txt") or {}) do
    local level, logger, message = l:match("^([^\t]*)\t([^\t]*)\t(.*)$")
    r.trace[#r.trace + 1] = { level = level, logger = logger, message = message }
  end
  return r
end

local FLOW_SCRIPT = "dofile(" .. string.format("%q", FLOW) .. ")"
-- The host's own pid, as the lock's record names it.
local OWN_PID = [[local function own_pid() return io.open("/proc/self/stat"):read("*l"):match("^(%d+)") end
]]

-- What one complete translation leaves: the name map and the seed property
-- that the delivered library must hold.
local function check_complete(label, wdir)
  local map = H.read_file(wdir .. "/Library/TranslationData/symname_map.txt")
  local expected = H.replace_all(H.read_file(EXPECTED .. "/Library/TranslationData/symname_map.txt"),
                                 "@LIB@", ROOT)
  H.check_eq(label .. ": the name map", map, expected)
  H.check(label .. ": VALUE_ORB in the delivered library",
          (H.read_file(wdir .. "/Library/CentLib.prp") or ""):find('"VALUE_ORB"', 1, true) ~= nil)
  H.check(label .. ": no lock file after the host", not H.exists(wdir .. "/" .. LOCK))
end

-- A second host starts while the first translates, between the first's
-- create_wdir and the rest of its flow.
do
  local wdir = H.tmpdir() .. "/wdir"
  local tool_env, tool_trace = H.tool_env()
  local second_line, second_dir = host_line(wdir, FLOW_SCRIPT, tool_env)
  local pid_file = H.tmpdir() .. "/first.pid"
  -- A third whose first step that writes there is not create_wdir, and
  -- which reads there too.
  local third_line, third_dir = host_line(wdir, [[
print("prepare_target_cl: " .. tostring(prepare_target_cl()))
print("get_lib_unit: " .. tostring(get_lib_unit()))
]])
  local first_line, first_dir = host_line(wdir, OWN_PID .. [[
assert(create_wdir(arg[2]), "first create_wdir")
local pid = io.open(arg[2] .. "/.orb2ruk.lock"):read("*l"):match("^(%d+) ")
assert(pid == own_pid(), "the lock names this host")
io.open(os.getenv("ORB_PID_FILE"), "w"):write(pid)
os.execute(os.getenv("ORB_SECOND_HOST"))
os.execute(os.getenv("ORB_THIRD_HOST"))
]] .. FLOW_SCRIPT, { ORB_SECOND_HOST = second_line, ORB_THIRD_HOST = third_line,
                     ORB_PID_FILE = pid_file })
  H.sh(first_line)
  local first, second = result_of(first_dir), result_of(second_dir)
  H.check_eq("two hosts: the first exits 0", first.status, 0)
  H.check("two hosts: the first ran to its end",
          first.stdout:find("sample flow: convert symbols: done", 1, true) ~= nil, first.stderr)
  H.check_list("two hosts: the first's problems", H.problems(first, "translation"), {})
  H.check_eq("two hosts: the second exits 1", second.status, 1)
  local refusal = "Working directory is in use by another translation (process "
      .. tostring(H.read_file(pid_file)) .. " on " .. HOSTNAME .. "): " .. wdir
  H.check_eq("two hosts: what the second shows", second.stderr,
             "INFO  [init] Creating working directory at: " .. wdir .. "\n"
             .. "ERROR [init] " .. refusal .. "\n"
             .. "orb2ruk-host: sample flow: step failed: create working directory\n")
  H.check_list("two hosts: the second's problems", H.problems(second, "init"), { "ERROR " .. refusal })
  H.check_list("two hosts: the second started no converter", H.tool_runs(tool_trace), {})
  local third = result_of(third_dir)
  H.check_eq("two hosts: a third exits 0", third.status, 0)
  H.check_eq("two hosts: the third's steps", third.stdout, "prepare_target_cl: false\nget_lib_unit: \n")
  H.check_list("two hosts: the third refused to write, not to read", H.problems(third, "translation"),
               { "ERROR " .. refusal, "WARN Library unit was not set." })
  check_complete("two hosts", wdir)
end

-- Hosts started together: one translates; the other is refused at its
-- create_wdir or runs after it. Either way the working directory holds the
-- outputs of one translation.
for pair = 1, 4 do
  local label = "started together " .. pair
  local wdir = H.tmpdir() .. "/wdir"
  local a_line, a_dir = host_line(wdir, FLOW_SCRIPT)
  local b_line, b_dir = host_line(wdir, FLOW_SCRIPT)
  H.sh("(" .. a_line .. ") & (" .. b_line .. "); wait")
  local ok = 0
  for _, dir in ipairs{ a_dir, b_dir } do
    local r = result_of(dir)
    if r.status == 0 then
      ok = ok + 1
    else
      H.check_eq(label .. ": a refused host exits 1", r.status, 1)
      local problems = H.problems(r, "init")
      H.check(label .. ": refused with the lock's message", #problems == 1 and
              problems[1]:find("^ERROR Working directory is in use by another translation %(process %d+ on ")
              ~= nil, table.concat(problems, "\n") .. r.stderr)
    end
  end
  H.check(label .. ": one of them translated", ok >= 1)
  check_complete(label, wdir)
end

-- A host killed while it holds the lock: the next one takes it over, says
-- so, and translates.
do
  local wdir = H.tmpdir() .. "/wdir"
  local killed_line, killed_dir = host_line(wdir, [[
assert(create_wdir(arg[2]), "create_wdir")
os.execute("kill -KILL $PPID")
]])
  H.sh(killed_line)
  H.check_eq("killed: the host died of SIGKILL", result_of(killed_dir).status, 137)
  local record = H.read_file(wdir .. "/" .. LOCK) or ""
  local pid = record:match("^(%d+) ")
  H.check("killed: its lock file stays with its record", pid ~= nil
          and record:find("^%d+ " .. HOSTNAME:gsub("%p", "%%%0") .. " ") ~= nil, record)
  local line, dir = host_line(wdir, FLOW_SCRIPT)
  H.sh(line)
  local r = result_of(dir)
  H.check_eq("killed: the next host exits 0", r.status, 0)
  H.check_list("killed: the take-over is said", H.problems(r, "init"), {
    "WARN Taking over working directory from a translation that ended (process " .. tostring(pid)
        .. " on " .. HOSTNAME .. "): " .. wdir })
  check_complete("killed", wdir)
end

H.finish()
