-- A location map that writes the library's directory with a separator at its
-- end ("/lib/", as users write it) or with "//" inside gives the translation
-- of the map without them: the sample flow over a copy of the example
-- library, once per form of the directory, with every symbol and with the
-- catalogs' symbols only; the files of the working directory (logs aside)
-- must be byte for byte those of the plain form.
local H = require("harness")

local FLOW = H.source .. "/flows/sample.lua"

-- Every file below `dir` but the logs, relative, in byte order, with its text.
local function outputs(dir)
  local p = io.popen("cd " .. H.quote(dir) .. " && find . -type f ! -name '*.log' | LC_ALL=C sort")
  local files, names = {}, {}
  for line in p:lines() do
    local relative = line:sub(3)
    names[#names + 1] = relative
    files[relative] = H.read_file(dir .. "/" .. relative) or ""
  end
  p:close()
  return names, files
end

local function without_soft_path(text)
  return (text or ""):gsub("\n%.soft_path[^\n]*", "\n")
end

-- The flow over `root` with the location map naming the library `directory`;
-- the working directory is the same path for every run, so that the files
-- compare without rewriting.
local function translate(root, directory, wdir, mode)
  H.sh("rm -rf " .. H.quote(wdir) .. " " .. H.quote(wdir .. "/../korm"))
  H.write_file(root .. "/location_map", "TVX_LOCATION_MAP_1\n$EXAMPLE_LIB\n" .. directory .. "\n")
  local env = { NEB_HOME = H.neb_home, PATH = H.tools .. ":" .. (os.getenv("PATH") or "") }
  local r = H.run{ options = { "--wdir", wdir, "--library", root, "--zon-bin", H.tools,
                               "--korm", wdir .. "/../korm", "--tvx-home-name", "tvx" },
                   env = env, script = "dofile(" .. string.format("%q", FLOW) .. ")",
                   args = { root, wdir, "example", mode } }
  return r, outputs(wdir)
end

local base = H.tmpdir()
local root = base .. "/library"
H.sh("cp -R " .. H.quote(H.source .. "/examples/library") .. " " .. H.quote(root))
local wdir = base .. "/wdir"
local parent, leaf = root:match("^(.*)/([^/]*)$")

local FORMS = {
  { name = "ending in /", directory = root .. "/" },
  { name = "ending in //", directory = root .. "//" },
  { name = "// inside", directory = parent .. "//" .. leaf },
  { name = "// inside and / at the end", directory = parent .. "//" .. leaf .. "/" },
}

for _, mode in ipairs{ "all", "catalog-symbols" } do
  local r, names, plain = translate(root, root, wdir, mode)
  H.check_ran(mode .. ": plain", r)
  H.check(mode .. ": plain: the flow ran to its end",
          (H.read_file(r.dir .. "/stdout.txt") or ""):find("sample flow: convert symbols: done", 1, true) ~= nil)
  local converted = 0
  for _, relative in ipairs(names) do
    if relative:find("^Library/SymbolLibs/.*%.sym$") then converted = converted + 1 end
  end
  H.check(mode .. ": plain: symbols converted", converted > 0, table.concat(names, "\n"))
  for _, form in ipairs(FORMS) do
    local what = mode .. ": " .. form.name
    local r2, names2, files = translate(root, form.directory, wdir, mode)
    H.check_ran(what, r2)
    H.check_list(what .. ": the files", names2, names)
    for _, relative in ipairs(names) do
      if relative == "config/tvx.caf" then
        -- The soft path line hands the converter the map's directory as
        -- the map writes it; the rest of the file is the same.
        H.check_eq(what .. ": " .. relative, without_soft_path(files[relative]), without_soft_path(plain[relative]))
      elseif relative ~= "location_map" then
        H.check_eq(what .. ": " .. relative, files[relative], plain[relative])
      end
    end
  end
end

H.finish()
