-- Hostile texts through the host: quotes that would rewrite a converter's
-- command line, NUL characters that would cut a path, odd files in the place
-- of input files.
local H = require("harness")

local function create(wdir, opts)
  opts = opts or {}
  local dir = H.tmpdir()
  local r = H.run{ options = { "--zon-bin", opts.bin or H.tools },
                   env = { ORB_TOOL_TRACE = dir .. "/tools.trace" },
                   script = opts.script, args = { wdir } }
  return r, H.tool_runs(dir .. "/tools.trace")
end

-- A quote in the working directory would end Lorvane's operand and redirect
-- its output onto another file: refused before anything is created or run.
do
  local base = H.tmpdir()
  local victim = base .. "/victim"
  H.write_file(victim, "kept\n")
  local wdir = base .. '/a" > "' .. victim .. '" "x'
  local r, runs = create(wdir, { script = [[check_eq(create_wdir(arg[1]), false, "create_wdir")]] })
  H.check_ran("quote in wdir", r)
  H.check_eq("quote in wdir: victim unchanged", H.read_file(victim), "kept\n")
  H.check_eq("quote in wdir: no tool run", #runs, 0)
  H.check_eq("quote in wdir: nothing created", H.exists(base .. '/a"'), false)
  local init = H.messages(r, "init")
  H.check_eq("quote in wdir: message", init[#init],
             "FATAL Path holds a double quote or a line end, so it cannot go into a command line: '"
             .. wdir .. "'")
end

-- The same for the converters' directory from the host's services.
do
  local base = H.tmpdir()
  local bin = base .. '/bin" > "' .. base .. '/victim'
  local r, runs = create(base .. "/wd", { bin = bin,
                         script = [[check_eq(create_wdir(arg[1]), false, "create_wdir")]] })
  H.check_ran("quote in tool directory", r)
  H.check_eq("quote in tool directory: no tool run", #runs, 0)
  H.check_eq("quote in tool directory: no victim", H.exists(base .. "/victim"), false)
  local init = H.messages(r, "init")
  H.check_eq("quote in tool directory: message", init[#init],
             "FATAL Path holds a double quote or a line end, so it cannot go into a command line: '"
             .. bin .. "/lorvane.exe'")
end

-- A NUL would cut the path (a stray directory at the cut): every call with
-- such a text is refused before its function runs.
do
  local base = H.tmpdir()
  local r, runs = create(base .. "/cut", { script = [[
    check_eq(create_wdir(arg[1] .. "\0rest"), false, "create_wdir")
    check_eq(check_tvx_location_map(arg[1] .. "\0x"), false, "check_tvx_location_map")
    check_eq(get_1d_list_size("1\0"), 0, "list size")
  ]] })
  H.check_ran("NUL in a path", r)
  H.check_eq("NUL in a path: nothing created at the cut", H.exists(base .. "/cut"), false)
  H.check_eq("NUL in a path: no tool run", #runs, 0)
  local init = H.messages(r, "init")
  H.check("NUL in a path: message", H.contains(init,
          "ERROR Text holds a NUL character, so the call is refused: " .. base .. "/cut\\0rest"),
          table.concat(init, "\n"))
end

H.finish()
