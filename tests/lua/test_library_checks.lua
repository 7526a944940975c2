-- The three library checks on the example library, seen from a flow script
-- through the stand-in host.
local H = require("harness")

local root = H.source .. "/examples/library"
local definition = root .. "/orb_library_definition.library_definition"
local wdir = H.tmpdir()
local maps = H.tmpdir()

-- The example's map names its directory relative to the library root; the
-- tests write it with the absolute one.
local map = maps .. "/location_map"
H.write_file(map, "TVX_LOCATION_MAP_1\n$EXAMPLE_LIB\n" .. root .. "\n")

local base = { "--wdir", wdir, "--library", root }

-- The definition file check dumps what it read.
do
  local r = H.run{ options = base, args = { root }, script = [[
    check_eq(check_orb_library_definition_file(arg[1]), true, "example definition file")
    check_eq(check_orb_library_definition_file(arg[1] .. "/components"), false, "no definition file there")
    check_eq(host.private_depth(), 0, "private loggers closed")
  ]] }
  H.check_ran("definition file check", r)
  local missing = root .. "/components/orb_library_definition.library_definition"
  H.check_list("definition file check: translation logger", H.messages(r, "translation"), {
    "INFO Reading ORB library definition file: " .. definition,
    "DEBUG Dumping parsed content of library definition file: " .. definition,
    "DEBUG **Library name: 'example' library type: source",
    "DEBUG     Index label: 'components' path to data: $EXAMPLE_LIB/components",
    "DEBUG       : tvx_component",
    "DEBUG     Index label: 'geometries' path to data: $EXAMPLE_LIB/geometries",
    "DEBUG       : tvx_geom",
    "DEBUG     Index label: 'catalogs' path to data: $EXAMPLE_LIB/catalogs",
    "DEBUG       : tvx_catalog",
    "DEBUG ",
    "DEBUG **Library name: 'example_analog' library type: development",
    "DEBUG     Index label: 'analog' path to data: $EXAMPLE_LIB/components/analog",
    "DEBUG       : tvx_component",
    "DEBUG     Index label: 'catalogs' path to data: $EXAMPLE_LIB/catalogs",
    "DEBUG       : tvx_catalog",
    "DEBUG ",
    "INFO Reading ORB library definition file: " .. missing,
    "ERROR ORB library definition file: cannot read the file: " .. missing,
    "ERROR Errors found while reading ORB library definition file: " .. missing,
  })
  H.check_list("definition file check: the private logger sees the same",
               H.messages(r, "private"), H.messages(r, "translation"))
end

