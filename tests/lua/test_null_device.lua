-- /dev/null that is not the null device, through the host: in a mount
-- namespace of its own the host finds a FIFO or a file bound over
-- /dev/null. The first converter is never started (a FIFO would leave it
-- waiting for the end of its input, and the host with it), the step fails
-- with an error naming /dev/null, and the host ends. Needs root to mount;
-- elsewhere the test says so and is skipped, and fails when CI=true.
local H = require("harness")

local function can_mount()
  return H.sh("unshare -m --propagation private sh -c 'mount --bind /dev/null /dev/null' 2>/dev/null") == 0
end

if not can_mount() then
  -- CI runs as root and must test this; elsewhere ctest shows it skipped.
  H.check("a mount namespace can cover /dev/null (run as root)", os.getenv("CI") ~= "true")
  if os.getenv("CI") ~= "true" then H.skip("no mount namespace can cover /dev/null here") end
  H.finish()
  return
end

local SCRIPT = [[
check_eq(create_wdir(arg[1]), false, "create_wdir")
check_eq(host.private_depth(), 0, "private loggers closed")
]]

local cases = {
  { name = "a FIFO", make = "mkfifo %S", what = "a FIFO" },
  { name = "a file", make = "printf 'input a converter would read\\n' > %S", what = "a regular file" },
}
for _, c in ipairs(cases) do
  local dir = H.tmpdir()
  local stand_in = dir .. "/null stand-in"
  H.sh((c.make:gsub("%%S", function() return H.quote(stand_in) end)))
  local wdir = dir .. "/wdir"
  local env, trace = H.tool_env()
  -- The host and what it starts see the stand-in at /dev/null; a host that
  -- hangs is ended after a minute (status 124).
  local r = H.run{ options = { "--zon-bin", H.tools }, env = env, script = SCRIPT, args = { wdir },
                   shell_prefix = "timeout 60 unshare -m --propagation private sh -c "
                     .. H.quote("mount --bind " .. H.quote(stand_in) .. " /dev/null && exec env \"$@\"") .. " sh " }
  H.check_ran(c.name, r)
  local init = H.problems(r, "init")
  H.check(c.name .. ": the start's error",
          H.contains(init, "ERROR Process starter: process cannot be created. '/dev/null' is not the null device ("
                           .. c.what .. "), so the program is not started."),
          table.concat(init, "\n"))
  H.check_eq(c.name .. ": no converter ran", #H.tool_runs(trace), 0)
end

H.finish()
