-- The directory walks of the geometry and symbol steps through the host, over
-- trees as users have them: names holding a backslash, links into a loop of
-- links or to nothing, a link back up the tree, a path longer than the system
-- takes. Names are kept as listed, what cannot be examined is skipped, and a
-- directory that cannot be read is the step's error and result, never a Lua
-- error.
local H = require("harness")

-- A library "t" whose geometry entry is `geoms` and whose component entry is
-- `comps` below the root, and a working directory with the templates.
local function library()
  local root = H.tmpdir()
  H.write_file(root .. "/orb_library_definition.library_definition",
               "source \"t\" {\n    geoms $T/geoms -tvx_geom\n    comps $T/comps -tvx_component\n}\n")
  H.write_file(root .. "/location_map", "$T\n" .. root .. "\n")
  H.mkdir(root .. "/geoms")
  H.mkdir(root .. "/comps")
  local wdir = root .. "/wdir"
  H.sh("mkdir -p " .. H.quote(wdir .. "/config") .. " " .. H.quote(wdir .. "/neutral") .. " "
       .. H.quote(wdir .. "/log/reports") .. " && cp -r "
       .. H.quote(H.source .. "/home/templates/geom_technology") .. " " .. H.quote(wdir .. "/config/"))
  return root, wdir
end