-- A definition file with problems: the warnings carry line numbers, and
-- a header inside an open block drops that block without a word.
do
  local dir = H.tmpdir()
  H.write_file(dir .. "/orb_library_definition.library_definition", table.concat({
    "stray line",
    "source \"first\"",
    "  not the brace",
    "{",
    "  e1 $P/x -tvx_catalog",
    "sandbox \"second\" {",
    "  e2 $P/y",
    "}",
    "released \"third\" {",
  }, "\n") .. "\n")
  local r = H.run{ options = base, args = { dir }, script = [[
    check_eq(check_orb_library_definition_file(arg[1]), true, "content is never an error")
  ]] }
  H.check_ran("definition file warnings", r)
  local warnings = {}
  for _, line in ipairs(H.messages(r, "translation")) do
    if line:match("^WARN ") then warnings[#warnings + 1] = line end
  end
  H.check_list("definition file warnings: texts", warnings, {
    "WARN ORB library definition file: unknown entry - skipping line #1: stray line",
    "WARN ORB library definition file: opening bracket not found for library: first; still looking for it and skipping line #3: not the brace",
    "WARN ORB library definition file: invalid entry found in library: first; still looking for first entry in the definition block, skipping line #4: ",
    "WARN ORB library definition file: closing bracket not found for last library definition. Assume it should be there.",
  })
  H.check("definition file warnings: the unclosed block is gone",
          not H.contains(H.messages(r, "translation"), "DEBUG **Library name: 'first' library type: source"))
end

-- The location map check lists prefixes and pathnames.
do
  local odd = maps .. "/odd_map"
  H.write_file(odd, "/orphan\n$EXAMPLE_LIB\n" .. root .. "\n" .. root .. "/missing\n$EMPTY\n")
  local r = H.run{ options = base, args = { map, odd, maps .. "\\no\\such_map" }, script = [[
    check_eq(check_tvx_location_map(arg[1]), true, "example map")
    check_eq(check_tvx_location_map(arg[2]), true, "problems are no failure")
    check_eq(check_tvx_location_map(arg[3]), false, "missing map")
  ]] }
  H.check_ran("location map check", r)
  H.check_list("location map check: translation logger", H.messages(r, "translation"), {
    "INFO Reading location map file: " .. map,
    "INFO Location map file paths:",
    "INFO     Soft prefix: $EXAMPLE_LIB",
    "INFO         Hard pathname: " .. root,
    "INFO Reading location map file: " .. odd,
    "WARN Location map file: orphaned hard pathname: /orphan",
    "WARN Location map file: for the soft prefix: $EXAMPLE_LIB the following hard pathname does not exist in the filesystem: " .. root .. "/missing",
    "INFO Location map file: more than one hard pathname assigned to  the following soft prefix: $EXAMPLE_LIB",
    "INFO Location map file: no hard pathnames have been assigned to  the following soft prefix: $EMPTY",
    "INFO Location map file paths:",
    "INFO     Soft prefix: $EXAMPLE_LIB",
    "INFO         Hard pathname: " .. root,
    "INFO         Hard pathname: " .. root .. "/missing",
    "INFO     Soft prefix: $EMPTY",
    "INFO Reading location map file: " .. maps .. "/no/such_map",
    "ERROR Location map file: cannot read the file: " .. maps .. "/no/such_map",
    "ERROR Errors found while reading location map file: " .. maps .. "\\no\\such_map",
  })
end

-- The library check evaluates the library and shows what it found.
do
  local r = H.run{ options = base, args = { map, root }, script = [[
    check_eq(check_orb_library("example", arg[1], arg[2]), true, "example")
    check_eq(check_orb_library("Example", arg[1], arg[2]), false, "the name's letter case counts")
  ]] }
  H.check_ran("library check", r)
  H.check_list("library check: translation logger", H.messages(r, "translation"), {
    "INFO Evaluating ORB library: example defined in: " .. definition,
    "DEBUG Dumping evaluated content of library definition file: " .. definition,
    "DEBUG   Component hard path list:",
    "DEBUG     $EXAMPLE_LIB/components",
    "DEBUG   Geom hard path list:",
    "DEBUG     $EXAMPLE_LIB/geometries",
    "DEBUG   Catalog hard path list:",
    "DEBUG     $EXAMPLE_LIB/catalogs",
    "DEBUG   Component common path: " .. root .. "/components",
    "DEBUG   Geom common path: " .. root .. "/geometries",
    "DEBUG   Catalog common path: " .. root .. "/catalogs",
    "INFO Evaluating ORB library: Example defined in: " .. definition,
    "ERROR Evaluating ORB Library: library not found: Example",
    "ERROR Errors found while reading ORB library definition file: " .. definition,
  })
end

-- The analog working copy has no geometries: warned, and still true. A
-- library root elsewhere makes every kind lie outside it.
do
  local other = H.tmpdir()
  local r = H.run{ options = { "--wdir", wdir, "--library", other }, args = { map, root }, script = [[
    check_eq(check_orb_library("example_analog", arg[1], arg[2]), true, "warnings only")
  ]] }
  H.check_ran("library check warnings", r)
  local warnings = {}
  for _, line in ipairs(H.messages(r, "translation")) do
    if line:match("^WARN ") then warnings[#warnings + 1] = line end
  end
  H.check_list("library check warnings: texts", warnings, {
    "WARN Evaluating ORB Library: invalid (empty) common geometries directory.",
    "WARN Evaluating ORB Library: components directory does not lie underneath the ORB Library Root.",
    "WARN Evaluating ORB Library: geometries directory does not lie underneath the ORB Library Root.",
    "WARN Evaluating ORB Library: catalogs directory does not lie underneath the ORB Library Root.",
  })
end

-- Without a library location the evaluation cannot start.
do
  local r = H.run{ options = { "--wdir", wdir }, args = { map, root }, script = [[
    check_eq(check_orb_library("example", arg[1], arg[2]), false, "no library location")
    check_eq(check_orb_library_definition_file(arg[2]), true, "the file check needs none")
  ]] }
  H.check_ran("no library location", r)
  local translation = H.messages(r, "translation")
  H.check_eq("no library location: first error", translation[1], "ERROR Source library location has not been set.")
  H.check_eq("no library location: reported as the definition file's problem", translation[2],
             "ERROR Errors found while reading ORB library definition file: " .. definition)
end

H.finish()
