-- create_wdir and prepare_target_cl where the working directory behaves as
-- NFS does, emulated by the fault shim loaded into the host: no lock
-- manager, an exclusive lock only through a descriptor open for writing, and
-- data refused at the close or at a write of chosen files. Every run leaves
-- no temporary behind; a refused write keeps the older file and fails the
-- step with the system error.
local H = require("harness")

local SHIM = assert(os.getenv("ORB_FAULT_SHIM"), "ORB_FAULT_SHIM is not set")
local LIBRARY = H.source .. "/examples/library"

-- The host's environment with the shim and `switches` (NAME=VALUE each).
local function shim_env(switches)
  local env = H.tool_env()
  env.LD_PRELOAD = SHIM
  env.ASAN_OPTIONS = (os.getenv("ASAN_OPTIONS") and (os.getenv("ASAN_OPTIONS") .. ":") or "")
      .. "verify_asan_link_order=0"
  for _, s in ipairs(switches or {}) do
    local k, v = s:match("^([^=]*)=(.*)$")
    env[k] = v
  end
  return env
end

local function run(wdir, script, switches)
  return H.run{ options = { "--wdir", wdir, "--library", LIBRARY, "--zon-bin", H.tools },
                env = shim_env(switches), script = script, args = { wdir } }
end

-- Every temporary name below `dir`.
local function temporaries(dir)
  local p = io.popen("find " .. H.quote(dir) .. " -name '.~orb*' | LC_ALL=C sort")
  local found = {}
  for line in p:lines() do found[#found + 1] = line end
  p:close()
  return found
end

local BOTH = [[check_eq(create_wdir(arg[1]), true, "create_wdir")
check_eq(prepare_target_cl(), true, "prepare_target_cl")]]

-- No lock manager, and NFS's rule for exclusive locks: the working
-- directory and the target library are made, twice, and nothing stays.
for _, rule in ipairs{ "ENOLCK", "NFS" } do
  local wdir = H.tmpdir() .. "/w"
  for round = 1, 2 do
    local name = rule .. ", run " .. round
    local r = run(wdir, BOTH, { "ORB_FAULT_FLOCK=" .. rule })
    H.check_ran(name, r)
    local init = H.messages(r, "init")
    H.check_eq(name .. ": created", init[#init], "INFO Working directory successfully created at: " .. wdir)
    H.check(name .. ": target library", H.exists(wdir .. "/Library/Library.qyc"))
    H.check_list(name .. ": no temporary left", temporaries(wdir), {})
  end
end

-- A second create_wdir over a complete working directory where the seed
-- library's file system refuses data at the close (a full quota): the step
-- fails with the system error, and the seed's files keep what they held.
do
  local wdir = H.tmpdir() .. "/w"
  H.check_ran("quota: first run", run(wdir, [[check_eq(create_wdir(arg[1]), true, "create_wdir")]]))
  local cfg = H.read_file(wdir .. "/seed_library/Library.cfg")
  local r = run(wdir, [[check_eq(create_wdir(arg[1]), false, "create_wdir")]],
                { "ORB_FAULT_CLOSE_PATH=*/seed_library/.~orb*", "ORB_FAULT_CLOSE_ERRNO=EDQUOT" })
  H.check_ran("quota: second run", r)
  local init = H.messages(r, "init")
  H.check_eq("quota: error", init[#init], "ERROR Cannot open Library.cfg file for writing: '"
             .. H.backslashes(wdir) .. "\\seed_library\\Library.cfg'. System error: 122 (Disk quota exceeded).")
  H.check_eq("quota: Library.cfg kept", H.read_file(wdir .. "/seed_library/Library.cfg"), cfg)
  H.check_list("quota: no temporary left", temporaries(wdir), {})
end

-- A full disk at the first copy of a second run: the configuration file
-- keeps its content (it was emptied before), the step names the template.
do
  local wdir = H.tmpdir() .. "/w"
  H.check_ran("full disk: first run", run(wdir, [[check_eq(create_wdir(arg[1]), true, "create_wdir")]]))
  local list = H.read_file(wdir .. "/config/geom_technology/technology_list.xml")
  local containers = H.read_file(wdir .. "/config/geom_technology/default_containers.xml")
  local r = run(wdir, [[check_eq(create_wdir(arg[1]), false, "create_wdir")]],
                { "ORB_FAULT_WRITE_PATH=*/config/geom_technology/.~orb*", "ORB_FAULT_WRITE_ERRNO=ENOSPC" })
  H.check_ran("full disk: second run", r)
  local init = H.messages(r, "init")
  local home = H.build .. "/home"
  local pattern = "^FATAL Cannot copy configuration files from: '" .. home:gsub("%p", "%%%0")
      .. "/templates/%*%.%*' to: '" .. wdir:gsub("%p", "%%%0") .. "/config'%. Not copied: '"
      .. home:gsub("%p", "%%%0") .. "/templates/geom_technology/[a-z_]+%.xml'%. "
      .. "System error: 28 %(No space left on device%)%.$"
  H.check("full disk: error", (init[#init] or ""):find(pattern) ~= nil, init[#init])
  H.check_eq("full disk: technology list kept",
             H.read_file(wdir .. "/config/geom_technology/technology_list.xml"), list)
  H.check_eq("full disk: containers kept",
             H.read_file(wdir .. "/config/geom_technology/default_containers.xml"), containers)
  H.check_list("full disk: no temporary left", temporaries(wdir), {})
end

-- The seed copy into place where the target's file system refuses data at
-- the close: the step fails naming the file and the error, no index is
-- there (the next run copies again), and no temporary stays.
do
  local wdir = H.tmpdir() .. "/w"
  H.check_ran("seed copy: create_wdir", run(wdir, [[check_eq(create_wdir(arg[1]), true, "create_wdir")]]))
  local r = run(wdir, [[check_eq(prepare_target_cl(), false, "prepare_target_cl")]],
                { "ORB_FAULT_CLOSE_PATH=*/.~orb*/.~orb*", "ORB_FAULT_CLOSE_ERRNO=EIO" })
  H.check_ran("seed copy: refused", r)
  local last = H.messages(r, "translation")
  H.check("seed copy: error", (last[#last] or ""):find("^ERROR Preparing target Rodeziz Avazere: Cannot copy seed library from: "
          .. wdir:gsub("%p", "%%%0") .. "/seed_library to: " .. wdir:gsub("%p", "%%%0") .. "/Library%. Not copied: "
          .. wdir:gsub("%p", "%%%0") .. "/seed_library/.+%. System error: 5 %(Input/output error%)%.$") ~= nil, last[#last])
  H.check("seed copy: no library", not H.exists(wdir .. "/Library"))
  H.check_list("seed copy: no temporary left", temporaries(wdir), {})
  H.check_ran("seed copy: next run", run(wdir, [[check_eq(prepare_target_cl(), true, "prepare_target_cl")]]))
  H.check("seed copy: next run: index", H.exists(wdir .. "/Library/Library.qyc"))
end

-- The whole sample flow twice over one working directory, the second time
-- with the target library's translation data refusing data at the close:
-- the name map keeps its records of the first run and the step says so.
do
  local wdir = H.tmpdir() .. "/w"
  local function flow(switches)
    local env = shim_env(switches)
    env.NEB_HOME = H.neb_home
    env.PATH = H.tools .. ":" .. (os.getenv("PATH") or "")
    return H.run{ options = { "--wdir", wdir, "--library", LIBRARY, "--zon-bin", H.tools,
                              "--korm", H.source .. "/examples/korm", "--tvx-home-name", "tvx" },
                  env = env, script = "dofile(" .. string.format("%q", H.source .. "/flows/sample.lua") .. ")",
                  args = { LIBRARY, wdir } }
  end
  H.check_ran("name map: first flow", flow())
  local map = wdir .. "/Library/TranslationData/symname_map.txt"
  local records = H.read_file(map)
  H.check("name map: first flow wrote records", records and #records > 0)
  local r = flow({ "ORB_FAULT_CLOSE_PATH=*/TranslationData/.~orb*", "ORB_FAULT_CLOSE_ERRNO=EIO" })
  H.check_ran("name map: second flow", r)
  H.check_eq("name map: records kept", H.read_file(map), records)
  H.check("name map: the failure is told",
          H.contains(H.messages(r, "translation"),
                     "ERROR Writing symbol name mapping file:  problem found during writing to file: " .. map
                     .. ". System error: 5 (Input/output error)."),
          table.concat(H.problems(r, "translation"), "\n"))
  H.check_list("name map: no temporary left", temporaries(wdir), {})
end

H.finish()
