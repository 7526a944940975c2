-- update_catalog_symbol_lists through the stand-in host on a small fixture:
-- the vector-pin maps merged into the converter's symbol lists, excluded
-- parts, the component checks, a second run giving the same bytes, and the
-- failure paths.
local H = require("harness")
local F = require("catalog_fixture")

local UPDATE = [[check_eq(update_catalog_symbol_lists("example", arg[1], arg[2]), %s, "update")
check_eq(host.private_depth(), 0, "private loggers closed")]]
local function update(result) return UPDATE:format(tostring(result)) end

-- A library with one symbol directory and its mapping files; the area's
-- location map names it as $LIB.
local function fixture(lines)
  local a = F.area(lines)
  a.lib = a.base .. "/lib"
  H.sh("mkdir -p " .. H.quote(a.lib .. "/maps") .. " " .. H.quote(a.neutral))
  H.write_file(a.map, "TVX_LOCATION_MAP_1\n$LIB\n" .. a.lib .. "\n")
  -- The part's second portion gives pin A again with three numbers: its map
  -- replaces the first one.
  H.write_file(a.lib .. "/maps/p1.map", table.concat({
    "SYMBOL s1 1 M", "PIN A 1,2 0", "PIN B 3 0", "SYMBOL s1b 2", "PIN A 4,5,6 0" }, "\n") .. "\n")
  H.write_file(a.lib .. "/maps/p6.map", table.concat({
    "SYMBOL x 1", "PIN A 1,2 0", "SYMBOL y 1 NOPE", "PIN A 1,2 0", "SYMBOL z 1 M2", "PIN A 1,2 0" }, "\n") .. "\n")
  H.write_file(a.neutral .. "/cat_neut.jxf", table.concat({
    ".TVX_PART P1", "..TVX_PART_CONTAINER $LIB/syms", "..TVX_MAP_FILE '$LIB/maps/p1.map'",
    "..TVX_COMP M", "...TVX_SYMBOL s1", "...TVX_SYMBOL s2",
    ".TVX_PART P2", "..TVX_PART_CONTAINER $LIB/syms", "..TVX_MAP_FILE $LIB/maps/p1.map",
    "..TVX_COMP M", "...TVX_SYMBOL s9",
    ".TVX_PART P3", "..TVX_PART_CONTAINER $LIB/syms",
    ".TVX_PART P4", "..TVX_COMP M",
    ".TVX_PART P5", "..TVX_MAP_FILE $LIB/maps/none.map", "..TVX_COMP M",
    ".TVX_PART P6", "..TVX_PART_CONTAINER $LIB/syms", "..TVX_MAP_FILE $LIB/maps/p6.map",
    "..TVX_COMP M1", "...TVX_SYMBOL s5", "..TVX_COMP M2", "...TVX_SYMBOL s6" }, "\n") .. "\n")
  -- P6 has two components, each with a symbol: its comma separated pin
  -- gives no map, neither to the first component's symbol nor to the one
  -- its portion names.
  -- As the converter writes it: the chains of its parts, no pin maps.
  H.write_file(a.neutral .. "/cat.sym_list.caf", table.concat({
    ".QO_SYMBOL_PATH " .. a.lib .. "/syms/s1", "..CATALOG cat", "...TVX_PART P1", "....TVX_COMP M",
    ".....TVX_SYMBOL s1",
    ".QO_SYMBOL_PATH " .. a.lib .. "/syms/other", "..CATALOG cat", "...TVX_PART P9", "....TVX_COMP Q",
    ".....TVX_SYMBOL other" }, "\n") .. "\n")
  H.write_file(a.neutral .. "/empty_neut.jxf", "")
  -- P2 of catalog cat is excluded; P1 only under another catalog's name.
  H.write_file(a.wdir .. "/config/excluded_parts.caf", "cat P2\nother P1\n")
  return a
end

