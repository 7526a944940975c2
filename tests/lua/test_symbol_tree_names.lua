-- The sample flow over the example library where the library's directory or
-- a directory of its component tree holds a quote, as users name them
-- ("O'Brien"): every symbol is handed to the converter by the path of its
-- own files and translated as in a plain library.
local H = require("harness")

local FLOW = H.source .. "/flows/sample.lua"

-- Runs the flow over a copy of the example at `root`, with the opamps
-- directory renamed to `opamps`; returns the host's result, the problems of
-- the translation logger and the converted symbol files, by partition.
local function flow(root, opamps)
  H.sh("mkdir -p " .. H.quote(root) .. " && cp -R " .. H.quote(H.source .. "/examples/library/.") .. " " .. H.quote(root))
  if opamps ~= "opamps" then
    H.sh("mv " .. H.quote(root .. "/components/analog/opamps") .. " " .. H.quote(root .. "/components/analog/" .. opamps))
  end
  local wdir = H.tmpdir() .. "/w"
  local env = H.tool_env()
  env.NEB_HOME = H.neb_home
  env.PATH = H.tools .. ":" .. (os.getenv("PATH") or "")
  local r = H.run{ options = { "--wdir", wdir, "--library", root, "--zon-bin", H.tools,
                               "--korm", H.tmpdir() .. "/korm", "--tvx-home-name", "tvx" },
                   env = env, script = "dofile(" .. string.format("%q", FLOW) .. ")", args = { root, wdir } }
  local files = {}
  local listing = io.popen("cd " .. H.quote(wdir .. "/Library/SymbolLibs") .. " && find . -type f | LC_ALL=C sort")
  for line in listing:lines() do files[#files + 1] = line end
  listing:close()
  return r, H.problems(r, "translation"), files
end

local plain_r, plain_problems, plain_files = flow(H.tmpdir() .. "/lib", "opamps")
H.check_ran("plain library", plain_r)

for _, c in ipairs{
  { name = "an apostrophe in the library's directory", root = "/o'brien lib", opamps = "opamps" },
  { name = "an apostrophe in a component directory", root = "/lib", opamps = "op'amps" },
  -- A double quote cannot go into a converter's line: the directory is
  -- reported and left out where the symbol list is made, by each step that
  -- makes it, and no partition is made of it.
  { name = "double quotes in a component directory", root = "/lib", opamps = "\"op\" amps",
    refused = "ERROR Symbol directory \"%s/components/analog/\"op\" amps\" is skipped: it holds a double "
              .. "quote, which no converter line can carry." },
} do
  local root = H.tmpdir() .. c.root
  local r, problems, files = flow(root, c.opamps)
  H.check_ran(c.name, r)
  if c.refused then
    local refused, kept = 0, {}
    for _, problem in ipairs(problems) do
      if problem == string.format(c.refused, root) then refused = refused + 1 else kept[#kept + 1] = problem end
    end
    H.check(c.name .. ": the directory reported", refused > 0, table.concat(problems, "\n"))
    problems = kept
  end
  H.check_list(c.name .. ": problems", problems, plain_problems)
  local expected = {}
  for _, file in ipairs(plain_files) do
    -- The partition of the opamps is named after their directory.
    if not (c.refused and file:find("analog_opamps", 1, true)) then
      expected[#expected + 1] = (file:gsub("analog_opamps", function() return "analog_" .. c.opamps end))
    end
  end
  table.sort(expected)
  H.check_list(c.name .. ": converted symbols", files, expected)
end

H.finish()
