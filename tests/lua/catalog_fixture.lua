-- The working area of the catalog steps' Lua tests.
local H = require("harness")
local F = {}

F.example = H.source .. "/examples/library"

-- A working area: the working directory's layout, "catalog.list" with the
-- given lines, a location map for the library. opts.wdir: leaf of the
-- working directory; opts.library: the library root (default: the example).
function F.area(lines, opts)
  opts = opts or {}
  local a = { base = H.tmpdir() }
  a.wdir = a.base .. "/" .. (opts.wdir or "wdir")
  a.library = opts.library or F.example
  a.map = a.base .. "/location_map"
  a.trace = a.base .. "/tools.trace"
  a.neutral = a.wdir .. "/neutral/catalogs"
  a.report = a.wdir .. "/log/reports/verify_catalogs.txt"
  for _, d in ipairs{ "config", "log/reports", "neutral" } do
    H.sh("mkdir -p " .. H.quote(a.wdir .. "/" .. d))
  end
  H.write_file(a.wdir .. "/config/catalog.list", table.concat(lines, "\n") .. (#lines > 0 and "\n" or ""))
  H.write_file(a.map, "TVX_LOCATION_MAP_1\n$EXAMPLE_LIB\n" .. a.library .. "\n")
  return a
end

-- Runs `script` (with arg[1] = location map, arg[2] = library root) in the
-- area; opts.scenario: the stand-ins' scenario; opts.options: further host
-- options; opts.status, opts.name: as H.run takes them. Returns the host's
-- result and the tools' runs.
function F.run(a, script, opts)
  opts = opts or {}
  local env = { ORB_TOOL_TRACE = a.trace }
  if opts.scenario then
    H.write_file(a.base .. "/scenario", opts.scenario)
    env.ORB_TOOL_SCENARIO = a.base .. "/scenario"
  end
  local options = { "--wdir", a.wdir, "--library", a.library, "--zon-bin", H.tools,
                    "--korm", a.base .. "/korm", "--tvx-home-name", "tvx" }
  for _, o in ipairs(opts.options or {}) do options[#options + 1] = o end
  local r = H.run{ options = options, env = env, script = script, args = { a.map, a.library },
                   status = opts.status, name = opts.name }
  return r, H.tool_runs(a.trace)
end

return F