do
  local a = fixture({ "cat", "empty" })
  local r = F.run(a, update(true))
  H.check_ran("update", r)
  local s = a.lib .. "/syms/"
  local expected = table.concat({
    ".QO_SYMBOL_PATH " .. s .. "s1", "..CATALOG cat", "...TVX_PART P1", "....TVX_COMP M",
    ".....TVX_SYMBOL s1", "......LOGIC_PIN_MAP ", ".......QO_PIN A", ".......VY_PIN A[0:2]",
    ".QO_SYMBOL_PATH " .. s .. "other", "..CATALOG cat", "...TVX_PART P9", "....TVX_COMP Q",
    ".....TVX_SYMBOL other",
    ".QO_SYMBOL_PATH " .. s .. "s2", "..CATALOG cat", "...TVX_PART P1", "....TVX_COMP M",
    ".....TVX_SYMBOL s2", "......LOGIC_PIN_MAP ", ".......QO_PIN A", ".......VY_PIN A[0:2]" }, "\n") .. "\n"
  H.check_eq("update: symbol list", H.read_file(a.neutral .. "/cat.sym_list.caf"), expected)
  H.check_eq("update: a missing symbol list is created empty", H.read_file(a.neutral .. "/empty.sym_list.caf"), "")
  local U = "Update catalog symbol lists:"
  local at = " for catalog: cat, part number: "
  H.check_list("update: translation logger", H.messages(r, "translation"), {
    "DEBUG Reading neutral catalog file: " .. a.neutral .. "/cat_neut.jxf",
    "INFO " .. U .. " there is a single tvx component in the neutral catalog file" .. at .. "P1"
      .. ", but the COMP property has been specified in mapping file for symbol portion s1",
    "INFO " .. U .. " comma separated entry found" .. at .. "P1",
    "INFO " .. U .. " comma separated entry found" .. at .. "P1",
    "WARN " .. U .. " there are no components defined for catalog: cat, part number: P3",
    "WARN " .. U .. " mapping file does not exist or is not resolveable for catalog: cat, part number: P4",
    "ERROR Reading mapping file: cannot open mapping file for reading: " .. a.lib .. "/maps/none.map",
    "WARN " .. U .. " cannot load mapping file for  catalog: cat, part number: P5",
    "WARN " .. U .. " there are multiple tvx component entries in the neutral catalog file" .. at .. "P6"
      .. ", but the COMP property has not been specified in mapping file for symbol portion x"
      .. ". This symbol portion will be skipped.",
    "WARN " .. U .. " there are multiple tvx component entries in the neutral catalog file" .. at .. "P6"
      .. ", but the COMP property specified in mapping file for symbol portion y"
      .. " has no tvx component enty with the same name. This symbol portion will be skipped.",
    "INFO " .. U .. " comma separated entry found" .. at .. "P6",
    "DEBUG Reading neutral catalog file: " .. a.neutral .. "/empty_neut.jxf",
  })
  local private = H.messages(r, "private")
  H.check("update: excluded part", H.contains(private,
    "DEBUG " .. U .. " catalog: cat, part number: P2. This part was found in excluded file, so will be excluded from translation."),
    table.concat(private, "\n"))
  H.check("update: catalog processed", H.contains(private, "DEBUG " .. U .. " processing data for catalog: cat"))

  -- The maps are replaced, not added again: a second run gives the same bytes.
  local r2 = F.run(a, update(true))
  H.check_ran("second update", r2)
  H.check_eq("second update: same symbol list", H.read_file(a.neutral .. "/cat.sym_list.caf"), expected)
end

