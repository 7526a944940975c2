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
-- ORB_E2E_UPDATE=1 writes the expected files from this run instead.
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

local function replace_all(text, from, to)
  local out, start = {}, 1
  while true do
    local i, j = text:find(from, start, true)
    if not i then break end
    out[#out + 1] = text:sub(start, i - 1)
    out[#out + 1] = to
    start = j + 1
  end
  out[#out + 1] = text:sub(start)
  return table.concat(out)
end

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
local function translate(c, wdir)
  local env = { NEB_HOME = H.neb_home, PATH = H.tools .. ":" .. (os.getenv("PATH") or "") }
  local r = H.run{ options = { "--wdir", wdir, "--library", c.root, "--zon-bin", H.tools,
                               "--korm", wdir .. "/../korm", "--tvx-home-name", "tvx" },
                   env = env, script = "dofile(" .. string.format("%q", FLOW) .. ")",
                   args = { c.root, wdir, c.library, c.mode } }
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

for _, c in ipairs(CASES) do
  -- The depth report counts the pieces of the symbols' absolute directories,
  -- so the library is translated from a copy at a depth that does not depend
  -- on where the repository is checked out.
  local root = H.tmpdir() .. "/library"
  H.sh("cp -R " .. H.quote(c.root) .. " " .. H.quote(root))
  c.root = root
  local wdir = H.tmpdir() .. "/wdir"
  local r, files = translate(c, wdir)
  H.check_ran(c.name .. ": flow", r)
  H.check(c.name .. ": the flow ran to its end",
          H.read_file(r.dir .. "/stdout.txt"):find("sample flow: convert symbols: done", 1, true) ~= nil)
  for _, must in ipairs{ "Library/TranslationData/symname_map.txt", "log/reports/verify_catalogs.txt",
                         "log/reports/verify_pdb.txt", "log/reports/verify_symbols.txt",
                         "log/reports/symbol_pin_spacing_report.txt", "log/reports/symbol_path_depth_report.txt" } do
    H.check(c.name .. ": " .. must, files[must] ~= nil)
  end

  local expected_dir = EXPECTED .. "/" .. c.name
  if UPDATE then
    H.sh("rm -rf " .. H.quote(expected_dir))
    for _, relative in ipairs(sorted_keys(files)) do
      local target = expected_dir .. "/" .. relative
      H.sh("mkdir -p " .. H.quote(target:match("^(.*)/")))
      H.write_file(target, files[relative])
    end
  else
    local expected_files = {}
    for _, relative in ipairs(tree(expected_dir)) do
      if relative:sub(-1) ~= "/" then expected_files[relative] = H.read_file(expected_dir .. "/" .. relative) end
    end
    H.check_list(c.name .. ": the compared files", sorted_keys(files), sorted_keys(expected_files))
    for _, relative in ipairs(sorted_keys(expected_files)) do
      H.check_eq(c.name .. ": " .. relative, files[relative], expected_files[relative])
    end
  end

  -- A second run over the same working directory leaves the same files.
  local r2, again = translate(c, wdir)
  H.check_ran(c.name .. ": second flow", r2)
  H.check_list(c.name .. ": second run: the compared files", sorted_keys(again), sorted_keys(files))
  for _, relative in ipairs(sorted_keys(files)) do
    H.check_eq(c.name .. ": second run: " .. relative, again[relative], files[relative])
  end
end

H.finish()