local function containers(wdir)
  local found = {}
  local text = H.read_file(wdir .. "/config/geom_technology/default_containers.xml") or ""
  for d in text:gmatch("<container directory=\"([^\"]*)\" cell_partition=\"\"") do found[#found + 1] = d end
  return found
end

-- A chain of directories of 200-byte names below `dir`, deep enough for its
-- path to pass the system's limit; made one level at a time, as no path
-- of it can be named whole.
local LONG = string.rep("x", 200)
local function too_long_chain(dir)
  H.sh("bash -c " .. H.quote("cd " .. H.quote(dir) .. " && for i in $(seq 22); do mkdir " .. LONG .. " && cd " .. LONG .. " || exit 1; done"))
end

local STEPS = [[
  local ok, result = pcall(obtain_orb_geom_path, arg[1], arg[2], arg[3])
  check(ok, "obtain_orb_geom_path raised: " .. tostring(result))
  ok, result = pcall(create_default_container, "", "", "")
  check(ok, "create_default_container raised: " .. tostring(result))
  print("geometry=" .. tostring(result))
  ok, result = pcall(report_symbol_duplicates_from_path_depth, arg[1], arg[2], arg[3])
  check(ok, "the symbol step raised: " .. tostring(result))
  print("symbols=" .. tostring(result))
  check_eq(host.private_depth(), 0, "private loggers closed")
]]

local function run(root, wdir)
  local r = H.run{ options = { "--wdir", wdir, "--library", root }, script = STEPS,
                   args = { "t", root .. "/location_map", root } }
  local out = H.read_file(r.dir .. "/stdout.txt") or ""
  r.geometry = out:match("geometry=(%a+)")
  r.symbols = out:match("symbols=(%a+)")
  return r
end

local function errors(r)
  local out = {}
  for _, line in ipairs(H.problems(r, "translation")) do
    if line:match("^ERROR ") then out[#out + 1] = line end
  end
  return out
end

local BACKSLASH_SKIPPED = "^ERROR Symbol directory \"%R/comps/back\\slash\" is skipped: it holds a backslash, "
                          .. "which every later path reads as a directory separator%.$"

-- Each case: how the two trees are made, the containers expected and the
-- errors expected (%R stands for the library root).
local cases = {
  { name = "a backslash in a directory name",
    make = function(root)
      H.mkdir(root .. "/geoms/back\\slash/inner")
      H.mkdir(root .. "/comps/back\\slash")
      H.write_file(root .. "/comps/back\\slash/res.smbl_1", "")
    end,
    -- Every later path would read the backslash as a separator: the
    -- directory and the one below it are no containers, each said once by
    -- the geometry list; the report and the two depth finders it runs each
    -- list the symbol tree, and each says so.
    containers = {},
    errors = { '^ERROR Building list of geometry containers: geometry directory "back\\slash" is skipped: it holds a backslash, which every later path reads as a directory separator%.$',
               '^ERROR Building list of geometry containers: geometry directory "back\\slash/inner" is skipped: it holds a backslash, which every later path reads as a directory separator%.$',
               BACKSLASH_SKIPPED, BACKSLASH_SKIPPED, BACKSLASH_SKIPPED } },
  { name = "a loop of links and a link to nothing",
    make = function(root)
      for _, tree in ipairs{ "geoms", "comps" } do
        H.mkdir(root .. "/" .. tree .. "/pkg")
        H.sh("cd " .. H.quote(root .. "/" .. tree .. "/pkg") .. " && ln -s b a && ln -s a b && ln -s nowhere gone")
      end
      H.write_file(root .. "/comps/pkg/res.smbl_1", "")
    end,
    containers = { "pkg" }, errors = {} },
  { name = "links back up the tree and across it",
    make = function(root)
      H.mkdir(root .. "/geoms/a/b")
      H.mkdir(root .. "/geoms/c")
      H.sh("ln -s ../.. " .. H.quote(root .. "/geoms/a/b/up") .. " && ln -s ../a " .. H.quote(root .. "/geoms/c/to_a"))
    end,
    containers = { "a", "a/b", "c", "c/to_a", "c/to_a/b" }, errors = {} },
  { name = "a path longer than the system takes",
    make = function(root)
      H.mkdir(root .. "/geoms/deep")
      too_long_chain(root .. "/geoms/deep")
      H.mkdir(root .. "/comps/deep")
      too_long_chain(root .. "/comps/deep")
    end,
    geometry = "false", symbols = "false",
    errors = { "^ERROR Geometry base directory cannot be read: %R/geoms/deep/x+/.*x: System error: 36 %(File name too long%)%.$",
               "^ERROR Symbol root directory cannot be read: %R/comps/deep/x+/.*x: System error: 36 %(File name too long%)%.$",
               "^ERROR Building list of symbols: cannot build symbol lists%.$",
               "^ERROR Reporting symbol duplicates from path depth: cannot merge symbol lists$" } },
}

for _, c in ipairs(cases) do
  local root, wdir = library()
  c.make(root)
  local r = run(root, wdir)
  H.check_ran(c.name, r)
  H.check_eq(c.name .. ": geometry result", r.geometry, c.geometry or "true")
  H.check_eq(c.name .. ": symbol result", r.symbols, c.symbols or "true")
  if c.containers then H.check_list(c.name .. ": containers", containers(wdir), c.containers) end
  local got = errors(r)
  local matched = #got == #c.errors
  for i, pattern in ipairs(c.errors) do
    local escaped = root:gsub("%p", "%%%0")
    local p = pattern:gsub("%%R", function() return escaped end)
    if not (got[i] or ""):match(p) then matched = false end
  end
  H.check(c.name .. ": errors", matched, table.concat(got, "\n"))
end

-- Several symbol steps in one host process walk the same component tree:
-- a change between two of them is seen by the next, once the tree has aged
-- and also when a directory changes again at once.
do
  local root, wdir = library()
  H.mkdir(root .. "/comps/a")
  H.write_file(root .. "/comps/a/x.smbl_1", "")
  local r = H.run{ options = { "--wdir", wdir, "--library", root },
                   args = { "t", root .. "/location_map", root }, script = [[
    local comps = arg[3] .. "/comps"
    local function depth() return find_symbol_max_path_depth(arg[1], arg[2], arg[3]) end
    local function sh(command)
      local status = os.execute(command)
      check(status == true or status == 0, command)
    end
    sh("sleep 2.2")
    local shallow = depth()
    check(shallow > 0, "a depth: " .. tostring(shallow))
    check_eq(depth(), shallow, "the tree unchanged")
    sh("mkdir -p '" .. comps .. "/a/b/c' && : > '" .. comps .. "/a/b/c/y.smbl_1'")
    check_eq(depth(), shallow + 2, "a symbol two levels deeper")
    sh("rm -r '" .. comps .. "/a/b'")
    check_eq(depth(), shallow, "the deeper symbol gone at once")
    sh("mkdir '" .. comps .. "/a/d' && : > '" .. comps .. "/a/d/w.smbl_1'")
    check_eq(depth(), shallow + 1, "one level deeper at once again")
    sh("sleep 2.2")
    check_eq(depth(), shallow + 1, "the change settled")
    sh("mv '" .. comps .. "/a/d/w.smbl_1' '" .. comps .. "/a/w.smbl_1'")
    check_eq(depth(), shallow, "the symbol moved up")
    check_eq(host.private_depth(), 0, "private loggers closed")
  ]] }
  H.check_ran("symbol steps of one process", r)
  H.check_list("symbol steps of one process: errors", errors(r), {})
end

-- A read-only file system mounted again in the place of a directory of the
-- tree, with other content under the very stamps it had (an overlay shows
-- its top layer's): the next step of the same process sees the new content.
do
  local root, wdir = library()
  local layers = root .. "/layers"
  H.mkdir(layers .. "/top/lib")
  H.mkdir(layers .. "/first/lib")
  H.mkdir(layers .. "/second/lib/deeper")
  H.write_file(layers .. "/first/lib/old.smbl_1", "")
  H.write_file(layers .. "/second/lib/deeper/new.smbl_1", "")
  H.mkdir(root .. "/comps/ro")
  local function mount(lower)
    return "mount -t overlay -o ro,lowerdir=" .. H.quote(layers .. "/top:" .. layers .. "/" .. lower)
           .. " none " .. H.quote(root .. "/comps/ro") .. " 2>/dev/null"
  end
  if H.sh(mount("first")) ~= 0 then
    print("skipped: no overlay can be mounted here")
  else
    H.sh("umount " .. H.quote(root .. "/comps/ro"))
    local r = H.run{ options = { "--wdir", wdir, "--library", root },
                     args = { "t", root .. "/location_map", root, mount("first"), mount("second"),
                              "umount " .. H.quote(root .. "/comps/ro") }, script = [[
      local function sh(command)
        local status = os.execute(command)
        check(status == true or status == 0, command)
      end
      local function depth() return find_symbol_max_path_depth(arg[1], arg[2], arg[3]) end
      sh("sleep 2.2")
      sh(arg[4])
      local first, again = depth(), depth()
      sh(arg[6])
      sh(arg[5])
      local second = depth()
      sh(arg[6])
      check(first > 0, "a depth: " .. tostring(first))
      check_eq(again, first, "the same layers")
      check_eq(second, first + 1, "the other layers")
      check_eq(host.private_depth(), 0, "private loggers closed")
    ]] }
    H.check_ran("a file system mounted again with the same stamps", r)
    H.check_list("a file system mounted again with the same stamps: errors", errors(r), {})
  end
end

H.finish()
