-- Every converter line of the sample flow as its tool receives it, with the
-- converters, vylib2qyc's installation and the working directory in
-- directories that hold a blank, and the working directory holding one more
-- character a shell or cmd would act on: each path reaches its tool as the
-- same words as in a plain working directory. A working directory that no
-- quoting can pass is refused before any tool runs.
local H = require("harness")

local FLOW = H.source .. "/flows/sample.lua"
local ROOT = H.source .. "/examples/library"

-- The converters and vylib2qyc's installation, copied below directories with
-- a blank.
local base = H.tmpdir()
local tools = base .. "/conv dir"
local neb_home = base .. "/neb home"
H.sh("cp -R " .. H.quote(H.tools) .. " " .. H.quote(tools))
H.sh("cp -R " .. H.quote(H.neb_home) .. " " .. H.quote(neb_home))

-- As the stand-ins write a value into their trace.
local function escaped(text)
  return (text:gsub("\t", "\\t"):gsub("\n", "\\n"):gsub("\r", "\\r"))
end

local replace_all = H.replace_all

-- Runs the flow in `wdir` with the converters of `place`; returns the host's
-- result and every tool run as "tool | cwd | arg | arg ...", the directories
-- written as @WDIR@, @TOOLS@ and @NEB@.
local function flow(wdir, place, status)
  local env, trace = H.tool_env()
  env.NEB_HOME = place.neb_home
  env.PATH = place.tools .. ":" .. (os.getenv("PATH") or "")
  local r = H.run{ options = { "--wdir", wdir, "--library", ROOT, "--zon-bin", place.tools,
                               "--korm", base .. "/korm", "--tvx-home-name", "tvx" },
                   env = env, script = "dofile(" .. string.format("%q", FLOW) .. ")",
                   args = { ROOT, wdir }, status = status }
  local runs = {}
  for _, run in ipairs(H.tool_runs(trace)) do
    local words = { run.tool, replace_all(run.cwd or "", wdir, "@WDIR@") }
    for _, a in ipairs(run.args) do words[#words + 1] = a end
    local text = table.concat(words, " | ")
    text = replace_all(text, escaped(wdir), "@WDIR@")
    text = replace_all(text, place.tools, "@TOOLS@")
    text = replace_all(text, place.neb_home, "@NEB@")
    runs[#runs + 1] = text
  end
  return r, runs
end

local PASSED = {
  { "tab", "\t" }, { "greater", ">" }, { "less", "<" }, { "pipe", "|" }, { "ampersand", "&" },
  { "caret", "^" }, { "semicolon", ";" }, { "percent", "%PATH%" }, { "exclamation", "!x!" },
  { "dollar", "$HOME" }, { "backquote", "`id`" }, { "apostrophe", "'" }, { "non-ASCII", "bibliothèque ü" },
  { "redirection text", " 2>&1 > x" },
}

-- The converters where the build puts them with the character alone in the
-- working directory, and the converters and the working directory below
-- directories with a blank.
for _, place in ipairs{ { name = "converters of the build", tools = H.tools, neb_home = H.neb_home, wdir = "/w" },
                        { name = "converters below a blank", tools = tools, neb_home = neb_home, wdir = "/w d" } } do
  local plain_r, plain = flow(H.tmpdir() .. place.wdir, place)
  H.check_ran(place.name .. ": plain working directory", plain_r)
  local tools_seen = {}
  for _, run in ipairs(plain) do tools_seen[run:match("^[^ ]*")] = true end
  for _, tool in ipairs{ "lorvane.exe", "vorpex.exe", "tvx2pdb.exe", "jxf2partsdb", "divez2er.exe", "vylib2qyc.exe" } do
    H.check(place.name .. ": plain working directory: " .. tool .. " ran", tools_seen[tool])
  end
  for _, c in ipairs(PASSED) do
    local name, text = place.name .. ": " .. c[1], c[2]
    local wdir = H.tmpdir() .. place.wdir .. text .. "e"
    local r, runs = flow(wdir, place)
    H.check_ran(name .. " in the working directory", r)
    H.check_list(name .. " in the working directory: the words every tool received", runs, plain)
  end
end

-- A cell partition named after a geometry directory that holds a blank and
-- an operator: one word to Lorvane, whose path holds a blank as well.
do
  local root = H.tmpdir() .. "/lib d"
  H.sh("cp -R " .. H.quote(ROOT) .. " " .. H.quote(root))
  H.sh("mv " .. H.quote(root .. "/geometries/through_hole") .. " " .. H.quote(root .. "/geometries/thru hole&dip"))
  local wdir = H.tmpdir() .. "/w d"
  local env, trace = H.tool_env()
  env.NEB_HOME = neb_home
  env.PATH = tools .. ":" .. (os.getenv("PATH") or "")
  local r = H.run{ options = { "--wdir", wdir, "--library", root, "--zon-bin", tools,
                               "--korm", base .. "/korm", "--tvx-home-name", "tvx" },
                   env = env, script = "dofile(" .. string.format("%q", FLOW) .. ")", args = { root, wdir } }
  H.check_ran("cell partition with a blank and an operator", r)
  local names = {}
  for _, run in ipairs(H.tool_runs(trace)) do
    if run.tool == "lorvane.exe" and run.args[3] == "-partitiontype=cell" then names[#names + 1] = run.args[4] end
  end
  H.check_list("cell partition with a blank and an operator: names", names,
               { "-partitionname=smd", "-partitionname=smd_fine_pitch", "-partitionname=thru hole&dip" })
end

-- The host's log directory name goes into the seed line too: a ">" in it
-- stays part of the paths, and Lorvane's output goes into that directory.
do
  local wdir = H.tmpdir() .. "/w"
  local log = "log>seed\tx"
  local env, trace = H.tool_env()
  local r = H.run{ options = { "--zon-bin", H.tools, "--log", log }, env = env,
                   script = [[check_eq(create_wdir(arg[1]), true, "create_wdir")]], args = { wdir } }
  H.check_ran("log directory name with an operator", r)
  local runs = H.tool_runs(trace)
  H.check_eq("log directory name with an operator: one run", #runs, 1)
  H.check_list("log directory name with an operator: words", (runs[1] or { args = {} }).args,
               { "-CreateSeed", "-qycpath=" .. wdir .. "/seed_library/Library.qyc",
                 "-log=" .. escaped(wdir .. "/" .. log .. "/lorvane_int.log") })
  H.check("log directory name with an operator: output in the log directory",
          (H.read_file(wdir .. "/" .. log .. "/lorvane.log") or ""):find("seed library created", 1, true) ~= nil)
end

-- No quoting passes a double quote or a line end: create_wdir refuses the
-- directory, names it, and no tool runs.
for _, c in ipairs{ { "double quote", "\"" }, { "CR", "\r" }, { "LF", "\n" } } do
  local name, text = c[1], c[2]
  local wdir = H.tmpdir() .. "/w d" .. text .. "e"
  local r, runs = flow(wdir, { tools = tools, neb_home = neb_home }, 1)
  H.check_eq(name .. " in the working directory: the flow stops", r.status, 1)
  H.check_eq(name .. " in the working directory: no tool ran", #runs, 0)
  -- (How a message shows a line end is the log's business: only the text
  -- up to the refused character is compared.)
  local named = "FATAL Path holds a double quote or a line end, so it cannot go into a command line: '" ..
      wdir:sub(1, #wdir - #text - 1)
  local found = false
  for _, m in ipairs(H.messages(r, "init")) do
    if m:sub(1, #named) == named then found = true end
  end
  H.check(name .. " in the working directory: named", found, table.concat(H.messages(r, "init"), "\n"))
end

H.finish()
