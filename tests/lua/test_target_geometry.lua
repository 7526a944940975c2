-- obtain_orb_geom_path and create_default_container through the stand-in
-- host: the stored geometry directory, the container names of a small tree
-- and the container file of technology "default".
local H = require("harness")

-- A source library of its own: one library "t" whose geometry entry is the
-- directory `geoms` below the root, and a working directory with the
-- configuration templates.
local function library()
  local root = H.tmpdir()
  H.write_file(root .. "/orb_library_definition.library_definition",
               "source \"t\" {\n    geoms $T/geoms -tvx_geom\n}\n")
  H.write_file(root .. "/location_map", "$T\n" .. root .. "\n")
  H.sh("mkdir -p " .. H.quote(root .. "/geoms"))
  local wdir = root .. "/wdir"
  H.sh("mkdir -p " .. H.quote(wdir .. "/config") .. " && cp -r " .. H.quote(H.source .. "/home/templates/geom_technology")
       .. " " .. H.quote(wdir .. "/config/"))
  return root, wdir
end

local function run(root, wdir, script, options)
  local all = { "--wdir", wdir, "--library", root }
  for _, o in ipairs(options or {}) do all[#all + 1] = o end
  return H.run{ options = all, script = script, args = { "t", root .. "/location_map", root } }
end

local BOTH = [[
  check_eq(obtain_orb_geom_path(arg[1], arg[2], arg[3]), true, "obtain_orb_geom_path")
  check_eq(create_default_container("x", "", "y"), true, "create_default_container")]]

local function container_file(wdir) return wdir .. "/config/geom_technology/default_containers.xml" end

-- The container directories of the file, in file order.
local function containers(file)
  local found = {}
  for d in (H.read_file(file) or ""):gmatch("<container directory=\"([^\"]*)\" cell_partition=\"\"") do
    found[#found + 1] = d
  end
  return found
end

local function sorted(list)
  local copy = {}
  for i, v in ipairs(list) do copy[i] = v end
  table.sort(copy)
  return copy
end

-- Every level below the root is a container, a parent before its children;
-- a link back up the tree is not followed; files are no containers.
do
  local root, wdir = library()
  local g = root .. "/geoms"
  H.sh("mkdir -p " .. H.quote(g .. "/pkgA/sub/deep") .. " " .. H.quote(g .. "/pkgB") .. " " .. H.quote(g .. "/thru hole/dip"))
  H.sh("touch " .. H.quote(g .. "/pkgA/r0603.geom") .. " && ln -s ../.. " .. H.quote(g .. "/pkgA/sub/up"))
  local r = run(root, wdir, BOTH)
  H.check_ran("tree", r)
  H.check_eq("tree: geom path", r.settings["geom path"], g)
  local found = containers(container_file(wdir))
  H.check_list("tree: containers", sorted(found),
               { "pkgA", "pkgA/sub", "pkgA/sub/deep", "pkgB", "thru hole", "thru hole/dip" })
  local at = {}
  for i, d in ipairs(found) do at[d] = i end
  H.check("tree: parents first", (at["pkgA"] or 9) < (at["pkgA/sub"] or 0) and (at["pkgA/sub"] or 9) < (at["pkgA/sub/deep"] or 0)
          and (at["thru hole"] or 9) < (at["thru hole/dip"] or 0), table.concat(found, ","))
  H.check("tree: a parent directly followed by its children",
          at["pkgA/sub"] == at["pkgA"] + 1 and at["pkgA/sub/deep"] == at["pkgA"] + 2)
  H.check_list("tree: no warning", H.messages(r, "translation"), {
    "INFO Obtaining geoms data: " .. root .. "/orb_library_definition.library_definition" })
  H.check_list("tree: private", H.messages(r, "private"), {
    "DEBUG Obtaining ORB library geometry path",
    "INFO Obtaining geoms data: " .. root .. "/orb_library_definition.library_definition",
    "DEBUG Obtaining ORB library geometry path: path has been set to: " .. g,
    "DEBUG Creating default geometry container file for ORB geometry root.",
    "DEBUG Building list of geometry containers" })

  -- The whole file, for a tree of one container; a root written with a
  -- separator at its end gives the same names.
  local root2, wdir2 = library()
  H.sh("mkdir -p " .. H.quote(root2 .. "/geoms/smd/0805"))
  local r2 = run(root2, wdir2, [[check_eq(create_default_container("", "", ""), true, "create_default_container")]],
                 { "--set", "geom path=" .. root2 .. "/geoms//" })
  H.check_ran("one container", r2)
  H.check_eq("one container: file", H.read_file(container_file(wdir2)),
             "<?xml version=\"1.0\"?>\n<zon>\n  <geom_data>\n    <technologies>\n      <containers id=\"default\">\n"
             .. "        <container directory=\"smd\" cell_partition=\"\" />\n"
             .. "        <container directory=\"smd/0805\" cell_partition=\"\" />\n"
             .. "      </containers>\n    </technologies>\n  </geom_data>\n</zon>\n")
end

-- A directory name that XML cannot hold (a control character, bytes that are
-- not UTF-8) gets no container and an error naming it; the file stays XML
-- and the other containers, a UTF-8 name among them, are written.
do
  local root, wdir = library()
  local g = root .. "/geoms"
  H.sh("cd " .. H.quote(g) .. " && mkdir -p ok \"$(printf 'bad\\001dir')/sub\" \"$(printf 'caf\\351')\" \"$(printf 'caf\\303\\251')\"")
  local r = run(root, wdir, BOTH)
  H.check_ran("names XML cannot hold", r)
  H.check_list("names XML cannot hold: containers", sorted(containers(container_file(wdir))), { "caf\195\169", "ok" })
  local text = H.read_file(container_file(wdir)) or ""
  H.check("names XML cannot hold: no control character or character reference",
          not text:find("[%z\1-\8\11\12\14-\31]") and not text:find("&#", 1, true), text)
  H.check("names XML cannot hold: no byte that is not UTF-8", not text:find("caf\233", 1, true), text)
  -- The names as the log shows them: today's log writes a control character
  -- as it stands and a byte that is not UTF-8 as "?"; escaping both once for
  -- every message gives \xNN.
  local prefix = 'ERROR Building list of geometry containers: geometry directory "'
  local control = '" is skipped: it holds a control character, which no line file or converter script can carry.'
  local not_utf8 = '" is skipped: it is not UTF-8 text, which the technology containers file cannot hold.'
  local translation = H.messages(r, "translation")
  for _, c in ipairs{ { { "bad\1dir", "bad\\x01dir" }, control }, { { "bad\1dir/sub", "bad\\x01dir/sub" }, control },
                      { { "caf?", "caf\\xe9", "caf\\xE9", "caf\233" }, not_utf8 } } do
    local forms, reason = c[1], c[2]
    local shown = false
    for _, form in ipairs(forms) do shown = shown or H.contains(translation, prefix .. form .. reason) end
    H.check("names XML cannot hold: error for " .. forms[2], shown, table.concat(translation, "\n"))
  end
  H.check_eq("names XML cannot hold: three errors", #H.problems(r, "translation"), 3)
end

-- No directory below the root: the warning, an empty containers element, true.
do
  local root, wdir = library()
  local r = run(root, wdir, BOTH)
  H.check_ran("no containers", r)
  H.check("no containers: warning", H.contains(H.messages(r, "translation"),
          "WARN There are no geometry containers (subdirectories) in geometry root: '" .. root .. "/geoms'."))
  H.check_eq("no containers: element", #containers(container_file(wdir)), 0)
  H.check("no containers: default element written",
          (H.read_file(container_file(wdir)) or ""):find("<containers id=\"default\" />", 1, true) ~= nil)
end

-- An existing file keeps other technologies' containers; the old "default"
-- element is replaced by one that follows them. A missing file is created.
do
  local root, wdir = library()
  H.sh("mkdir -p " .. H.quote(root .. "/geoms/new"))
  H.write_file(container_file(wdir), [[<zon><geom_data><technologies>
    <containers id="default"><container directory="gone" cell_partition="hand edit"/></containers>
    <containers id="fine"><container directory="kept" cell_partition="c"/></containers>
  </technologies></geom_data><other/></zon>]])
  local r = run(root, wdir, BOTH)
  H.check_ran("existing file", r)
  local text = H.read_file(container_file(wdir)) or ""
  H.check_list("existing file: default containers", containers(container_file(wdir)), { "new" })
  H.check("existing file: other technology kept before default",
          (text:find("id=\"fine\"", 1, true) or 99999) < (text:find("id=\"default\"", 1, true) or 0), text)
  H.check("existing file: other content kept", text:find("<other />", 1, true) ~= nil, text)
  H.check("existing file: hand edit gone", text:find("gone", 1, true) == nil)

  local root2, wdir2 = library()
  H.sh("mkdir -p " .. H.quote(root2 .. "/geoms/a"))
  os.remove(container_file(wdir2))
  local r2 = run(root2, wdir2, BOTH)
  H.check_ran("missing file", r2)
  H.check_eq("missing file: created", H.read_file(container_file(wdir2)),
             "<?xml version=\"1.0\"?>\n<zon>\n  <geom_data>\n    <technologies>\n      <containers id=\"default\">\n"
             .. "        <container directory=\"a\" cell_partition=\"\" />\n"
             .. "      </containers>\n    </technologies>\n  </geom_data>\n</zon>\n")
end

-- A failed obtain_orb_geom_path empties "geom path"; the container step then
-- fails without a message of its own and leaves the file as it was.
do
  local root, wdir = library()
  local before = H.read_file(container_file(wdir))
  local r = H.run{ options = { "--wdir", wdir, "--library", root, "--set", "geom path=/somewhere" }, script = [[
    check_eq(obtain_orb_geom_path("nope", arg[2], arg[3]), false, "obtain_orb_geom_path")
    check_eq(create_default_container("", "", ""), false, "create_default_container")]],
    args = { "t", root .. "/location_map", root } }
  H.check_ran("failed obtain", r)
  H.check_eq("failed obtain: geom path emptied", r.settings["geom path"], "")
  local translation = H.messages(r, "translation")
  H.check_list("failed obtain: last messages", { translation[#translation - 1], translation[#translation] }, {
    "ERROR Errors found while reading ORB library definition file: " .. root .. "/orb_library_definition.library_definition",
    "ERROR Obtaining ORB library geometry path: path does not exist at: " })
  H.check_eq("failed obtain: container file unchanged", H.read_file(container_file(wdir)), before)
end

-- A library without geometry entries: the empty directory is no directory.
do
  local root, wdir = library()
  H.write_file(root .. "/orb_library_definition.library_definition", "source \"t\" {\n}\n")
  local r = run(root, wdir, [[check_eq(obtain_orb_geom_path(arg[1], arg[2], arg[3]), false, "obtain")]])
  H.check_ran("no geometry entry", r)
  local translation = H.messages(r, "translation")
  H.check_eq("no geometry entry: error", translation[#translation],
             "ERROR Obtaining ORB library geometry path: path does not exist at: ")
  H.check_eq("no geometry entry: geom path", r.settings["geom path"], "")
end

-- The container step's own failures, each before the file is written.
local cases = {
  { name = "no technology default",
    list = [[<zon><geom_data><technologies><list><technology id="fine" container_def_file="x.xml"/></list></technologies></geom_data></zon>]],
    last = "ERROR Cannot obtain data for technology id: \"default\"" },
  { name = "container file does not parse", file = "<zon><open>",
    last = "FATAL Cannot load technology containers file: '%W/config/geom_technology/default_containers.xml'." },
  { name = "container file of another root",
    file = [[<other><geom_data><technologies><containers id="default"/></technologies></geom_data></other>]],
    last = "ERROR Technology containers file does not have the root element \"zon\": '%W/config/geom_technology/default_containers.xml'." },
  -- The reader takes elements side by side at the top; a file of two would
  -- stay one no other XML reader takes.
  { name = "container file of a second top-level element after zon", file = [[<zon/><other/>]],
    last = "ERROR Technology containers file does not have the root element \"zon\": '%W/config/geom_technology/default_containers.xml'." },
  { name = "container file of zon after another top-level element", file = [[<!-- n --><other/><zon/>]],
    last = "ERROR Technology containers file does not have the root element \"zon\": '%W/config/geom_technology/default_containers.xml'." },
  { name = "container file of two zon elements", file = [[<zon/><zon/>]],
    last = "ERROR Technology containers file does not have the root element \"zon\": '%W/config/geom_technology/default_containers.xml'." },
  { name = "no configuration directory", options = { "--refuse", "get config" },
    last = "FATAL Cannot obtain path to the configuration directory." },
  { name = "container file cannot be saved",
    list = [[<zon><geom_data><technologies><list><technology id="default" container_def_file="/nonexistent-orb-dir/c.xml"/></list></technologies></geom_data></zon>]],
    last = "FATAL Cannot save technology containers file: '/nonexistent-orb-dir/c.xml'." },
}
for _, c in ipairs(cases) do
  local root, wdir = library()
  H.sh("mkdir -p " .. H.quote(root .. "/geoms/a"))
  if c.list then H.write_file(wdir .. "/config/geom_technology/technology_list.xml", c.list) end
  if c.file then H.write_file(container_file(wdir), c.file) end
  local before = H.read_file(container_file(wdir))
  local options = { "--set", "geom path=" .. root .. "/geoms" }
  for _, o in ipairs(c.options or {}) do options[#options + 1] = o end
  local r = run(root, wdir, [[check_eq(create_default_container("", "", ""), false, "create_default_container")]], options)
  H.check_ran("container failure: " .. c.name, r)
  local translation = H.messages(r, "translation")
  H.check_eq("container failure: " .. c.name .. ": message", translation[#translation],
             (c.last:gsub("%%W", (wdir:gsub("%%", "%%%%")))))
  H.check_eq("container failure: " .. c.name .. ": file unchanged", H.read_file(container_file(wdir)), before)
end

H.finish()
