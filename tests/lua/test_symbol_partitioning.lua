-- The symbol list split by partition ("sym_partitions.caf", one list file per
-- rename, "symbol_partitions.caf") and the name postfixes of the catalog uses
-- in the per-partition lists, seen from a flow script through the host.
local H = require("harness")

-- A source library "L" whose component tree holds the given symbols
-- ("analog/buffer" becomes comps/analog/buffer.smbl_1). Returns the library
-- root, its location map and the path level of the directories below comps.
local function make_library(symbols)
  local lib = H.tmpdir()
  H.write_file(lib .. "/orb_library_definition.library_definition",
               "source \"L\" {\n  comps $L/comps -tvx_component\n}\n")
  H.write_file(lib .. "/map", "$L\n" .. lib .. "\n")
  for _, s in ipairs(symbols) do
    local dir = (lib .. "/comps/" .. s):match("^(.*)/[^/]*$")
    H.sh("mkdir -p " .. H.quote(dir))
    H.write_file(lib .. "/comps/" .. s .. ".smbl_1", "")
  end
  local _, slashes = lib:gsub("/", "")
  return lib, lib .. "/map", slashes + 2
end

-- A working directory whose symbol_data.xml has the levels and the
-- partitions { name, rename } (no symbol_data.xml without levels).
local function make_wdir(levels, partitions)
  local wdir = H.tmpdir()
  H.sh("mkdir -p " .. H.quote(wdir .. "/config") .. " " .. H.quote(wdir .. "/neutral"))
  if levels then
    local rows = {}
    for _, p in ipairs(partitions) do
      rows[#rows + 1] = string.format('      <partition name="%s" rename="%s" file="symbol_data_mapping.xml" id="default" />', p[1], p[2])
    end
    H.write_file(wdir .. "/config/symbol_data.xml", string.format([[
<?xml version="1.0"?>
<zon>
  <symbol_data>
    <common start="%d" stop="%d" depth="%d" />
    <default file="symbol_data_mapping.xml" id="default" />
    <partition_data>
%s
    </partition_data>
  </symbol_data>
</zon>
]], levels[1], levels[2], levels[3], table.concat(rows, "\n")))
  end
  return wdir
end

local function partition(wdir, lib, map, extra)
  local options = { "--wdir", wdir, "--library", lib }
  for _, o in ipairs(extra or {}) do options[#options + 1] = o end
  return H.run{ options = options, args = { map, lib }, script = [[
    result = partition_symbol_list("L", arg[1], arg[2])
    check_eq(host.private_depth(), 0, "private loggers closed")
    print("result=" .. tostring(result))
  ]] }
end

local function result_of(r)
  return (H.read_file(r.dir .. "/stdout.txt") or ""):match("result=(%a+)")
end

local function errors(r) return H.problems(r, "translation") end

-- Two partitions, one without symbols, two sharing a rename, one symbol in a
-- directory without a partition, a dotted name.
do
  local lib, map, level = make_library{ "analog/buffer", "digital/gate", "digital/r.5", "mixed/adc", "power/ldo", "other/x" }
  local wdir = make_wdir({ level, level, 1 }, {
    { "analog", "ANA" }, { "digital", "DIG" }, { "unused", "NONE" }, { "mixed", "ANA" }, { "power", "PWR" }, { "power", "POWER" },
  })
  H.sh("mkdir -p " .. H.quote(wdir .. "/neutral/symbol_lists"))
  H.write_file(wdir .. "/neutral/symbol_lists/PWR.sym_list.caf", "kept\n")
  local r = partition(wdir, lib, map)
  H.check_ran("two partitions", r)
  H.check_eq("two partitions: result", result_of(r), "true")
  H.check_list("two partitions: errors", errors(r), {
    "ERROR Saving symbols partition file: following symbol partition does not exist in symbol partition list file: other",
  })
  H.check_eq("two partitions: sym_partitions.caf", H.read_file(wdir .. "/config/sym_partitions.caf"),
             "ANA\nDIG\nNONE\nANA\nPWR\nPOWER\n")
  H.check_eq("two partitions: symbol_partitions.caf", H.read_file(wdir .. "/config/symbol_partitions.caf"),
             "analog_buffer ANA\ndigital_gate DIG\ndigital_r.5 DIG\nmixed_adc ANA\npower_ldo POWER\n")
  local comps = lib .. "/comps"
  H.check_eq("two partitions: ANA list", H.read_file(wdir .. "/neutral/symbol_lists/ANA.sym_list.caf"),
             ".QO_SYMBOL_PATH " .. comps .. "/analog/buffer\n.QO_SYMBOL_PATH " .. comps .. "/mixed/adc\n")
  H.check_eq("two partitions: DIG list", H.read_file(wdir .. "/neutral/symbol_lists/DIG.sym_list.caf"),
             ".QO_SYMBOL_PATH " .. comps .. "/digital/gate\n.QO_SYMBOL_PATH " .. comps .. "/digital/r.5\n")
  H.check_eq("two partitions: POWER list", H.read_file(wdir .. "/neutral/symbol_lists/POWER.sym_list.caf"),
             ".QO_SYMBOL_PATH " .. comps .. "/power/ldo\n")
  H.check_eq("two partitions: an old list without symbols stays", H.read_file(wdir .. "/neutral/symbol_lists/PWR.sym_list.caf"), "kept\n")
  H.check("two partitions: no list of a partition without symbols", not H.exists(wdir .. "/neutral/symbol_lists/NONE.sym_list.caf"))
  H.check_list("two partitions: opening", { H.messages(r, "private")[1] }, { "DEBUG Saving symbols partition list:" })
end

-- Every symbol of a directory without a partition is reported, each time;
-- the directories after it keep their own partitions and target names.
do
  local lib, map, level = make_library{ "analog/a", "other/x", "other/y", "power/p", "power/q" }
  local wdir = make_wdir({ level, level, 1 }, { { "analog", "ANA" }, { "power", "PWR" } })
  local r = partition(wdir, lib, map)
  H.check_eq("symbols without partition: result", result_of(r), "true")
  H.check_list("symbols without partition: errors", errors(r), {
    "ERROR Saving symbols partition file: following symbol partition does not exist in symbol partition list file: other",
    "ERROR Saving symbols partition file: following symbol partition does not exist in symbol partition list file: other",
  })
  H.check_eq("symbols without partition: symbol_partitions.caf", H.read_file(wdir .. "/config/symbol_partitions.caf"),
             "analog_a ANA\npower_p PWR\npower_q PWR\n")
  local comps = lib .. "/comps"
  H.check_eq("symbols without partition: PWR list", H.read_file(wdir .. "/neutral/symbol_lists/PWR.sym_list.caf"),
             ".QO_SYMBOL_PATH " .. comps .. "/power/p\n.QO_SYMBOL_PATH " .. comps .. "/power/q\n")
end

-- The partitions file lists the target names in byte order, whatever the
-- order of their symbols in the list.
do
  local lib, map, level = make_library{ "a/z/s", "b/y/t", "b/y/s", "c/y_s/r" }
  local wdir = make_wdir({ level, level, 1 }, { { "a", "A" }, { "b", "B" }, { "c", "C" } })
  local r = partition(wdir, lib, map)
  H.check_eq("targets in byte order: result", result_of(r), "true")
  H.check_eq("targets in byte order: symbol_partitions.caf", H.read_file(wdir .. "/config/symbol_partitions.caf"),
             "y_s B\ny_s_r C\ny_t B\nz_s A\n")
end

-- Depth 0 gives "_" and the name; two symbols with the same target symbol
-- name: the first keeps it, and the later one is reported naming both and
-- placed nowhere, so that neither is converted over the other.
do
  local lib, map, level = make_library{ "analog/common/buf", "digital/common/buf" }
  local wdir = make_wdir({ level, level, 1 }, { { "analog", "ANA" }, { "digital", "DIG" } })
  local r = partition(wdir, lib, map)
  H.check_eq("same target name: result", result_of(r), "true")
  local comps = lib .. "/comps"
  H.check_list("same target name: error", errors(r), {
    "ERROR Saving symbols partition file: following symbols get the same target symbol name, the later one is skipped: common_buf: "
      .. comps .. "/analog/common/buf, " .. comps .. "/digital/common/buf",
  })
  H.check_eq("same target name: symbol_partitions.caf", H.read_file(wdir .. "/config/symbol_partitions.caf"), "common_buf ANA\n")
  H.check("same target name: the first one's list alone", H.exists(wdir .. "/neutral/symbol_lists/ANA.sym_list.caf") and
          not H.exists(wdir .. "/neutral/symbol_lists/DIG.sym_list.caf"))

  wdir = make_wdir({ level, level, 0 }, { { "analog", "ANA" }, { "digital", "DIG" } })
  r = partition(wdir, lib, map)
  H.check_eq("depth 0: symbol_partitions.caf", H.read_file(wdir .. "/config/symbol_partitions.caf"), "_buf ANA\n")
end

-- Names that differ only where the target library turns "." into "_" are
-- one VY symbol name: the first in the list keeps it, the later is reported
-- with both and placed nowhere; names that stay apart are both placed.
do
  local lib, map, level = make_library{ "gates/r.1", "gates/r_1", "gates/s.1", "gates/s_2", "gates/t.x.y", "gates/t_x.y" }
  local wdir = make_wdir({ level, level, 1 }, { { "gates", "G" } })
  local r = partition(wdir, lib, map)
  H.check_eq("VY name collision: result", result_of(r), "true")
  local comps = lib .. "/comps"
  local prefix = "ERROR Saving symbols partition file: following symbols get the same target symbol name, the later one is skipped: "
  H.check_list("VY name collision: errors", errors(r), {
    prefix .. "gates_r_1: " .. comps .. "/gates/r.1, " .. comps .. "/gates/r_1",
    prefix .. "gates_t_x_y: " .. comps .. "/gates/t.x.y, " .. comps .. "/gates/t_x.y",
  })
  H.check_eq("VY name collision: symbol_partitions.caf", H.read_file(wdir .. "/config/symbol_partitions.caf"),
             "gates_r.1 G\ngates_s.1 G\ngates_s_2 G\ngates_t.x.y G\n")
  H.check_eq("VY name collision: the list", H.read_file(wdir .. "/neutral/symbol_lists/G.sym_list.caf"),
             ".QO_SYMBOL_PATH " .. comps .. "/gates/r.1\n.QO_SYMBOL_PATH " .. comps .. "/gates/s.1\n"
             .. ".QO_SYMBOL_PATH " .. comps .. "/gates/s_2\n.QO_SYMBOL_PATH " .. comps .. "/gates/t.x.y\n")
end

-- A directory too short for the stop level: false, the renames written and
-- the target names not; the lists of the symbols before it are written.
do
  local lib, map, level = make_library{ "analog/deep/buffer", "x/flat" }
  local wdir = make_wdir({ level, level + 1, 1 }, { { "analog_deep", "ANA" } })
  local r = partition(wdir, lib, map)
  H.check_eq("depth mismatch: result", result_of(r), "false")
  H.check_list("depth mismatch: errors", errors(r), {
    "ERROR Saving symbols partition file: partition start/stop depths do not match current comps directory depth.",
  })
  H.check_eq("depth mismatch: sym_partitions.caf", H.read_file(wdir .. "/config/sym_partitions.caf"), "ANA\n")
  H.check("depth mismatch: no symbol_partitions.caf", not H.exists(wdir .. "/config/symbol_partitions.caf"))
  H.check_eq("depth mismatch: list before", H.read_file(wdir .. "/neutral/symbol_lists/ANA.sym_list.caf"),
             ".QO_SYMBOL_PATH " .. lib .. "/comps/analog/deep/buffer\n")
end

-- Renames that cannot name a list file or a partition directory are reported
-- and their partitions skipped, without a second error per symbol; the other
-- partitions are written, and the step does not succeed.
do
  local lib, map, level = make_library{ "a/s1", "b/s2", "c/s3", "d/s4", "e/s5", "f/s6", "g/s7", "h/s8", "i/s9" }
  local wdir = make_wdir({ level, level, 1 }, {
    { "a", "" }, { "b", "." }, { "c", ".." }, { "d", "x/y" }, { "e", "x\\y" }, { "f", "tab&#9;here" }, { "g", "GOOD" },
    { "h", "g:x" }, { "i", "q&quot;x" },
  })
  local DOTS = 'it is "." or "..", which every later path reads as a directory'
  local r = partition(wdir, lib, map)
  H.check_eq("bad renames: result", result_of(r), "false")
  local prefix = "ERROR Saving symbols partition file: partition rename cannot name a partition, partition skipped: "
  H.check_list("bad renames: errors", errors(r), {
    prefix .. 'a: "": it is empty', prefix .. 'b: ".": ' .. DOTS, prefix .. 'c: "..": ' .. DOTS,
    prefix .. 'd: "x/y": it holds a "/", which every later path reads as a directory separator',
    prefix .. 'e: "x\\y": it holds a backslash, which every later path reads as a directory separator',
    prefix .. 'f: "tab\there": it holds a control character, which no line file or converter script can carry',
    prefix .. 'h: "g:x": it begins with a letter and ":", which the converters read as a drive',
    prefix .. 'i: "q\"x": it holds a double quote, which no converter line can carry',
  })
  H.check_eq("bad renames: sym_partitions.caf", H.read_file(wdir .. "/config/sym_partitions.caf"), "GOOD\n")
  H.check_eq("bad renames: symbol_partitions.caf", H.read_file(wdir .. "/config/symbol_partitions.caf"), "g_s7 GOOD\n")
  local p = io.popen("ls -A " .. H.quote(wdir .. "/neutral/symbol_lists") .. " " .. H.quote(wdir .. "/neutral"))
  local listing = p:read("*a")
  p:close()
  H.check_eq("bad renames: only the good list", listing, wdir .. "/neutral:\nsymbol_lists\n\n" .. wdir .. "/neutral/symbol_lists:\nGOOD.sym_list.caf\n")
end

-- No symbol_data.xml: false after the reader's message, nothing written.
do
  local lib, map = make_library{ "analog/buffer" }
  local wdir = make_wdir(nil)
  local r = partition(wdir, lib, map)
  H.check_eq("no symbol data: result", result_of(r), "false")
  H.check_list("no symbol data: errors", errors(r), {
    "ERROR Loading symbols configuration file: symbol data file does not exist: " .. wdir .. "/config/symbol_data.xml",
  })
  H.check("no symbol data: no partition files", not H.exists(wdir .. "/config/sym_partitions.caf") and
          not H.exists(wdir .. "/config/symbol_partitions.caf"))
end

-- Set-up failures before anything is written: no configuration directory
-- name, a symbol lists directory that cannot be made.
do
  local lib, map, level = make_library{ "analog/buffer" }
  local wdir = make_wdir({ level, level, 1 }, { { "analog", "ANA" } })
  local r = partition(wdir, lib, map, { "--refuse", "get config" })
  H.check_eq("no configuration directory: result", result_of(r), "false")
  H.check_list("no configuration directory: errors", errors(r), {
    "ERROR Saving symbols partition file: cannot obtain path to the configuration directory.",
  })

  H.sh("rmdir " .. H.quote(wdir .. "/neutral"))
  H.write_file(wdir .. "/neutral", "a file where the neutral directory goes\n")
  r = partition(wdir, lib, map)
  H.check_eq("lists directory not made: result", result_of(r), "false")
  H.check_list("lists directory not made: errors", errors(r), {
    "ERROR Saving symbols partition file: cannot create symbol lists directory: " .. wdir .. "/neutral/symbol_lists",
  })
  H.check("lists directory not made: no partition files", not H.exists(wdir .. "/config/sym_partitions.caf"))
end

-- The catalog symbols only: the lists keep each entry's uses; the postfix
-- update then numbers every use within its partition.
local CATALOG_LIST = [[
.QO_SYMBOL_PATH %s/analog/opamp
..CATALOG ics
...TVX_PART LM358
....TVX_COMP U
.....TVX_SYMBOL opamp
......LOGIC_PIN_MAP 
.......QO_PIN A
.......VY_PIN 1
...TVX_PART TL071
....TVX_COMP U
.....TVX_SYMBOL opamp
......NAME_POSTFIX _9
...TVX_PART TL072
....TVX_COMP U
.....TVX_SYMBOL opamp
.QO_SYMBOL_PATH %s/analog/opamp_1
..CATALOG ics
...TVX_PART OP1
....TVX_COMP U
.....TVX_SYMBOL opamp_1
.QO_SYMBOL_PATH %s/analog/r.5
..CATALOG ics
...TVX_PART R5
....TVX_COMP R
.....TVX_SYMBOL r.5
.QO_SYMBOL_PATH %s/digital/opamp
..CATALOG ics
...TVX_PART D1
....TVX_COMP U
.....TVX_SYMBOL opamp
]]
do
  local lib, map, level = make_library{}
  local comps = lib .. "/comps"
  local wdir = make_wdir({ level, level, 1 }, { { "analog", "ANA" }, { "digital", "DIG" } })
  H.write_file(wdir .. "/config/catalog.list", "ics\n")
  H.sh("mkdir -p " .. H.quote(wdir .. "/neutral/catalogs"))
  H.write_file(wdir .. "/neutral/catalogs/ics.sym_list.caf", CATALOG_LIST:gsub("%%s", comps))
  H.sh("mkdir -p " .. H.quote(wdir .. "/neutral/symbol_lists"))
  H.write_file(wdir .. "/neutral/symbol_lists/OLD.sym_list.caf", "untouched\n")
  H.write_file(wdir .. "/neutral/symbol_lists/notes.txt", "not a list\n")
  local r = H.run{ options = { "--wdir", wdir, "--library", lib, "--set", "catalog symbols only=1" }, args = { map, lib }, script = [[
    check_eq(partition_symbol_list("L", arg[1], arg[2]), true, "partitioned")
    check_eq(update_partitioned_symbol_lists(), true, "updated")
    check_eq(update_partitioned_symbol_lists(), true, "updated again")
    check_eq(host.private_depth(), 0, "private loggers closed")
  ]] }
  H.check_ran("catalog symbols", r)
  H.check_list("catalog symbols: warnings and errors", errors(r), {})
  H.check_eq("catalog symbols: sym_partitions.caf", H.read_file(wdir .. "/config/sym_partitions.caf"), "ANA\nDIG\n")
  H.check_eq("catalog symbols: symbol_partitions.caf", H.read_file(wdir .. "/config/symbol_partitions.caf"),
             "analog_opamp ANA\nanalog_opamp_1 ANA\nanalog_r.5 ANA\ndigital_opamp DIG\n")
  H.check_eq("catalog symbols: ANA list", H.read_file(wdir .. "/neutral/symbol_lists/ANA.sym_list.caf"), ([[
.QO_SYMBOL_PATH %s/analog/opamp
..CATALOG ics
...TVX_PART LM358
....TVX_COMP U
.....TVX_SYMBOL opamp
......LOGIC_PIN_MAP 
.......QO_PIN A
.......VY_PIN 1
......NAME_POSTFIX _2
...TVX_PART TL071
....TVX_COMP U
.....TVX_SYMBOL opamp
......NAME_POSTFIX _3
...TVX_PART TL072
....TVX_COMP U
.....TVX_SYMBOL opamp
......NAME_POSTFIX _4
.QO_SYMBOL_PATH %s/analog/opamp_1
..CATALOG ics
...TVX_PART OP1
....TVX_COMP U
.....TVX_SYMBOL opamp_1
......NAME_POSTFIX _1
.QO_SYMBOL_PATH %s/analog/r.5
..CATALOG ics
...TVX_PART R5
....TVX_COMP R
.....TVX_SYMBOL r.5
......NAME_POSTFIX _1
]]):gsub("%%s", comps))
  H.check_eq("catalog symbols: DIG list", H.read_file(wdir .. "/neutral/symbol_lists/DIG.sym_list.caf"), ([[
.QO_SYMBOL_PATH %s/digital/opamp
..CATALOG ics
...TVX_PART D1
....TVX_COMP U
.....TVX_SYMBOL opamp
......NAME_POSTFIX _1
]]):gsub("%%s", comps))
  H.check_eq("catalog symbols: unknown partition untouched", H.read_file(wdir .. "/neutral/symbol_lists/OLD.sym_list.caf"), "untouched\n")
  local warning = "WARN Updating partitioned symbol lists: following symbol partition is not listed in symbol data file so related symbols will not be translated: OLD"
  H.check("catalog symbols: warning to the private logger", H.contains(H.messages(r, "private"), warning))
  H.check("catalog symbols: opening to both", H.contains(H.messages(r, "translation"), "INFO Updating partitioned symbol lists."))
end

-- The update's set-up failures: no lists directory, an unreadable list.
do
  local wdir = make_wdir({ 0, 0, 1 }, { { "a", "A" } })
  local r = H.run{ options = { "--wdir", wdir }, script = [[
    check_eq(update_partitioned_symbol_lists(), false, "no lists directory")
  ]] }
  H.check_ran("no lists directory", r)
  H.check_list("no lists directory: errors", errors(r), {
    "ERROR Updating partitioned symbol lists: symbol list directory does not exist: " .. wdir .. "/neutral/symbol_lists",
  })

  H.sh("mkdir -p " .. H.quote(wdir .. "/neutral/symbol_lists"))
  H.write_file(wdir .. "/neutral/symbol_lists/A.sym_list.caf", "..CATALOG without symbol\n")
  r = H.run{ options = { "--wdir", wdir }, script = [[
    check_eq(update_partitioned_symbol_lists(), true, "unreadable list")
  ]] }
  H.check_ran("unreadable list", r)
  local e = errors(r)
  H.check_eq("unreadable list: step's error last", e[#e],
             "ERROR Updating partitioned symbol lists: cannot read symbol partition file: " .. wdir .. "/neutral/symbol_lists/A.sym_list.caf")
  H.check_eq("unreadable list: untouched", H.read_file(wdir .. "/neutral/symbol_lists/A.sym_list.caf"), "..CATALOG without symbol\n")

  r = H.run{ options = { "--wdir", wdir, "--refuse", "get neutral" }, script = [[
    check_eq(update_partitioned_symbol_lists(), false, "no neutral directory")
    check_eq(partition_symbol_list("L", "map", "root"), false, "no library location")
  ]] }
  H.check_ran("no neutral directory", r)
  H.check_list("no neutral directory: errors", errors(r), {
    "ERROR Updating partitioned symbol lists: cannot obtain path to the neutral directory: ",
    "ERROR Source library location has not been set.",
  })
end

H.finish()
