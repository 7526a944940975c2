-- The whole translation through orb2ruk-host and the stand-in converters: the
-- sample flow over the example library and over a small library made for
-- this test (tests/data/e2e/library: two libraries in one CRLF definition
-- file, a blank and non-ASCII letters in directory names, a CRLF symbol
-- file, a catalog with a rejected part, a symbol without pins that the
-- converter refuses, a symbol used by parts of two catalogs), once with
-- every symbol and once with the catalogs' symbols only. The resulting tree,
-- the target library, the rejected lists and every report are compared byte
-- for byte with tests/data/e2e/expected/<case>/, the absolute directories
-- written as @LIB@ and @WDIR@; a second run over the same working directory
-- must leave the same files.
--
-- Every case runs in each environment users have (ENVIRONMENTS below): the
-- working directory on a tmpfs of its own (another file system than the
-- build's), every path below a directory with a blank and non-ASCII
-- letters, LANG unset and C.UTF-8, the converters' directory holding a
-- blank, a location map whose directories end in "/", the working directory
-- on a file system that answers as a network one does (tests/support/nfsfs:
-- with a lock manager, without one, and with a file's data refused at
-- close), a user without privileges with a read-only component home, and two
-- hosts started together on one working directory. The outputs must be the
-- same in each; only the paths differ.
--
-- ORB_E2E_UPDATE=1 writes the expected files from this run instead (in the
-- plain environment only).
local H = require("harness")

local FLOW = H.source .. "/flows/sample.lua"
local EXPECTED = H.source .. "/tests/data/e2e/expected"
local UPDATE = os.getenv("ORB_E2E_UPDATE") == "1"

local CASES = {
  { name = "example-all", root = H.source .. "/examples/library", library = "example" },
  { name = "example-catalog-symbols", root = H.source .. "/examples/library", library = "example", mode = "catalog-symbols" },
  { name = "mini-all", root = H.source .. "/tests/data/e2e/library", library = "mini" },
  { name = "mini-catalog-symbols", root = H.source .. "/tests/data/e2e/library", library = "mini", mode = "catalog-symbols" },
}

-- The files compared: what the translation is for (the target library), what
-- it reports, and what it refused.
local function compared(relative)
  return relative:find("^Library/") or relative:find("^log/reports/")
      or relative == "log/rejected_symbols.caf" or relative == "log/rejected_parts.caf"
end

local replace_all = H.replace_all

local function normalised(text, c, wdir)
  return replace_all(replace_all(text, wdir, "@WDIR@"), c.root, "@LIB@")
end

-- Every file and directory below `dir`, relative, in byte order.
local function tree(dir)
  local p = io.popen("cd " .. H.quote(dir) .. " && find . -mindepth 1 | LC_ALL=C sort")
  local entries = {}
  for line in p:lines() do
    local relative = line:sub(3)
    local kind = H.sh("test -d " .. H.quote(dir .. "/" .. relative)) == 0 and "/" or ""
    entries[#entries + 1] = relative .. kind
  end
  p:close()
  return entries
end

-- The XML documents below `dir` (of the entries `tree` gave) that a strict
-- parser refuses; every document a run leaves must be XML for any reader.
local function not_well_formed(dir, entries)
  local refused = {}
  for _, relative in ipairs(entries) do
    if relative:match("%.xml$") and
        H.sh("xmllint --noout " .. H.quote(dir .. "/" .. relative) .. " >/dev/null 2>&1") ~= 0 then
      refused[#refused + 1] = relative
    end
  end
  return refused
end

local translate_together, compared_files

-- One run of the flow; returns the host's result, the compared files
-- (relative path -> normalised text) with the tree as "tree.txt", and the
-- XML documents of the working directory that do not parse.
local function translate(c, wdir, environment)
  local tools = environment.tools or H.tools
  local env = { NEB_HOME = H.neb_home, PATH = tools .. ":" .. (os.getenv("PATH") or "") }
  for k, v in pairs(environment.env or {}) do env[k] = v end
  -- A relative root is given from a directory beside the library's copy.
  local root, shell_prefix = c.root, environment.shell_prefix
  if environment.relative_root then
    local from = c.root:match("^(.*)/") .. "/" .. environment.relative_root.from
    H.sh("mkdir -p " .. H.quote(from .. "/x"))
    root, shell_prefix = environment.relative_root.root, "cd " .. H.quote(from) .. " && " .. (shell_prefix or "")
  end
  local options = { "--wdir", wdir, "--library", root, "--zon-bin", tools,
                    "--korm", wdir .. "/../korm", "--tvx-home-name", "tvx" }
  for _, o in ipairs(environment.options or {}) do options[#options + 1] = o end
  local r
  if environment.together then
    r = translate_together(c, wdir, options, env, environment.together)
  else
    r = H.run{ options = options, env = env, script = "dofile(" .. string.format("%q", FLOW) .. ")",
               args = { root, wdir, c.library, c.mode }, shell_prefix = shell_prefix,
               status = environment.status }
  end
  return r, compared_files(c, wdir)
end

-- The tree and the compared files of a working directory.
function compared_files(c, wdir)
  local files = {}
  local entries = tree(wdir)
  files["tree.txt"] = table.concat(entries, "\n") .. "\n"
  for _, relative in ipairs(entries) do
    if relative:sub(-1) ~= "/" and compared(relative) then
      files[relative] = normalised(H.read_file(wdir .. "/" .. relative) or "", c, wdir)
    end
  end
  return files, not_well_formed(wdir, entries)
end

-- `count` hosts started at once on one working directory, each with the
-- whole flow; the seed run of the working directory takes a while, so that
-- they are inside it together. Returns the result of the first host that
-- ran through (else the first), with the others' results in `others`.
function translate_together(c, wdir, options, env, count)
  local tool_env = H.tool_env("lorvane.exe:-CreateSeed delay 300\n")
  for k, v in pairs(env) do tool_env[k] = v end
  local assignments = {}
  for k, v in pairs(tool_env) do assignments[#assignments + 1] = k .. "=" .. H.quote(v) end
  table.sort(assignments)
  local runs, commands = {}, {}
  for i = 1, count do
    local dir = H.tmpdir()
    H.write_file(dir .. "/script.lua", "dofile(" .. string.format("%q", FLOW) .. ")")
    local words = { table.concat(assignments, " "), H.quote(H.host) }
    for _, o in ipairs(options) do words[#words + 1] = H.quote(o) end
    words[#words + 1] = H.quote(dir .. "/script.lua")
    for _, a in ipairs{ c.root, wdir, c.library, c.mode } do words[#words + 1] = H.quote(a) end
    commands[i] = "{ " .. table.concat(words, " ") .. " >" .. H.quote(dir .. "/stdout.txt") .. " 2>"
                  .. H.quote(dir .. "/stderr.txt") .. "; echo $? >" .. H.quote(dir .. "/status") .. "; } &"
    runs[i] = { dir = dir }
  end
  H.sh(table.concat(commands, " ") .. " wait")
  local first
  for _, run in ipairs(runs) do
    run.status = tonumber((H.read_file(run.dir .. "/status") or ""):match("%d+"))
    run.stderr = H.read_file(run.dir .. "/stderr.txt") or ""
    if run.status == 0 and not first then first = run end
  end
  first = first or runs[1]
  first.others = {}
  for _, run in ipairs(runs) do
    if run ~= first then first.others[#first.others + 1] = run end
  end
  return first
end

local function sorted_keys(map)
  local keys = {}
  for k in pairs(map) do keys[#keys + 1] = k end
  table.sort(keys)
  return keys
end

-- A directory below which a row's library copy and working directory go;
-- nil, after saying why, when the row cannot be set up here.
local function plain_base() return H.tmpdir() end

local mounted = {}
-- Each base stands at the depth of H.tmpdir() (see run_case).
local function tmpfs_base()
  local dir = H.tmpdir()
  if H.sh("mount -t tmpfs tmpfs " .. H.quote(dir) .. " 2>/dev/null") ~= 0 then
    -- CI runs as root and must test this row; elsewhere it is said, not hidden.
    H.check("tmpfs: a tmpfs can be mounted for the working directory (run as root)", os.getenv("CI") ~= "true")
    io.stderr:write("NOTE: no tmpfs could be mounted (not root?); the row 'wdir on a tmpfs' is not run\n")
    return nil
  end
  mounted[#mounted + 1] = dir
  return dir
end

-- The network-like file system (tests/support/nfsfs): a pass-through of a
-- backing directory of its own per row, mounted with the row's switches.
-- Each mount ends with this test's process, should the test be killed.
local NFSFS = os.getenv("ORB_NFSFS")
local nfs_mounts = {}  -- mount point -> { backing, pid_file }
local test_pid
local nfs_usable = true

local function nfs_mount(dir, backing, switches)
  if not test_pid then
    local p = io.popen("echo $PPID")
    test_pid = p:read("*l")
    p:close()
  end
  local pid_file = backing .. ".pid"
  local command = { H.quote(NFSFS), H.quote(backing), H.quote(dir), "--pid-file=" .. H.quote(pid_file),
                    "--watch=" .. test_pid }
  for _, switch in ipairs(switches) do command[#command + 1] = H.quote(switch) end
  local output = dir .. ".mount.txt"
  if H.sh(table.concat(command, " ") .. " >" .. H.quote(output) .. " 2>&1") ~= 0 then
    return false, H.read_file(output)
  end
  nfs_mounts[dir] = { backing = backing, pid_file = pid_file }
  return true
end

-- Unmounts; the file system's process ends by itself a moment later (see
-- nfs_reap).
local nfs_daemons = {}
local function nfs_unmount(dir)
  local mount = nfs_mounts[dir]
  if not mount then return end
  nfs_mounts[dir] = nil
  local pid = (H.read_file(mount.pid_file) or ""):match("%d+")
  if pid then nfs_daemons[#nfs_daemons + 1] = pid end
  H.sh("fusermount3 -u " .. H.quote(dir) .. " 2>/dev/null || umount -l " .. H.quote(dir) .. " 2>/dev/null")
end

-- Waits a few seconds for every unmounted file system's process to end and
-- kills those that did not.
local function nfs_reap()
  if #nfs_daemons == 0 then return end
  local pids = table.concat(nfs_daemons, " ")
  nfs_daemons = {}
  H.sh("for i in $(seq 100); do alive=; for p in " .. pids .. "; do kill -0 $p 2>/dev/null && alive=1; done; "
       .. "[ -z \"$alive\" ] && break; sleep 0.05; done; kill -KILL " .. pids .. " 2>/dev/null")
end

local function nfs_base(switches)
  return function()
    if not nfs_usable then return nil end
    local why
    if not NFSFS then
      why = "orb2ruk-nfsfs is not built (libfuse3 and its headers missing)"
    else
      local backing, dir = H.tmpdir(), H.tmpdir()
      local mounted_now, output = nfs_mount(dir, backing, switches)
      if mounted_now then return dir end
      why = "no FUSE file system could be mounted (" .. (output or ""):gsub("\n+$", "") .. ")"
    end
    -- CI must test these rows; elsewhere it is said, not hidden.
    nfs_usable = false
    H.check("nfsfs: the network-like file system can be mounted: " .. why, os.getenv("CI") ~= "true")
    io.stderr:write("NOTE: " .. why .. "; the rows on a network-like file system are not run\n")
    return nil
  end
end

-- Between the two runs of the row the mount refuses the name map's data at
-- close: the map written by the first run stays as it was.
local REFUSED = "wdir/Library/TranslationData/*"
local function refuse_name_map(base)
  local backing = nfs_mounts[base].backing
  nfs_unmount(base)
  local again, output = nfs_mount(base, backing, { "--edquot=" .. REFUSED })
  H.check("nfsfs: mounted again refusing " .. REFUSED, again, output)
end

-- A user without privileges (uid 65534): the base is that user's, and the
-- host runs through a wrapper that opens the harness's run directory to it
-- first.
local unprivileged_usable
local function unprivileged_usable_here()
  if unprivileged_usable == nil then
    unprivileged_usable = H.sh("test \"$(id -u)\" = 0 && command -v setpriv >/dev/null") == 0
    if not unprivileged_usable then
      H.check("unprivileged: this test runs as root with setpriv", os.getenv("CI") ~= "true")
      io.stderr:write("NOTE: not root, or no setpriv; the row 'a user without privileges' is not run\n")
    elseif H.sh("setpriv --reuid 65534 --regid 65534 --clear-groups sh -c " .. H.quote(
              "test -r " .. H.quote(FLOW) .. " && test -x " .. H.quote(H.tools) .. " && "
              .. H.quote(H.host) .. " --help") .. " >/dev/null 2>&1") ~= 0 then
      -- The sources and the build below a private home directory.
      unprivileged_usable = false
      io.stderr:write("NOTE: the build is out of a user without privileges' reach; the row 'a user without "
                      .. "privileges' is not run\n")
    end
  end
  return unprivileged_usable
end

local function unprivileged_base()
  if not unprivileged_usable_here() then return nil end
  local dir = H.tmpdir()
  H.sh("chown 65534:65534 " .. H.quote(dir) .. " && chmod a+x " .. H.quote(dir:match("^(.*)/")))
  return dir
end

local unprivileged_wrapper
local function unprivileged_prefix()
  if not unprivileged_wrapper then
    unprivileged_wrapper = H.tmpdir() .. "/unprivileged.sh"
    H.write_file(unprivileged_wrapper, [[
prev=
for a in "$@"; do
  if [ "$prev" = --trace ]; then dir=$(dirname "$a"); fi
  prev=$a
done
chmod a+rwx "$dir" && chmod a+r "$dir/script.lua" && chmod a+x "$(dirname "$dir")" || exit 125
exec setpriv --reuid=65534 --regid=65534 --clear-groups env "$@"
]])
    H.sh("chmod a+rx " .. H.quote(unprivileged_wrapper:match("^(.*)/")))
  end
  return "sh " .. H.quote(unprivileged_wrapper) .. " "
end

-- The component home installed read-only: a copy of the build's, without
-- a write permission anywhere.
local readonly_home
local function readonly_home_options()
  if not readonly_home then
    readonly_home = H.tmpdir() .. "/home"
    H.sh("cp -R " .. H.quote(H.build .. "/home") .. " " .. H.quote(readonly_home) .. " && chmod -R a-w "
         .. H.quote(readonly_home) .. " && chmod a+x " .. H.quote(readonly_home:match("^(.*)/")))
  end
  return { "--home", readonly_home }
end

local function odd_base()
  local plain = H.tmpdir()
  local dir = plain .. " Bauteile \195\164\195\182\195\188 \195\169t\195\169"
  H.sh("mv " .. H.quote(plain) .. " " .. H.quote(dir))
  return dir
end

-- The stand-in converters copied into a directory with a blank in its name.
local blank_tools
local function tools_with_blank()
  if not blank_tools then
    blank_tools = H.tmpdir() .. "/zon bin"
    H.sh("cp -a " .. H.quote(H.tools) .. " " .. H.quote(blank_tools))
  end
  return blank_tools
end

-- The library's location map with its directory written as the absolute
-- path ending in "/".
local function trailing_slash_map(root)
  local lines = {}
  for line in io.lines(root .. "/location_map") do
    if line:match("^%s*%.%s*$") then line = root .. "/" end
    lines[#lines + 1] = line
  end
  H.write_file(root .. "/location_map", table.concat(lines, "\n") .. "\n")
end

local ENVIRONMENTS = {
  { name = "plain", base = plain_base },
  { name = "wdir on a tmpfs", base = tmpfs_base, wdir_only = true },
  -- A path that holds a blank is quoted in the name map, so below this
  -- directory every path of the map is: quotes around a path are the one
  -- difference allowed.
  { name = "blank and non-ASCII in every path", base = odd_base, quoted_paths = true },
  { name = "LANG unset", base = plain_base, shell_prefix = "env -u LANG -u LC_ALL -u LC_CTYPE -u LANGUAGE " },
  { name = "LANG C.UTF-8", base = plain_base, shell_prefix = "env -u LC_ALL -u LC_CTYPE ", env = { LANG = "C.UTF-8" } },
  -- Passes once the command lines quote a converter's path with a blank.
  { name = "converters' directory with a blank", base = plain_base, tools = tools_with_blank },
  -- Passes once the symbol paths are joined without a doubled "/".
  { name = "location map directories ending in /", base = plain_base, map = trailing_slash_map },
  -- The library root relative to the host's directory: the library's own
  -- map ("." from the root), a root above it, a root with "./" and ".." inside.
  { name = "library root \".\"", base = plain_base, relative_root = { from = "library", root = "." } },
  { name = "library root \"../library\"", base = plain_base, relative_root = { from = "run", root = "../library" } },
  { name = "library root with ./ inside", base = plain_base, relative_root = { from = "run", root = "./x/.././../library" } },
  -- A network file system with a lock manager: flock is a lock of the whole
  -- file there, so an exclusive one needs a descriptor open for writing.
  { name = "wdir on an NFS-like file system", base = nfs_base({}), wdir_only = true },
  -- The rows below ask what the file system does to the files the flow
  -- writes, which both libraries' symbols ask alike: one case each.
  { name = "wdir on an NFS-like file system without a lock manager", base = nfs_base({ "--no-lock-manager" }),
    wdir_only = true, cases = { "example-all" } },
  -- The second run's name map is refused at close (a quota reached on the
  -- server): the step says so and the first run's map stays.
  { name = "wdir on an NFS-like file system refusing the name map at close", base = nfs_base({}), wdir_only = true,
    cases = { "mini-all" }, between = refuse_name_map,
    second_problem = { "ERROR", "symname_map.txt", "Disk quota exceeded" } },
  -- A user without privileges, with the component home installed read-only,
  -- twice over one working directory.
  { name = "a user without privileges and a read-only home", base = unprivileged_base,
    shell_prefix = unprivileged_prefix, options = readonly_home_options },
  -- Two hosts at once on one working directory: one translates, the other
  -- is refused and changes nothing.
  { name = "two hosts at once on one working directory", base = plain_base, together = 2,
    cases = { "example-all", "mini-catalog-symbols" } },
}

local function run_case(environment, case)
  local c = { name = case.name, library = case.library, mode = case.mode }
  local label = environment.name .. ": " .. c.name
  local base = environment.base()
  if not base then return end
  -- The depth report counts the pieces of the symbols' absolute directories,
  -- so the library is translated from a copy at a depth that does not depend
  -- on where the repository is checked out (the tmpfs row keeps the library
  -- on the build's file system, only the working directory is moved).
  local library_base = environment.wdir_only and H.tmpdir() or base
  local root = library_base .. "/library"
  H.sh("cp -R " .. H.quote(case.root) .. " " .. H.quote(root))
  c.root = root
  if environment.map then environment.map(root) end
  local function given(value)
    if type(value) == "function" then return value() end
    return value
  end
  local run_environment = { shell_prefix = given(environment.shell_prefix), env = environment.env,
                            tools = environment.tools and environment.tools(),
                            options = given(environment.options), together = environment.together,
                            relative_root = environment.relative_root }
  local wdir = base .. "/wdir"
  local r, files, refused = translate(c, wdir, run_environment)
  H.check_ran(label .. ": flow", r)
  for _, other in ipairs(r.others or {}) do
    H.check(label .. ": the other host fails", other.status ~= 0, "  status " .. tostring(other.status))
    local says = false
    for line in other.stderr:gmatch("[^\n]+") do
      says = says or ((line:find("^ERROR") or line:find("^FATAL") or line:find("^orb2ruk%-host:"))
                      and line:find("working directory", 1, true) ~= nil)
    end
    H.check(label .. ": the other host says the working directory is taken", says, other.stderr)
  end
  local function no_temporaries(when)
    local p = io.popen("find " .. H.quote(wdir) .. " -name '.~orb*'")
    local strays = p:read("*a")
    p:close()
    H.check_eq(label .. ": " .. when .. ": no temporary left", strays, "")
  end
  no_temporaries("first run")
  H.check_list(label .. ": every XML document parses", refused, {})
  H.check(label .. ": XML documents were checked", files["tree.txt"]:find("config/catalog_data_mapping.xml\n", 1, true) ~= nil)
  H.check(label .. ": the flow ran to its end",
          H.read_file(r.dir .. "/stdout.txt"):find("sample flow: convert symbols: done", 1, true) ~= nil)
  for _, must in ipairs{ "Library/TranslationData/symname_map.txt", "log/reports/verify_catalogs.txt",
                         "log/reports/verify_pdb.txt", "log/reports/verify_symbols.txt",
                         "log/reports/symbol_pin_spacing_report.txt", "log/reports/symbol_path_depth_report.txt" } do
    H.check(label .. ": " .. must, files[must] ~= nil)
  end

  local expected_dir = EXPECTED .. "/" .. c.name
  if UPDATE and environment.name == "plain" then
    H.sh("rm -rf " .. H.quote(expected_dir))
    for _, relative in ipairs(sorted_keys(files)) do
      local target = expected_dir .. "/" .. relative
      H.sh("mkdir -p " .. H.quote(target:match("^(.*)/")))
      H.write_file(target, files[relative])
    end
  elseif not UPDATE then
    local expected_files = {}
    for _, relative in ipairs(tree(expected_dir)) do
      if relative:sub(-1) ~= "/" then expected_files[relative] = H.read_file(expected_dir .. "/" .. relative) end
    end
    H.check_list(label .. ": the compared files", sorted_keys(files), sorted_keys(expected_files))
    local function shown(text)
      if environment.quoted_paths and text then return (text:gsub('"(@LIB@[^"\t\n]*)"', "%1")) end
      return text
    end
    for _, relative in ipairs(sorted_keys(expected_files)) do
      H.check_eq(label .. ": " .. relative, shown(files[relative]), shown(expected_files[relative]))
    end
  end

  -- A second run over the same working directory leaves the same files.
  if environment.between then environment.between(base) end
  run_environment.together = nil
  local r2, again, refused2 = translate(c, wdir, run_environment)
  H.check_ran(label .. ": second flow", r2)
  no_temporaries("second run")
  H.check_list(label .. ": second run: every XML document parses", refused2, {})
  if environment.second_problem then
    local found = false
    for _, t in ipairs(r2.trace) do
      local all = t.level == environment.second_problem[1]
      for i = 2, #environment.second_problem do
        all = all and t.message:find(environment.second_problem[i], 1, true) ~= nil
      end
      found = found or all
    end
    H.check(label .. ": second run: the message " .. table.concat(environment.second_problem, " ... "), found,
            r2.stderr)
  end
  H.check_list(label .. ": second run: the compared files", sorted_keys(again), sorted_keys(files))
  for _, relative in ipairs(sorted_keys(files)) do
    H.check_eq(label .. ": second run: " .. relative, again[relative], files[relative])
  end
  nfs_unmount(base)
end

-- Every mount goes, whatever happened to the rows on it.
local function unmount_all()
  for _, dir in ipairs(mounted) do H.sh("umount " .. H.quote(dir)) end
  mounted = {}
  for dir in pairs(nfs_mounts) do nfs_unmount(dir) end
  nfs_reap()
end

local ran, problem = pcall(function()
  for _, environment in ipairs(ENVIRONMENTS) do
    for _, case in ipairs(CASES) do
      if not environment.cases or H.contains(environment.cases, case.name) then run_case(environment, case) end
    end
  end
end)
unmount_all()
if not ran then error(problem, 0) end

-- A run killed at some moment (the host and its converters at once), then
-- the whole flow again over the same working directory: the outputs are
-- those of a run that was never stopped, and the tree holds nothing else,
-- no temporary file or directory of the killed run.
-- On the network-like file system a stray can only be told from a live
-- run's temporary by a lock that the file system honours there. Where a
-- killed run leaves its temporaries depends on the moment, so "strays" is a
-- whole run followed by a temporary file and directory of a killed run left
-- in each directory the steps write in.
local KILL_MOMENTS = { "0.05", "0.1", "0.15", "0.2", "0.25", "0.3", "0.35", "0.4", "0.5", "0.6", "strays" }
local KILL_PLACES = { { label = "", base = plain_base, moments = KILL_MOMENTS },
                      { label = "NFS-like file system: ", base = nfs_base({}),
                        moments = { "0.1", "0.2", "0.3", "strays" } } }
local function leave_strays(c, wdir)
  translate(c, wdir, {})
  for _, dir in ipairs{ "config", "log/reports", "Library/TranslationData" } do
    H.write_file(wdir .. "/" .. dir .. "/.~orbStray1", "left by a killed run\n")
    -- A temporary directory as a run makes it, with its lock file.
    H.mkdir(wdir .. "/" .. dir .. "/.~orbStray2")
    H.write_file(wdir .. "/" .. dir .. "/.~orbStray2/.~orbLocker", "")
    H.write_file(wdir .. "/" .. dir .. "/.~orbStray2/Library.cfg", "left by a killed run\n")
    -- One whose run was killed before it made the lock file, a while ago.
    H.mkdir(wdir .. "/" .. dir .. "/.~orbStray3")
    H.write_file(wdir .. "/" .. dir .. "/.~orbStray3/Library.cfg", "left by a killed run\n")
    H.check_eq("strays: aged", H.sh("touch -d '2 minutes ago' " .. H.quote(wdir .. "/" .. dir .. "/.~orbStray3")), 0)
  end
end
local function killed_runs(place)
  local case = CASES[1]
  local expected_dir = EXPECTED .. "/" .. case.name
  local expected_tree = H.read_file(expected_dir .. "/tree.txt")
  for _, moment in ipairs(place.moments) do
    local label = place.label .. (moment == "strays" and "strays of a killed run" or "killed after " .. moment .. " s")
    local base = place.base()
    if not base then return end
    local c = { name = case.name, library = case.library, mode = case.mode, root = base .. "/library" }
    H.sh("cp -R " .. H.quote(case.root) .. " " .. H.quote(c.root))
    local wdir = base .. "/wdir"
    if moment == "strays" then
      leave_strays(c, wdir)
    else
      -- Killed (128 + 9), or through before the moment came.
      local _, _, refused_killed = translate(c, wdir, { shell_prefix = "timeout -s KILL " .. moment .. " env ",
                                                        status = { 137, 0 } })
      H.check_list(label .. ": every XML document the killed run left parses", refused_killed, {})
    end
    local r, files, refused = translate(c, wdir, {})
    H.check_ran(label .. ": the flow again", r)
    H.check_list(label .. ": the flow again: every XML document parses", refused, {})
    H.check_eq(label .. ": the tree", files["tree.txt"], expected_tree)
    for _, relative in ipairs(sorted_keys(files)) do
      if relative ~= "tree.txt" then
        H.check_eq(label .. ": " .. relative, files[relative], H.read_file(expected_dir .. "/" .. relative))
      end
    end
    nfs_unmount(base)
  end
end

ran, problem = pcall(function()
  for _, place in ipairs(KILL_PLACES) do killed_runs(place) end
end)
unmount_all()
if not ran then error(problem, 0) end

H.finish()
