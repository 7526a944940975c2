-- verify_catalogs through the stand-in host: the report byte for byte, the
-- converter log lines it keeps, and its failure paths.
local H = require("harness")
local F = require("catalog_fixture")

local RULE = string.rep("-", 79)
local FIRST = RULE .. "\n Problems related due to absence of neutral catalog data files\n" .. RULE .. "\n"
local SECOND = RULE .. "\n Problems found by the vorpex tool\n" .. RULE .. "\n"
local function not_saved(name) return "ERROR: content of the following catalog has not been saved: " .. name .. "\n" end

local VERIFY = [[check_eq(verify_catalogs("example", arg[1], arg[2]), %s, "verify_catalogs")
check_eq(host.private_depth(), 0, "private loggers closed")]]
local function verify(result) return VERIFY:format(tostring(result)) end

-- After a real conversion of two catalogs whose log has no problem lines:
-- the two headings and nothing else.
do
  local a = F.area({ "capacitors", "ics" })
  local r = F.run(a, [[check_eq(save_catalogs("example", arg[1], arg[2]), true, "saved")]] .. "\n" .. verify(true))
  H.check_ran("clean conversion", r)
  H.check_eq("clean conversion: report", H.read_file(a.report), FIRST .. "\n" .. SECOND)
  H.check_eq("clean conversion: opening message",
             H.contains(H.messages(r, "private"), "DEBUG Verifying catalog data."), true)
end

-- A conversion whose converter leaves a neutral catalog out and warns: the
-- report names the catalog and keeps the warning and the error lines.
do
  local a = F.area({ "capacitors", "ics", "nothere" })
  local r = F.run(a, [[check_eq(save_catalogs("example", arg[1], arg[2]), true, "saved")]] .. "\n" .. verify(true),
                  { scenario = "vorpex.exe:catalogs/ics omit ics_neut.jxf\n"
                               .. "vorpex.exe:catalogs/ics stdout Warning: part TL071-SOIC8 has an odd value\n" })
  H.check_ran("left out and warned", r)
  H.check_eq("left out and warned: report", H.read_file(a.report),
    FIRST .. not_saved("ics") .. not_saved("nothere") .. "\n" .. SECOND
    .. "Warning: part TL071-SOIC8 has an odd value\n"
    .. "Error: catalog not found: " .. F.example .. "/catalogs/nothere\n")
end

-- A conversion that ends with code 3 and writes nothing, after a good one:
-- the catalog is reported as not saved, and none of the earlier call's files
-- of that catalog is left to be read as this call's.
do
  local a = F.area({ "capacitors", "ics" })
  local r = F.run(a, [[check_eq(save_catalogs("example", arg[1], arg[2]), true, "saved")]])
  H.check_ran("good conversion before a failed one", r)
  local omit = ""
  for _, leaf in ipairs{ "ics_neut.jxf", "ics.prop.list", "ics.sym_list.caf" } do
    omit = omit .. "vorpex.exe:catalogs/ics omit " .. leaf .. "\n"
  end
  local r2 = F.run(a, [[check_eq(save_catalogs("example", arg[1], arg[2]), true, "saved")]] .. "\n" .. verify(true),
                   { scenario = "vorpex.exe:catalogs/ics exit 3\n" .. omit })
  H.check_ran("failed conversion after a good one", r2)
  H.check_eq("failed conversion after a good one: report", H.read_file(a.report), FIRST .. not_saved("ics") .. "\n" .. SECOND)
  for _, leaf in ipairs{ "ics.prop.list", "ics.sym_list.caf" } do
    H.check_eq("failed conversion after a good one: no " .. leaf, H.exists(a.neutral .. "/" .. leaf), false)
  end
  H.check("failed conversion after a good one: the other catalog saved", H.exists(a.neutral .. "/capacitors_neut.jxf"))
end

