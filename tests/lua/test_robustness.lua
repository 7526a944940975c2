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

-- A quote in a path of Lorvane's command line would end its operand and
-- redirect the tool's output onto another file; a line end would end the
-- line. Such a path, from a Lua argument or from the host's services, is
-- refused before anything is created or run.
for _, c in ipairs{
  { name = "quote in wdir", wdir = '/a" > "VICTIM" "x', refused = function(w) return w end },
  { name = "line end in wdir", wdir = "/a\nb", refused = function(w) return w end },
  { name = "quote in tool directory", wdir = "/wd", bin = '/bin" > "VICTIM',
    refused = function(_, bin) return bin .. "/lorvane.exe" end },
} do
  local base = H.tmpdir()
  local victim = base .. "/victim"
  H.write_file(victim, "kept\n")
  local wdir = base .. c.wdir:gsub("VICTIM", victim)
  local bin = c.bin and (base .. c.bin:gsub("VICTIM", victim))
  local r, runs = create(wdir, { bin = bin,
                         script = [[check_eq(create_wdir(arg[1]), false, "create_wdir")]] })
  H.check_ran(c.name, r)
  H.check_eq(c.name .. ": victim unchanged", H.read_file(victim), "kept\n")
  H.check_eq(c.name .. ": no tool run", #runs, 0)
  local init = H.messages(r, "init")
  -- The message shows a line end as its byte: the trace holds one line a message.
  H.check_eq(c.name .. ": message", init[#init],
             "FATAL Path holds a double quote or a line end, so it cannot go into a command line: '"
              .. (c.refused(wdir, bin):gsub("\n", "\\x0a")) .. "'")
  if not c.bin then
    H.check_eq(c.name .. ": nothing created", H.exists(wdir), false)
  end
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
          "ERROR Text holds a NUL character, so the call is refused: " .. base .. "/cut\\x00rest"),
          table.concat(init, "\n"))
end

-- A FIFO in the place of an input file would hold a step for ever: each
-- library step refuses it as a file it cannot read.
do
  local root = H.source .. "/examples/library"
  local odd = H.tmpdir()
  H.sh("mkfifo " .. H.quote(odd .. "/map") .. " "
       .. H.quote(odd .. "/orb_library_definition.library_definition"))
  local good_map = H.tmpdir() .. "/location_map"
  H.write_file(good_map, "TVX_LOCATION_MAP_1\n$EXAMPLE_LIB\n" .. root .. "\n")
  local r = H.run{ shell_prefix = "timeout 30 ",
                   options = { "--wdir", H.tmpdir(), "--library", root },
                   args = { odd .. "/map", odd, root, good_map }, script = [[
    check_eq(check_tvx_location_map(arg[1]), false, "location map")
    check_eq(check_orb_library_definition_file(arg[2]), false, "definition file")
    check_eq(get_orb_library_list(arg[2]), "", "library list")
    check_eq(check_orb_library("example", arg[1], arg[3]), false, "library check, map")
    check_eq(check_orb_library("example", arg[4], arg[2]), false, "library check, definition")
    check_eq(get_catalog_list("example", arg[1], arg[3]), "", "catalog list")
  ]] }
  H.check_ran("FIFO in place of a file", r)
  local translation = H.messages(r, "translation")
  H.check("FIFO in place of a file: the map cannot be read", H.contains(translation,
          "ERROR Location map file: cannot read the file: " .. odd .. "/map"),
          table.concat(translation, "\n"))
  H.check("FIFO in place of a file: the definition cannot be read", H.contains(translation,
          "ERROR ORB library definition file: cannot read the file: " .. odd
          .. "/orb_library_definition.library_definition"), table.concat(translation, "\n"))
end

-- Converter faults: Lorvane missing, killed by a signal, or writing megabytes
-- to its output. Each gives create_wdir's messages and result, the host
-- survives, and the templates copied before the run stay as they are.
local function fake_tool(body)
  local bin = H.tmpdir()
  H.write_file(bin .. "/lorvane.exe", "#!/bin/sh\n" .. body .. "\n")
  H.sh("chmod +x " .. H.quote(bin .. "/lorvane.exe"))
  return bin
end

local FALSE_SCRIPT = [[check_eq(create_wdir(arg[1]), false, "create_wdir")]]
local template = H.read_file(H.build .. "/home/templates/catalog_data_mapping.xml")

do
  local wdir = H.tmpdir() .. "/wd"
  local r = create(wdir, { bin = H.tmpdir(), script = FALSE_SCRIPT })
  H.check_ran("missing converter", r)
  local init = H.messages(r, "init")
  H.check_eq("missing converter: last message", init[#init],
             "ERROR Cannot create seed library at: " .. wdir .. "/seed_library")
  H.check_eq("missing converter: templates copied", H.read_file(wdir .. "/config/catalog_data_mapping.xml"),
             template)
end

do
  local wdir = H.tmpdir() .. "/wd"
  local r = create(wdir, { bin = fake_tool("kill -KILL $$"), script = FALSE_SCRIPT })
  H.check_ran("converter killed by a signal", r)
  local init = H.messages(r, "init")
  H.check("converter killed by a signal: its code is reported", H.contains(init,
          "WARN Lorvane found problem(s) during creating seed CL: " .. wdir
          .. "/seed_library. Returned code: 137"), table.concat(init, "\n"))
  H.check_eq("converter killed by a signal: last message", init[#init],
             "ERROR Cannot read Rodeziz Avazere property file: "
             .. (wdir .. "/seed_library/CentLib.prp"):gsub("/", "\\"))
  H.check_eq("converter killed by a signal: nothing written in its place",
             H.exists(wdir .. "/seed_library/CentLib.prp"), false)
end

do
  local wdir = H.tmpdir() .. "/wd"
  local bin = fake_tool("head -c 8000000 /dev/zero | tr '\\0' x\necho\nexec "
                        .. H.quote(H.tools .. "/lorvane.exe") .. ' "$@"')
  local r = create(wdir, { bin = bin, script = [[check_eq(create_wdir(arg[1]), true, "create_wdir")]] })
  H.check_ran("converter writing megabytes", r)
  local log = io.open(wdir .. "/log/lorvane.log", "rb")
  local size = log and log:seek("end") or 0
  if log then log:close() end
  H.check("converter writing megabytes: its output is in its log", size >= 8000000, tostring(size))
  H.check("converter writing megabytes: the seed library is there",
          H.exists(wdir .. "/seed_library/Library.cfg"))
end

H.finish()
