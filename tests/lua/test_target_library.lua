-- The target library through the stand-in host and the Lorvane stand-in:
-- prepare_target_cl, the PDB, symbol and cell partition steps and the
-- library unit, with their command lines, results and messages.
local H = require("harness")

local backslashes = H.backslashes

local LIBRARY = H.source .. "/examples/library"

-- Runs `script` in a host over `wdir` with the stand-ins; returns the host's
-- result and the tool runs. opts: scenario (text), bin, options (extra),
-- shell_prefix.
local function run(wdir, script, opts)
  opts = opts or {}
  local env, trace = H.tool_env(opts.scenario)
  local options = { "--wdir", wdir, "--library", LIBRARY, "--zon-bin", opts.bin or H.tools }
  for _, o in ipairs(opts.options or {}) do options[#options + 1] = o end
  local r = H.run{ options = options, env = env, script = script, args = { wdir },
                   shell_prefix = opts.shell_prefix }
  return r, H.tool_runs(trace)
end

-- A working directory made by create_wdir, and with `prepare` its target library.
local function wdir_with_seed(name, prepare)
  local wdir = H.tmpdir() .. "/" .. (name or "w")
  local script = [[check_eq(create_wdir(arg[1]), true, "create_wdir")]]
  if prepare then script = script .. [[ check_eq(prepare_target_cl(), true, "prepare_target_cl")]] end
  H.check_ran("set-up of " .. wdir, (run(wdir, script)))
  return wdir
end

local function listing(dir)
  local p = io.popen("cd " .. H.quote(dir) .. " && find . | LC_ALL=C sort")
  local text = p:read("*a")
  p:close()
  return text
end

-- Temporary files and directories in the working directory and the target.
local function leftovers(wdir)
  local p = io.popen("ls -a " .. H.quote(wdir) .. " " .. H.quote(wdir .. "/Library")
                     .. " 2>/dev/null | grep -c 'partial\\|index\\|^\\.~orb' || true")
  local count = tonumber(p:read("*l"))
  p:close()
  return count
end

local PREPARING = "DEBUG Preparing target Rodeziz Avazere."

-- A copy that fails half-way: the seed gets a file larger than the host may
-- write (whoever runs the tests, root included), and the host runs under
-- that limit with the signal of an oversized write ignored.
local COPY_FAILS = "trap '' XFSZ; ulimit -f 128; "
local function make_copy_fail(wdir)
  H.check("big seed file", H.sh("dd if=/dev/zero bs=1024 count=256 of="
          .. H.quote(wdir .. "/seed_library/zz_big") .. " 2>/dev/null") == 0)
end

-- ---- prepare_target_cl --------------------------------------------------------

-- Right after create_wdir the seed is copied; a second call finds the index.
do
  local wdir = wdir_with_seed("my work")
  local r = run(wdir, [[
    check_eq(prepare_target_cl(), true, "first")
    check_eq(prepare_target_cl(), true, "second")]])
  H.check_ran("prepare twice", r)
  local skip = "INFO Preparing target Rodeziz Avazere: QYC index file exists, so we will skipping this step: "
      .. wdir .. "/Library/Library.qyc"
  H.check_list("prepare twice: translation", H.messages(r, "translation"), { PREPARING, PREPARING, skip })
  H.check_list("prepare twice: private", H.messages(r, "private"), { PREPARING, PREPARING, skip })
  H.check_eq("prepare twice: the seed's content", listing(wdir .. "/Library"), listing(wdir .. "/seed_library"))
  H.check_eq("prepare twice: index file", H.read_file(wdir .. "/Library/Library.qyc"),
             H.read_file(wdir .. "/seed_library/Library.qyc"))
  H.check_eq("prepare twice: no temporary left", leftovers(wdir), 0)
end

-- The error of a copy that cannot be made names both directories, then
-- where the copy stopped and why.
local function copy_error(wdir, at, reason)
  return "ERROR Preparing target Rodeziz Avazere: Cannot copy seed library from: " .. wdir
      .. "/seed_library to: " .. wdir .. "/Library. Not copied: " .. at .. ". System error: " .. reason .. "."
end

local FAILS = [[check_eq(prepare_target_cl(), false, "prepare_target_cl")]]

-- No seed library: the error, false, nothing made.
do
  local wdir = H.tmpdir()
  local r = run(wdir, FAILS)
  H.check_ran("no seed", r)
  H.check_list("no seed: translation", H.messages(r, "translation"),
               { PREPARING, copy_error(wdir, wdir .. "/seed_library", "2 (No such file or directory)") })
  H.check("no seed: no library", not H.exists(wdir .. "/Library"))
end

-- A copy that fails half-way leaves no
-- "Library" behind, so the next call copies again instead of skipping.
do
  local wdir = wdir_with_seed()
  make_copy_fail(wdir)
  local r = run(wdir, FAILS, { shell_prefix = COPY_FAILS })
  H.check_ran("failing copy", r)
  H.check_list("failing copy: translation", H.messages(r, "translation"),
               { PREPARING, copy_error(wdir, wdir .. "/seed_library/zz_big", "27 (File too large)") })
  H.check("failing copy: no library", H.sh("test -e " .. H.quote(wdir .. "/Library")) ~= 0)
  H.check_eq("failing copy: no temporary left", leftovers(wdir), 0)
  os.remove(wdir .. "/seed_library/zz_big")
  local again = run(wdir, [[check_eq(prepare_target_cl(), true, "prepare_target_cl")]])
  H.check_ran("failing copy: next call copies", again)
  H.check("failing copy: next call: index", H.exists(wdir .. "/Library/Library.qyc"))
end

-- A library directory without an index receives the seed; what it held stays.
do
  local wdir = wdir_with_seed()
  H.sh("mkdir " .. H.quote(wdir .. "/Library") .. " && echo kept > " .. H.quote(wdir .. "/Library/notes.txt"))
  local r = run(wdir, [[check_eq(prepare_target_cl(), true, "prepare_target_cl")]])
  H.check_ran("existing directory", r)
  H.check_list("existing directory: translation", H.messages(r, "translation"), { PREPARING })
  H.check_eq("existing directory: index", H.read_file(wdir .. "/Library/Library.qyc"),
             H.read_file(wdir .. "/seed_library/Library.qyc"))
  H.check_eq("existing directory: own file kept", H.read_file(wdir .. "/Library/notes.txt"), "kept\n")
  H.check("existing directory: seed content", H.sh("test -d " .. H.quote(wdir .. "/Library/SymbolLibs")) == 0)
  H.check_eq("existing directory: no temporary left", leftovers(wdir), 0)

  -- The same with a failing copy: still no index afterwards.
  local wdir2 = wdir_with_seed()
  H.sh("mkdir " .. H.quote(wdir2 .. "/Library"))
  make_copy_fail(wdir2)
  local r2 = run(wdir2, FAILS, { shell_prefix = COPY_FAILS })
  H.check_ran("existing directory, failing copy", r2)
  H.check("existing directory, failing copy: no index", not H.exists(wdir2 .. "/Library/Library.qyc"))
  H.check_eq("existing directory, failing copy: no temporary left", leftovers(wdir2), 0)
end

-- What a run that was killed half-way left: its temporary copy beside the
-- target (with the lock file that nobody holds any longer), a temporary
-- file in the seed and one in the target directory.
-- The next run removes those beside and in the target (never another file),
-- and copies none of them into the target.
do
  local wdir = wdir_with_seed()
  H.sh("mkdir -p " .. H.quote(wdir .. "/.~orbKilled/PartsDBLibs")
       .. " && : > " .. H.quote(wdir .. "/.~orbKilled/.~orbLocker")
       .. " && echo half > " .. H.quote(wdir .. "/.~orbKilled/Library.qyc")
       .. " && echo half > " .. H.quote(wdir .. "/seed_library/.~orbKille2")
       .. " && echo mine > " .. H.quote(wdir .. "/.~orbnotours"))
  local r = run(wdir, [[check_eq(prepare_target_cl(), true, "prepare_target_cl")]])
  H.check_ran("strays: new target", r)
  H.check("strays: the killed run's copy is gone", not H.exists(wdir .. "/.~orbKilled/Library.qyc"))
  H.check_eq("strays: another name stays", H.read_file(wdir .. "/.~orbnotours"), "mine\n")
  H.check("strays: nothing stray in the target", not H.exists(wdir .. "/Library/.~orbKille2"))
  H.check_eq("strays: the target is the seed but its stray",
             listing(wdir .. "/Library"), (listing(wdir .. "/seed_library"):gsub("%./%.~orbKille2\n", "")))

  -- Into an existing target holding a stray of its own.
  local wdir2 = wdir_with_seed()
  H.sh("mkdir " .. H.quote(wdir2 .. "/Library") .. " && echo half > " .. H.quote(wdir2 .. "/Library/.~orbKille3")
       .. " && echo half > " .. H.quote(wdir2 .. "/seed_library/.~orbKille2"))
  local r2 = run(wdir2, [[check_eq(prepare_target_cl(), true, "prepare_target_cl")]])
  H.check_ran("strays: existing target", r2)
  H.check_eq("strays: existing target: no temporary left", leftovers(wdir2), 0)
  H.check("strays: existing target: index", H.exists(wdir2 .. "/Library/Library.qyc"))

  -- A complete target holding the copy of a run killed after it moved the
  -- index in but before it removed its copy: the step skips the copy, and
  -- still removes that stray (never another name).
  local wdir3 = wdir_with_seed(nil, true)
  H.sh("mkdir -p " .. H.quote(wdir3 .. "/Library/.~orbKille4/SymbolLibs")
       .. " && : > " .. H.quote(wdir3 .. "/Library/.~orbKille4/.~orbLocker")
       .. " && echo half > " .. H.quote(wdir3 .. "/Library/.~orbKille4/CentLib.prp")
       .. " && echo mine > " .. H.quote(wdir3 .. "/Library/.~orbnotours"))
  local r3 = run(wdir3, [[check_eq(prepare_target_cl(), true, "prepare_target_cl")]])
  H.check_ran("strays: complete target", r3)
  H.check("strays: complete target: the killed run's copy is gone",
          not H.exists(wdir3 .. "/Library/.~orbKille4"))
  H.check_eq("strays: complete target: another name stays",
             H.read_file(wdir3 .. "/Library/.~orbnotours"), "mine\n")
end

-- The target library on another file system than the seed (a mount of its
-- own in the working directory): the copy works, the index comes last.
do
  local wdir = wdir_with_seed("on a mount")
  local library = wdir .. "/Library"
  H.mkdir(library)
  if H.sh("mount -t tmpfs tmpfs " .. H.quote(library) .. " 2>/dev/null") ~= 0 then
    H.check("a tmpfs can be mounted for the target library (run as root)", os.getenv("CI") ~= "true")
    io.stderr:write("NOTE: no tmpfs could be mounted; the copy onto another file system is not tested\n")
  else
    local r = run(wdir, [[check_eq(prepare_target_cl(), true, "prepare_target_cl")]])
    H.check_ran("another file system", r)
    H.check_list("another file system: translation", H.messages(r, "translation"), { PREPARING })
    H.check_eq("another file system: the seed's content", listing(library), listing(wdir .. "/seed_library"))
    for _, file in ipairs{ "Library.qyc", "Library.cfg", "CentLib.prp" } do
      H.check_eq("another file system: " .. file, H.read_file(library .. "/" .. file),
                 H.read_file(wdir .. "/seed_library/" .. file))
    end
    H.check_eq("another file system: no temporary left", leftovers(wdir), 0)
    H.sh("umount " .. H.quote(library))
  end
end

-- A directory in the index file's place is no index: the copy is tried.
do
  local wdir = wdir_with_seed()
  H.sh("mkdir -p " .. H.quote(wdir .. "/Library/Library.qyc"))
  local r = run(wdir, FAILS)
  H.check_ran("index is a directory", r)
  H.check_list("index is a directory: translation", H.messages(r, "translation"),
               { PREPARING, copy_error(wdir, wdir .. "/Library/Library.qyc", "21 (Is a directory)") })
end

-- The library location is required although the step never reads it.
do
  local wdir = wdir_with_seed()
  local r = run(wdir, FAILS, { options = { "--refuse", "get library location" } })
  H.check_ran("no library location", r)
  H.check_list("no library location: translation", H.messages(r, "translation"),
               { "ERROR Source library location has not been set." })
  H.check("no library location: nothing copied", not H.exists(wdir .. "/Library/Library.qyc"))
end

-- ---- partition steps --------------------------------------------------------

local STEPS_FAIL = [[
  check_eq(add_pdb_partitions(), false, "pdb")
  check_eq(add_symbol_partitions(), false, "symbol")
  check_eq(add_cell_partitions(""), false, "cell")]]

-- Before prepare_target_cl every step fails with its index-file error.
do
  local wdir = wdir_with_seed()
  local r, runs = run(wdir, STEPS_FAIL)
  H.check_ran("no target library", r)
  local index = wdir .. "/Library/Library.qyc"
  H.check_list("no target library: translation", H.messages(r, "translation"), {
    "ERROR Adding PDB partitions: target QYC index file does not exist: " .. index,
    "ERROR Adding symbol partitions: target QYC index file does not exist: " .. index,
    "ERROR Adding cell partitions: target QYC index file does not exist: " .. index })
  H.check_list("no target library: private", H.messages(r, "private"), {
    "DEBUG Adding PDB partitions.",
    "ERROR Adding PDB partitions: target QYC index file does not exist: " .. index,
    "DEBUG Adding symbol partitions.",
    "ERROR Adding symbol partitions: target QYC index file does not exist: " .. index,
    "ERROR Adding cell partitions: target QYC index file does not exist: " .. index })
  H.check_eq("no target library: no tool run", #runs, 0)
end

-- No configuration directory name: each step's own error.
do
  local wdir = wdir_with_seed(nil, true)
  local r, runs = run(wdir, STEPS_FAIL, { options = { "--refuse", "get config" } })
  H.check_ran("no config", r)
  H.check_list("no config: translation", H.messages(r, "translation"), {
    "ERROR Adding PDB partitions: cannot obtain path to the configuration directory.",
    "ERROR Adding symbol partitions: cannot obtain path to the configuration directory.",
    "ERROR Adding cell partitions: cannot obtain path to the configuration directory." })
  H.check_eq("no config: no tool run", #runs, 0)
end

-- PDB and symbol partitions from their list files, in a working directory
-- with a blank: the exact lines, the tool's arguments and the partitions.
do
  local wdir = wdir_with_seed("my work", true)
  H.write_file(wdir .. "/config/catalog.list", "capacitors\nresistors\n")
  H.write_file(wdir .. "/config/sym_partitions.caf", "analog_opamps\ndigital_gates\n")
  local r, runs = run(wdir, [[
    check_eq(add_pdb_partitions(), true, "pdb")
    check_eq(add_symbol_partitions(), true, "symbol")]])
  H.check_ran("list runs", r)
  local function line(option, file)
    return "cmd /c " .. backslashes(H.tools) .. "\\lorvane.exe -CreatePartition -qycpath=\"" .. wdir
        .. "/Library/Library.qyc\" " .. option .. "\"" .. wdir .. "/config/" .. file .. "\" -log=\"" .. wdir
        .. "/log/lorvane_int.log\" > \"" .. backslashes(wdir) .. "\\log\\lorvane.log\" 2>>&1"
  end
  local private = H.messages(r, "private")
  for _, c in ipairs{ { "-pdbpartitionfile=", "catalog.list" }, { "-sympartitionfile=", "sym_partitions.caf" } } do
    local command = line(c[1], c[2])
    H.check("list runs: line " .. c[2],
            H.contains(private, "DEBUG Process starter: creating process: '" .. command .. "'"),
            command .. "\n" .. table.concat(private, "\n"))
  end
  H.check_list("list runs: translation", H.messages(r, "translation"), { PREPARING, PREPARING })
  H.check_eq("list runs: two runs", #runs, 2)
  H.check_list("list runs: pdb arguments", (runs[1] or { args = {} }).args, {
    "-CreatePartition", "-qycpath=" .. wdir .. "/Library/Library.qyc",
    "-pdbpartitionfile=" .. wdir .. "/config/catalog.list", "-log=" .. wdir .. "/log/lorvane_int.log" })
  for _, path in ipairs{ "PartsDBLibs/capacitors.pdb", "PartsDBLibs/resistors.pdb" } do
    H.check("list runs: " .. path, H.exists(wdir .. "/Library/" .. path))
  end
  for _, path in ipairs{ "SymbolLibs/analog_opamps", "SymbolLibs/digital_gates" } do
    H.check("list runs: " .. path, H.sh("test -d " .. H.quote(wdir .. "/Library/" .. path)) == 0)
  end
  H.check("list runs: the tool's output replaces the log",
          (H.read_file(wdir .. "/log/lorvane.log") or ""):find("^Lorvane: partition added: symbol analog_opamps\n") ~= nil)
end

-- A missing symbol partition list still goes to the tool; its exit code is
-- a warning and the step's result true.
do
  local wdir = wdir_with_seed(nil, true)
  local r, runs = run(wdir, [[check_eq(add_symbol_partitions(), true, "symbol")]])
  H.check_ran("missing list", r)
  H.check_list("missing list: translation", H.messages(r, "translation"), {
    PREPARING, "WARN Lorvane found problem(s) during adding partition from file: " .. wdir
        .. "/config/sym_partitions.caf. Returned code: 3" })
  H.check_eq("missing list: one run", #runs, 1)
end

-- A tool that cannot start: the list steps fail.
do
  local wdir = wdir_with_seed(nil, true)
  local r = run(wdir, [[
    check_eq(add_pdb_partitions(), false, "pdb")
    check_eq(add_symbol_partitions(), false, "symbol")]], { bin = "/nonexistent/zon/bin" })
  H.check_ran("missing tool", r)
  H.check_list("missing tool: translation", H.messages(r, "translation"), {
    PREPARING, "ERROR Cannot update library - following partition(s) type cannot be created: pdb",
    PREPARING, "ERROR Cannot update library - following partition(s) type cannot be created: symbol" })
  H.check("missing tool: the starter's error",
          H.contains(H.messages(r, "private"),
                     "ERROR Process starter: process cannot be created. System error: 2 (No such file or directory)."))
end

-- Cell partitions: one run per container of every technology, in document
-- order; the last containers element of a technology's id is the one used.
local TECHNOLOGIES = [[
<?xml version="1.0" encoding="UTF-8"?>
<zon><geom_data><technologies><list>
  <technology id="default" container_def_file="default_containers.xml"/>
  <technology id="fine" container_def_file="shared.xml"/>
  <technology id="other" container_def_file="shared.xml"/>
</list></technologies></geom_data></zon>
]]
local DEFAULT_CONTAINERS = [[
<?xml version="1.0" encoding="UTF-8"?>
<zon><geom_data><technologies><containers id="default">
  <container directory="smd/0805" cell_partition=""/>
  <container directory="thru hole/dip" cell_partition=""/>
  <container directory="lib\thru" cell_partition="ignored"/>
</containers></technologies></geom_data></zon>
]]
local SHARED_CONTAINERS = [[
<?xml version="1.0" encoding="UTF-8"?>
<zon><geom_data><technologies>
  <containers id="fine"><container directory="old"/></containers>
  <containers id="other"/>
  <containers id="fine"><container directory="fine/pitch"/></containers>
</technologies></geom_data></zon>
]]

-- The partition names of the tool runs, in the order they ran.
local function partition_names(runs)
  local names = {}
  for _, one in ipairs(runs) do
    for _, a in ipairs(one.args) do
      local name = a:match("^%-partitionname=(.*)$")
      if name then names[#names + 1] = name end
    end
  end
  return names
end

local function cell_setup(wdir, technologies, files)
  H.write_file(wdir .. "/config/geom_technology/technology_list.xml", technologies)
  for name, text in pairs(files or {}) do H.write_file(wdir .. "/config/geom_technology/" .. name, text) end
end

do
  local wdir = wdir_with_seed(nil, true)
  cell_setup(wdir, TECHNOLOGIES, { ["default_containers.xml"] = DEFAULT_CONTAINERS, ["shared.xml"] = SHARED_CONTAINERS })
  local r, runs = run(wdir, [[check_eq(add_cell_partitions("anything"), true, "cell")]],
                      { scenario = "lorvane.exe:smd_0805 exit 3\n" })
  H.check_ran("cells", r)
  local names = partition_names(runs)
  H.check_list("cells: partition names", names, { "smd_0805", "thru hole_dip", "lib_thru", "fine_pitch" })
  local command = "cmd /c " .. backslashes(H.tools) .. "\\lorvane.exe -CreatePartition -qycpath=" .. wdir
      .. "/Library/Library.qyc -partitiontype=cell -partitionname=\"thru hole_dip\" -log=" .. wdir
      .. "/log/lorvane_int.log > " .. backslashes(wdir) .. "\\log\\lorvane.log 2>>&1"
  H.check("cells: quoted name in the line",
          H.contains(H.messages(r, "private"), "DEBUG Process starter: creating process: '" .. command .. "'"))
  H.check_list("cells: translation", H.messages(r, "translation"), {
    PREPARING, "WARN Lorvane found problem(s) during adding partition of type: cell. Returned code: 3",
    PREPARING, PREPARING, PREPARING })
  local private = H.messages(r, "private")
  H.check("cells: technology lines", H.contains(private, "DEBUG Adding cell partitions for technology: default.")
          and H.contains(private, "DEBUG Adding cell partitions for technology: other."))
  H.check("cells: partition directory", H.sh("test -d " .. H.quote(wdir .. "/Library/CellLibs/thru hole_dip")) == 0)
  H.check("cells: only the last run's output in the log",
          (H.read_file(wdir .. "/log/lorvane.log") or "") == "Lorvane: partition added: cell fine_pitch\n")
end

-- Technologies and containers are read where the documents keep them only:
-- elements of those names elsewhere (notes, copies kept aside) make no
-- partition.
do
  local wdir = wdir_with_seed(nil, true)
  cell_setup(wdir, [[<zon><geom_data><technologies>
      <list><technology id="default" container_def_file="c.xml"/></list>
      <notes><technology id="stray" container_def_file="c.xml"/></notes>
    </technologies></geom_data></zon>]],
    { ["c.xml"] = [[<zon><geom_data><technologies>
        <containers id="default"><container directory="smd/0805"/></containers>
        <old><containers id="default"><container directory="old/copy"/></containers></old>
        <containers id="stray"><container directory="stray/one"/></containers>
      </technologies></geom_data></zon>]] })
  local r, runs = run(wdir, [[check_eq(add_cell_partitions(""), true, "cell")]])
  H.check_ran("cells, stray elements", r)
  local names = partition_names(runs)
  H.check_list("cells, stray elements: partition names", names, { "smd_0805" })
  H.check("cells, stray elements: no stray technology",
          not H.contains(H.messages(r, "private"), "DEBUG Adding cell partitions for technology: stray."))
end

-- Partition names that lead out of the library: a catalog of the catalog
-- list is judged by the step as every catalog step judges it, so that only
-- the carried catalogs reach the tool and the step answers false. Symbol
-- and cell partition names are the tool's to refuse: the step hands the
-- lists and names on as they stand, the tool makes nothing of a list holding
-- one, says so, and exits with 2; the step warns and goes on.
do
  local wdir = wdir_with_seed(nil, true)
  local outside = H.tmpdir()
  H.write_file(wdir .. "/config/catalog.list", "capacitors\n../../outside_pdb\n")
  H.write_file(wdir .. "/config/sym_partitions.caf", outside .. "/absolute_sym\n..\\..\\back_sym\nfine_sym\n")
  cell_setup(wdir, [[<zon><geom_data><technologies><list><technology id="default" container_def_file="c.xml"/></list></technologies></geom_data></zon>]],
             { ["c.xml"] = [[<zon><geom_data><technologies><containers id="default">
                 <container directory=".."/></containers></technologies></geom_data></zon>]] })
  local logs = {}
  local r, runs = run(wdir, [[
    local function log() local f = io.open(arg[1] .. "/log/lorvane.log") local t = f and f:read("*a") or "" if f then f:close() end return t end
    check_eq(add_pdb_partitions(), false, "pdb") print("LOG1" .. log())
    check_eq(add_symbol_partitions(), true, "symbol") print("LOG2" .. log())
    check_eq(add_cell_partitions(""), true, "cell") print("LOG3" .. log())]])
  H.check_ran("names leading out", r)
  H.check_eq("names leading out: three runs", #runs, 3)
  H.check_list("names leading out: translation", H.messages(r, "translation"), {
    'ERROR Adding PDB partitions: catalog "../../outside_pdb" is skipped: it leads out of its directory.', PREPARING,
    PREPARING, "WARN Lorvane found problem(s) during adding partition from file: " .. wdir .. "/config/sym_partitions.caf. Returned code: 2",
    PREPARING, "WARN Lorvane found problem(s) during adding partition of type: cell. Returned code: 2" })
  local stdout = H.read_file(r.dir .. "/stdout.txt") or ""
  H.check("names leading out: the tool's messages",
          not stdout:find("outside_pdb", 1, true)
          and stdout:find("LOG2Error: partition name leads out of the library: " .. outside .. "/absolute_sym\n"
                          .. "Error: partition name leads out of the library: ..\\..\\back_sym\n", 1, true)
          and stdout:find("LOG3Error: partition name leads out of the library: ..\n", 1, true), stdout)
  for _, path in ipairs{ wdir .. "/outside_pdb.pdb", outside .. "/absolute_sym", wdir .. "/Library/SymbolLibs/..\\..\\back_sym",
                         wdir .. "/Library/SymbolLibs/fine_sym" } do
    H.check("names leading out: nothing made: " .. path, not H.exists(path))
  end
  H.check("names leading out: the carried catalog's partition", H.exists(wdir .. "/Library/PartsDBLibs/capacitors.pdb"))
  H.check_eq("names leading out: index", H.read_file(wdir .. "/Library/Library.qyc"),
             H.read_file(wdir .. "/seed_library/Library.qyc") .. "PARTITION pdb capacitors\n")
  H.check("names leading out: the carried list's copy removed",
          #H.lines_of(wdir .. "/config/catalog.list") == 2 and H.sh("ls -A " .. H.quote(wdir .. "/config") .. " | grep -q '^\\.~orb'") ~= 0)
end

-- A cell run that cannot start makes the step's result false; the loop
-- still tries every container.
do
  local wdir = wdir_with_seed(nil, true)
  cell_setup(wdir, TECHNOLOGIES, { ["default_containers.xml"] = DEFAULT_CONTAINERS, ["shared.xml"] = SHARED_CONTAINERS })
  local r = run(wdir, [[check_eq(add_cell_partitions(""), false, "cell")]], { bin = "/nonexistent/zon/bin" })
  H.check_ran("cells, missing tool", r)
  local failures = 0
  for _, m in ipairs(H.messages(r, "translation")) do
    if m == "ERROR Cannot update library - following partition type cannot be created: cell" then failures = failures + 1 end
  end
  H.check_eq("cells, missing tool: every container tried", failures, 4)
end

-- A container directory holding a double quote never reaches the line; the
-- other containers still run and the step says it failed.
do
  local wdir = wdir_with_seed(nil, true)
  cell_setup(wdir, [[<zon><geom_data><technologies><list><technology id="default" container_def_file="c.xml"/></list></technologies></geom_data></zon>]],
             { ["c.xml"] = [[<zon><geom_data><technologies><containers id="default">
                 <container directory='a" &gt; "/tmp/x'/><container directory="ok"/>
               </containers></technologies></geom_data></zon>]] })
  local r, runs = run(wdir, [[check_eq(add_cell_partitions(""), false, "cell")]])
  H.check_ran("cells, quote", r)
  H.check_list("cells, quote: translation", H.messages(r, "translation"), {
    PREPARING, "ERROR Cannot update library - text cannot be passed on the command line: \"a\" > \"_tmp_x\"",
    "ERROR Cannot update library - following partition type cannot be created: cell", PREPARING })
  H.check_eq("cells, quote: only the good container ran", #runs, 1)
end

-- The cell step's error table: each case a technology list, its container
-- files, and the step's last message (translation logger).
local cases = {
  { name = "no technologies", list = [[<zon><geom_data><technologies><list/></technologies></geom_data></zon>]],
    result = true, last = nil },
  { name = "technology list missing", list = nil, result = false,
    last = "FATAL Cannot load the technology file: %W/config/geom_technology/technology_list.xml" },
  { name = "empty id", list = [[<zon><geom_data><technologies><list><technology id=" " container_def_file="c.xml"/></list></technologies></geom_data></zon>]],
    result = false, last = "ERROR Cannot obtain data for technology id: \"\"" },
  { name = "no container file value", list = [[<zon><geom_data><technologies><list><technology id="t"/></list></technologies></geom_data></zon>]],
    result = false, last = "ERROR Technology container file does not exist: \"\"" },
  { name = "container file missing", list = [[<zon><geom_data><technologies><list><technology id="t" container_def_file="none.xml"/></list></technologies></geom_data></zon>]],
    result = false, last = "ERROR Technology container file does not exist: \"%W/config/geom_technology/none.xml\"" },
  { name = "container file broken", list = [[<zon><geom_data><technologies><list><technology id="t" container_def_file="c.xml"/></list></technologies></geom_data></zon>]],
    files = { ["c.xml"] = "<zon><open>" }, result = false,
    last = "ERROR Cannot load technology containers file: '%W/config/geom_technology/c.xml'." },
  { name = "no containers of the id", list = [[<zon><geom_data><technologies><list><technology id="t" container_def_file="c.xml"/></list></technologies></geom_data></zon>]],
    files = { ["c.xml"] = [[<zon><geom_data><technologies><containers id="u"/></technologies></geom_data></zon>]] },
    result = false, last = "FATAL Technology container 't' not found in file: '%W/config/geom_technology/c.xml'" },
  { name = "containers without container", list = [[<zon><geom_data><technologies><list><technology id="t" container_def_file="c.xml"/></list></technologies></geom_data></zon>]],
    files = { ["c.xml"] = [[<zon><geom_data><technologies><containers id="t"/></technologies></geom_data></zon>]] },
    result = true, last = nil },
}
for _, c in ipairs(cases) do
  local wdir = wdir_with_seed(nil, true)
  if c.list then cell_setup(wdir, c.list, c.files) else os.remove(wdir .. "/config/geom_technology/technology_list.xml") end
  local r, runs = run(wdir, "check_eq(add_cell_partitions(''), " .. tostring(c.result) .. ", 'cell')")
  H.check_ran("cell table: " .. c.name, r)
  local translation = H.messages(r, "translation")
  local expected = c.last and c.last:gsub("%%W", (wdir:gsub("%%", "%%%%")))
  H.check_eq("cell table: " .. c.name .. ": last message", translation[#translation], expected)
  H.check_eq("cell table: " .. c.name .. ": no tool run", #runs, 0)
end

-- ---- library unit -----------------------------------------------------------

do
  local wdir = H.tmpdir()
  local r = run(wdir, [[
    check_eq(get_lib_unit(), "", "before any set")
    set_lib_unit(" mm ")
    check_eq(get_lib_unit(), " mm ", "kept as given")
    set_lib_unit("")
    check_eq(get_lib_unit(), "", "empty again")]])
  H.check_ran("library unit", r)
  H.check_list("library unit: translation", H.messages(r, "translation"),
               { "WARN Library unit was not set.", "WARN Library unit was not set." })
  H.check_list("library unit: private", H.messages(r, "private"), {
    "DEBUG Getting library unit", "WARN Library unit was not set.", "DEBUG Unit was set to: ",
    "DEBUG Setting library unit", "DEBUG Unit was set to:  mm ",
    "DEBUG Getting library unit", "DEBUG Unit was set to:  mm ",
    "DEBUG Setting library unit", "DEBUG Unit was set to: ",
    "DEBUG Getting library unit", "WARN Library unit was not set.", "DEBUG Unit was set to: " })
  H.check_eq("library unit: the host setting", r.settings["krl design unit"], "")

  -- Without a working directory: the check's error, no unit warning, and
  -- nothing stored; no library location is needed.
  local r2 = H.run{ options = { "--refuse", "get wdir", "--refuse", "get library location" }, script = [[
    set_lib_unit("inch")
    check_eq(get_lib_unit(), "", "no wdir")]] }
  H.check_ran("library unit without wdir", r2)
  H.check_list("library unit without wdir: translation", H.messages(r2, "translation"),
               { "ERROR Working directory has not been set.", "ERROR Working directory has not been set." })
  H.check_eq("library unit without wdir: nothing stored", r2.settings["krl design unit"], nil)
end

H.finish()
