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
-- blank, a location map whose directories end in "/". The outputs must be
-- the same in each; only the paths differ.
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

-- One run of the flow; returns the host's result and the compared files
-- (relative path -> normalised text) with the tree as "tree.txt".
local function translate(c, wdir, environment)
  local tools = environment.tools or H.tools
  local env = { NEB_HOME = H.neb_home, PATH = tools .. ":" .. (os.getenv("PATH") or "") }
  for k, v in pairs(environment.env or {}) do env[k] = v end
  local r = H.run{ options = { "--wdir", wdir, "--library", c.root, "--zon-bin", tools,
                               "--korm", wdir .. "/../korm", "--tvx-home-name", "tvx" },
                   env = env, script = "dofile(" .. string.format("%q", FLOW) .. ")",
                   args = { c.root, wdir, c.library, c.mode }, shell_prefix = environment.shell_prefix,
                   status = environment.status }
  local files = {}
  local entries = tree(wdir)
  files["tree.txt"] = table.concat(entries, "\n") .. "\n"
  for _, relative in ipairs(entries) do
    if relative:sub(-1) ~= "/" and compared(relative) then
      files[relative] = normalised(H.read_file(wdir .. "/" .. relative) or "", c, wdir)
    end
  end
  return r, files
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
  local run_environment = { shell_prefix = environment.shell_prefix, env = environment.env,
                            tools = environment.tools and environment.tools() }
  local wdir = base .. "/wdir"
  local r, files = translate(c, wdir, run_environment)
  H.check_ran(label .. ": flow", r)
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
  local r2, again = translate(c, wdir, run_environment)
  H.check_ran(label .. ": second flow", r2)
  H.check_list(label .. ": second run: the compared files", sorted_keys(again), sorted_keys(files))
  for _, relative in ipairs(sorted_keys(files)) do
    H.check_eq(label .. ": second run: " .. relative, again[relative], files[relative])
  end
end

for _, environment in ipairs(ENVIRONMENTS) do
  for _, case in ipairs(CASES) do run_case(environment, case) end
end
for _, dir in ipairs(mounted) do H.sh("umount " .. H.quote(dir)) end

-- A run killed at some moment (the host and its converters at once), then
-- the whole flow again over the same working directory: the outputs are
-- those of a run that was never stopped, and the tree holds nothing else,
-- no temporary file or directory of the killed run.
local KILL_MOMENTS = { "0.05", "0.1", "0.15", "0.2", "0.25", "0.3", "0.35", "0.4", "0.5", "0.6" }
do
  local case = CASES[1]
  local expected_dir = EXPECTED .. "/" .. case.name
  local expected_tree = H.read_file(expected_dir .. "/tree.txt")
  for _, moment in ipairs(KILL_MOMENTS) do
    local label = "killed after " .. moment .. " s"
    local base = H.tmpdir()
    local c = { name = case.name, library = case.library, mode = case.mode, root = base .. "/library" }
    H.sh("cp -R " .. H.quote(case.root) .. " " .. H.quote(c.root))
    local wdir = base .. "/wdir"
    -- Killed (128 + 9), or through before the moment came.
    translate(c, wdir, { shell_prefix = "timeout -s KILL " .. moment .. " env ", status = { 137, 0 } })
    local r, files = translate(c, wdir, {})
    H.check_ran(label .. ": the flow again", r)
    H.check_eq(label .. ": the tree", files["tree.txt"], expected_tree)
    for _, relative in ipairs(sorted_keys(files)) do
      if relative ~= "tree.txt" then
        H.check_eq(label .. ": " .. relative, files[relative], H.read_file(expected_dir .. "/" .. relative))
      end
    end
  end
end

H.finish()