-- Missing, directory and empty-named neutral catalogs are reported in list
-- order; a neutral catalog of a catalog not in the list is not mentioned;
-- the log lines the classifier takes are copied whole.
do
  local a = F.area({ "capacitors", "  ics  ", "", "dir", "sub/x", "gone" })
  H.sh("mkdir -p " .. H.quote(a.neutral .. "/dir_neut.jxf") .. " " .. H.quote(a.neutral .. "/sub"))
  for _, name in ipairs{ "capacitors_neut.jxf", "other_neut.jxf", "sub/x_neut.jxf" } do
    H.write_file(a.neutral .. "/" .. name, ".TVX_PART P\n")
  end
  H.write_file(a.wdir .. "/log/vorpex.log", table.concat({
    "vorpex: converting catalog /lib/catalogs/capacitors",
    "Error: part C1 has no symbol",
    "  warning: odd value in part C2",
    "WARN",
    "errors: 3",
    "Note: error count above",
    "ERROR   :   catalog not found: /lib/catalogs/gone",
    "" }, "\n") .. "\n")
  local r = F.run(a, verify(true))
  H.check_ran("problems", r)
  H.check_eq("problems: report", H.read_file(a.report),
    FIRST .. not_saved("ics") .. not_saved("") .. not_saved("dir") .. not_saved("gone") .. "\n"
    .. SECOND .. "Error: part C1 has no symbol\n  warning: odd value in part C2\nerrors: 3\n"
    .. "ERROR   :   catalog not found: /lib/catalogs/gone\n")
  H.check_list("problems: translation logger", H.messages(r, "translation"), {})
end

-- Failure paths: each message, the result false, and what the report holds.
do
  -- No converter log: the first section stays.
  local a = F.area({ "ics" })
  local r = F.run(a, verify(false))
  H.check_list("no converter log: translation logger", H.messages(r, "translation"), {
    "ERROR Verifying catalog data: cannot read the log file produced by vorpex tool: " .. a.wdir .. "/log/vorpex.log" })
  H.check_eq("no converter log: report", H.read_file(a.report), FIRST .. not_saved("ics") .. "\n")

  -- No neutral catalogs directory at all: every catalog is not saved.
  H.write_file(a.wdir .. "/log/vorpex.log", "")
  H.sh("rm -rf " .. H.quote(a.wdir .. "/neutral"))
  local r2 = F.run(a, verify(true))
  H.check_ran("no neutral catalogs directory", r2)
  H.check_eq("no neutral catalogs directory: report", H.read_file(a.report), FIRST .. not_saved("ics") .. "\n" .. SECOND)

  -- An unreadable catalog list: an empty report.
  os.remove(a.wdir .. "/config/catalog.list")
  local r3 = F.run(a, verify(false))
  H.check_list("no catalog list: translation logger", H.messages(r3, "translation"), {
    "ERROR Verifying catalog data: cannot read catalog list file: " .. a.wdir .. "/config/catalog.list" })
  H.check_eq("no catalog list: report", H.read_file(a.report), "")

  -- A refused catalog name: the others are verified, the result is false.
  H.write_file(a.wdir .. "/config/catalog.list", "../../etc/passwd\nics\n")
  local r4 = F.run(a, verify(false))
  H.check_list("refused name: translation logger", H.messages(r4, "translation"), {
    "ERROR Verifying catalog data: catalog \"../../etc/passwd\" is skipped: it leads out of its directory." })
  H.check_eq("refused name: report", H.read_file(a.report), FIRST .. not_saved("ics") .. "\n" .. SECOND)

  -- Directories the host refuses.
  for _, case in ipairs{
      { options = { "--config", "" }, message = "cannot obtain path to the configuration directory." },
      { options = { "--refuse", "get log" }, message = "cannot obtain path to the log directory." },
      { options = { "--refuse", "get neutral" }, message = "cannot obtain path to the neutral directory." } } do
    local rr = F.run(a, verify(false), { options = case.options })
    H.check_list("refused directory: " .. case.message, H.messages(rr, "translation"),
                 { "ERROR Verifying catalog data: " .. case.message })
  end
end

-- A report that cannot be written: no "reports" directory, or a directory
-- in the report's place that the new report cannot replace. Both are the
-- step's failure, and what stood there stays.
do
  local a = F.area({ "ics" })
  H.write_file(a.wdir .. "/log/vorpex.log", "")
  H.sh("rm -rf " .. H.quote(a.wdir .. "/log/reports"))
  local r = F.run(a, verify(false))
  H.check_list("no reports directory", H.messages(r, "translation"), {
    "ERROR Verifying catalog data: cannot open report file for writing: " .. a.report })

  H.sh("mkdir -p " .. H.quote(a.report))
  local r2 = F.run(a, verify(false))
  H.check_list("report path is a directory", H.messages(r2, "translation"), {
    "ERROR Verifying catalog data: cannot open report file for writing: " .. a.report })
  H.check("report path is a directory: it stays", H.sh("test -d " .. H.quote(a.report)) == 0)
  H.check_eq("report path is a directory: no temporary file left",
             H.sh("ls " .. H.quote(a.wdir .. "/log/reports") .. " | grep -q tmp"), 1)
end

H.finish()
