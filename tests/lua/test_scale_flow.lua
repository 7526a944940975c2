-- The scale benchmark's generator and flow at a tiny size: the flow runs
-- through with the stand-ins in their minimal mode, every step between its
-- two marks, only the parts' symbols exported and converted, and the
-- generated names meet at the lower path depths as the benchmark means them to.
local H = require("harness")

local generator = H.build .. "/bench/orb2ruk_generate_library"
-- The build always makes the generator; without it nothing here could be
-- checked, and a test that checks nothing must not pass.
if not H.exists(generator) then
  error("scale flow: the library generator is not built: " .. generator, 0)
end

local out = H.tmpdir() .. "/generated"
H.check("generate", H.sh(H.quote(generator) .. " 20 200 " .. H.quote(out) .. " >/dev/null") == 0)
local root = out .. "/library"
local excluded = H.lines_of(out .. "/excluded_symbols.caf") or {}
H.check_eq("excluded: every symbol no part uses", #excluded, 180)

local work = H.tmpdir()
local wdir = work .. "/wdir"
H.write_file(work .. "/scenario", "* minimal\n")
local function scale_flow(status)
  return H.run{
    script = "dofile(" .. string.format("%q", H.source .. "/bench/scale/flow.lua") .. ")",
    args = { root, wdir, out .. "/excluded_symbols.caf" },
    options = { "--wdir", wdir, "--library", root, "--zon-bin", H.tools, "--korm", work .. "/korm",
                "--tvx-home-name", "tvx", "--log-level", "WARN" },
    env = { PATH = H.tools .. ":" .. os.getenv("PATH"), NEB_HOME = H.build .. "/neb_home",
            ORB_TOOL_SCENARIO = work .. "/scenario", ORB_TOOL_TRACE = work .. "/tools.trace" },
    shell_prefix = "exec </dev/null; ", status = status,
  }
end
local r = scale_flow()
H.check_ran("scale flow", r)

-- Each step's begin is followed by its end, in flow order.
local begun, ended, order = 0, 0, true
for _, line in ipairs(H.lines_of(r.dir .. "/stdout.txt") or {}) do
  local name = line:match("^orb%-scale: begin (.*)$")
  if name then begun = begun + 1 end
  local items, ending = line:match("^orb%-scale: end (%S+) (.*)$")
  if ending then
    ended = ended + 1
    if ended ~= begun then order = false end
  end
end
H.check("scale flow: marks in pairs", order and begun == ended and begun > 40,
        "  " .. begun .. " begin and " .. ended .. " end marks")

local runs = {}
for _, run in ipairs(H.tool_runs(work .. "/tools.trace")) do runs[run.tool] = (runs[run.tool] or 0) + 1 end
H.check_eq("scale flow: divez2er, an export and a conversion per used symbol", runs["divez2er.exe"], 40)
H.check_eq("scale flow: vylib2qyc after each conversion", runs["vylib2qyc.exe"], 20)
H.check_eq("scale flow: vorpex per catalog", runs["vorpex.exe"], 1)

local data = H.read_file(wdir .. "/config/symbol_data.xml") or ""
H.check("scale flow: three directory levels tell the symbols apart", data:match('depth="3"') ~= nil, data)
local partitions = select(2, data:gsub("<partition ", ""))
H.check_eq("scale flow: a partition per family and series", partitions, 10)
local converted = 0
for _, line in ipairs(H.lines_of(wdir .. "/Library/TranslationData/symname_map.txt") or {}) do
  if line ~= "" then converted = converted + 1 end
end
H.check_eq("scale flow: a name map record per converted symbol", converted, 20)
local neutral = io.popen("find " .. H.quote(wdir .. "/neutral") .. " -name '*.neut*' | wc -l"):read("*n")
H.check("scale flow: neutral files of the used symbols and their postfixed uses only",
        neutral >= 20 and neutral <= 40, "  " .. tostring(neutral) .. " files")

-- The flow's copy of the exclusion list is a file of its own: through a link
-- in its place it would overwrite the link's target.
do
  local copy, outside = wdir .. "/config/excluded_symbols.caf", work .. "/outside"
  H.write_file(outside, "outside\n")
  H.sh("rm -f " .. H.quote(copy) .. " && ln -s " .. H.quote(outside) .. " " .. H.quote(copy))
  local refused = scale_flow(1)
  H.check_eq("scale flow: a link in the exclusion list's place: status", refused.status, 1)
  H.check("scale flow: a link in the exclusion list's place: the message",
          refused.stderr:find("scale flow: refused " .. copy .. ": not a regular file (link)", 1, true) ~= nil,
          refused.stderr)
  H.check_eq("scale flow: a link in the exclusion list's place: its target", H.read_file(outside), "outside\n")
end
H.finish()