-- The converter and the component take a part's container alike: with a
-- soft prefix that a longer one begins with ($EXAMPLE and $EXAMPLE_LIB) and
-- in quotes, each symbol has one entry in the symbol list, at its path, and
-- the mapping file named under the longer prefix is read.
do
  local lib = H.tmpdir() .. "/lib"
  H.sh("cp -r " .. H.quote(F.example) .. " " .. H.quote(lib))
  local parts = lib .. "/catalogs/ics.tvx_catalog.parts"
  local text = H.read_file(parts):gsub("CONTAINER (%$EXAMPLE_LIB/components/digital/gates)", 'CONTAINER "%1"')
  H.write_file(parts, text)
  local a = F.area({ "ics" }, { library = lib })
  H.write_file(a.map, "TVX_LOCATION_MAP_1\n$EXAMPLE\n" .. a.base .. "/elsewhere\n$EXAMPLE_LIB\n" .. lib .. "\n")
  local r = F.run(a, [[check_eq(save_catalogs("example", arg[1], arg[2]), true, "saved")]] .. "\n" .. update(true))
  H.check_ran("prefixes and quotes", r)
  local list = H.read_file(a.neutral .. "/ics.sym_list.caf") or ""
  local seen, paths = {}, {}
  for path in list:gmatch("%.QO_SYMBOL_PATH ([^\n]*)") do
    H.check("prefixes and quotes: under the library: " .. path, path:sub(1, #lib + 12) == lib .. "/components/")
    H.check("prefixes and quotes: one entry for " .. path, not seen[path])
    seen[path] = true
    paths[#paths + 1] = path
  end
  H.check_eq("prefixes and quotes: entries", #paths, 4)
  H.check("prefixes and quotes: the gate's pin maps", list:find(table.concat({
    ".QO_SYMBOL_PATH " .. lib .. "/components/digital/gates/nand2", "..CATALOG ics", "...TVX_PART 74HC00-DIP14",
    "....TVX_COMP 74hc00", ".....TVX_SYMBOL nand2", "......LOGIC_PIN_MAP " }, "\n"), 1, true) ~= nil, list)
end

-- An empty line names a catalog without neutral catalog: its empty symbol
-- list is written, the step stops with false and later catalogs stay as they were.
do
  local a = fixture({ "", "cat" })
  local before = H.read_file(a.neutral .. "/cat.sym_list.caf")
  local r = F.run(a, update(false))
  H.check_ran("empty catalog name", r)
  H.check_eq("empty catalog name: empty list written", H.read_file(a.neutral .. "/.sym_list.caf"), "")
  H.check_eq("empty catalog name: later catalog untouched", H.read_file(a.neutral .. "/cat.sym_list.caf"), before)
  local t = H.messages(r, "translation")
  H.check_eq("empty catalog name: last message", t[#t],
    "WARN Update catalog symbol lists: cannot parse neutral catalog file: " .. a.neutral .. "/_neut.jxf")
end

-- A symbol list that does not parse is skipped and left as it is; refused
-- names are reported; the others are processed, and the result is false.
do
  local a = fixture({ "bad", "/abs", "cat" })
  H.write_file(a.neutral .. "/bad.sym_list.caf", ".QO_SYMBOL_PATH /x/y\n...TVX_PART too deep\n")
  H.write_file(a.neutral .. "/bad_neut.jxf", "")
  local r = F.run(a, update(false))
  H.check_ran("bad symbol list", r)
  H.check_eq("bad symbol list: untouched", H.read_file(a.neutral .. "/bad.sym_list.caf"),
             ".QO_SYMBOL_PATH /x/y\n...TVX_PART too deep\n")
  local t = H.messages(r, "translation")
  H.check("bad symbol list: warning", H.contains(t,
    "WARN Update catalog symbol lists: cannot read symbol list file: " .. a.neutral .. "/bad.sym_list.caf"), table.concat(t, "\n"))
  H.check("refused name: error", H.contains(t, "ERROR Update catalog symbol lists: catalog \"/abs\" is skipped: "
    .. "it leads out of its directory."), table.concat(t, "\n"))
  H.check("bad symbol list: next catalog processed",
          H.read_file(a.neutral .. "/cat.sym_list.caf"):find("VY_PIN A[0:2]", 1, true) ~= nil)
end

-- Set-up failures: nothing is touched.
do
  local a = fixture({ "cat" })
  local before = H.read_file(a.neutral .. "/cat.sym_list.caf")
  local r = F.run(a, [[check_eq(update_catalog_symbol_lists("example", arg[1] .. ".missing", arg[2]), false, "update")]])
  H.check_list("missing location map", H.messages(r, "translation"), {
    "ERROR Update catalog symbol lists: cannot load the location map file: " .. a.map .. ".missing" })
  H.check_eq("missing location map: list untouched", H.read_file(a.neutral .. "/cat.sym_list.caf"), before)

  H.sh("rm -rf " .. H.quote(a.neutral))
  local r2 = F.run(a, update(false))
  H.check_list("no neutral catalogs directory", H.messages(r2, "translation"), {
    "ERROR Update catalog symbol lists: neutral catalogs directory does not exist: " .. a.neutral })
  local r3 = F.run(a, update(false), { options = { "--refuse", "get neutral" } })
  H.check_list("neutral refused", H.messages(r3, "translation"), {
    "ERROR Update catalog symbol lists: cannot obtain path to the neutral directory: " })
end

H.finish()
