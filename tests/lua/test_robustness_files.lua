-- File faults of the report, list and configuration writers of the catalog,
-- parts database, target library and symbol steps: a working directory the
-- sample flow translated, then one step again with its reports directory
-- missing or a file in its place, a directory or a FIFO in place of a file it
-- writes or reads, or a full file system under it. Each gives the step's
-- message and result, and leaves every other file as it was, nothing cut
-- short and no temporary file behind.
local H = require("harness")

local FLOW = H.source .. "/flows/sample.lua"
local ROOT = H.source .. "/examples/library"

local function host(wdir, script, opts)
  opts = opts or {}
  local env = { NEB_HOME = H.neb_home, PATH = H.tools .. ":" .. (os.getenv("PATH") or "") }
  return H.run{ options = { "--wdir", wdir, "--library", ROOT, "--zon-bin", H.tools,
                            "--korm", wdir .. "/../korm", "--tvx-home-name", "tvx" },
                env = env, script = script, args = { ROOT, wdir, "example", wdir .. "/location_map" },
                shell_prefix = opts.shell_prefix }
end

local base = H.tmpdir()
H.check_ran("the flow", host(base .. "/wdir", "dofile(" .. string.format("%q", FLOW) .. ")"))
-- The location map names the library, not the working directory, so a copy
-- of the working directory works as the original.
H.sh("cp -a " .. H.quote(base .. "/korm") .. " " .. H.quote(base .. "/korm.orig") .. " 2>/dev/null")

-- Every file below `dir` but the logs the steps append to, with its bytes.
local function snapshot(dir)
  local files = {}
  local p = io.popen("cd " .. H.quote(dir) .. " && find . \\( -type f -o -type p \\) ! -name '*.log' | LC_ALL=C sort")
  for line in p:lines() do
    if H.sh("test -p " .. H.quote(dir .. "/" .. line)) == 0 then files[line] = "<fifo>"
    else files[line] = H.read_file(dir .. "/" .. line) end
  end
  p:close()
  return files
end

local function copy()
  local dir = H.tmpdir()
  H.sh("cp -a " .. H.quote(base .. "/wdir") .. " " .. H.quote(dir .. "/wdir"))
  return dir .. "/wdir"
end

local LIB = "arg[3], arg[4], arg[1]"
-- Each report step: its call, its report, and the beginnings of its two
-- messages, for a report that cannot be opened and one that cannot be written
-- (a directory in the report's place is a report that cannot be opened).
local STEPS = {
  verify_catalogs = { call = "verify_catalogs(" .. LIB .. ")", report = "log/reports/verify_catalogs.txt",
                      open = "Verifying catalog data: cannot open report file for writing: ",
                      write = "Verifying catalog data: cannot write report file: " },
  verify_tvx2pdb = { call = "verify_tvx2pdb()", report = "log/reports/verify_pdb.txt",
                     open = "Verifying tvx2pdb data: cannot open report file for writing: ",
                     write = "Verifying tvx2pdb data: cannot write report file: " },
  verify_symbols = { call = 'verify_symbols("")', report = "log/reports/verify_symbols.txt",
                     open = "Verifying symbol data: cannot open report file for writing: ",
                     write = "Verifying symbol data: cannot write report file: " },
  pin_spacing = { call = "report_symbol_pin_spacing_map()", report = "log/reports/symbol_pin_spacing_report.txt",
                  open = "Reporting symbol pin spacing map: cannot open report file for writing:",
                  write = "Reporting symbol pin spacing map: cannot write report file: " },
  path_depth = { call = "report_symbol_duplicates_from_path_depth(" .. LIB .. ")",
                 report = "log/reports/symbol_path_depth_report.txt",
                 open = "Reporting symbol duplicates from path depth: cannot open report file for writing:",
                 write = "Reporting symbol duplicates from path depth: cannot write report file: " },
}

-- What a full file system under a written file answers, named in the message.
local NO_SPACE = "System error: 28 (No space left on device)."

local function fault_cases()
  local cases = {}
  for _, name in ipairs{ "verify_catalogs", "verify_tvx2pdb", "verify_symbols", "pin_spacing", "path_depth" } do
    local s = STEPS[name]
    local open = "ERROR " .. s.open .. "%W/" .. s.report
    cases[#cases + 1] = { name = name .. ": reports directory missing", call = s.call,
                          fault = "rm -rf %W/log/reports", result = false, message = open }
    cases[#cases + 1] = { name = name .. ": a file in place of the reports directory", call = s.call,
                          fault = "rm -rf %W/log/reports && echo keep > %W/log/reports",
                          result = false, message = open }
    cases[#cases + 1] = { name = name .. ": a directory in place of the report", call = s.call,
                          fault = "rm -f %W/" .. s.report .. " && mkdir %W/" .. s.report,
                          result = false, message = open }
    cases[#cases + 1] = { name = name .. ": a full file system under the report", call = s.call,
                          full = "log/reports", result = false,
                          message = "ERROR " .. s.write .. "%W/" .. s.report .. ". " .. NO_SPACE }
  end
  local more = {
    { name = "generate_tvx_caf: a directory in place of tvx.caf", call = "generate_tvx_caf(arg[4])",
      fault = "rm -f %W/config/tvx.caf && mkdir %W/config/tvx.caf", result = false, message = "ERROR Generating tvx.caf: cannot open file for writing: %W/config/tvx.caf" },
    { name = "generate_tvx_caf: a full file system under the configuration", call = "generate_tvx_caf(arg[4])",
      full = "config", result = false, message = "ERROR Generating tvx.caf: cannot write file: %W/config/tvx.caf. " .. NO_SPACE },
    { name = "save_catalog_list: a full file system under the configuration",
      call = "save_catalog_list(get_catalog_list(" .. LIB .. "))",
      full = "config", result = false, message = "ERROR Saving catalog list to file: cannot write file: %W/config/catalog.list. " .. NO_SPACE },
    { name = "partition_symbol_list: a directory in place of sym_partitions.caf", call = "partition_symbol_list(" .. LIB .. ")",
      fault = "rm -f %W/config/sym_partitions.caf && mkdir %W/config/sym_partitions.caf", result = false, message = "ERROR Saving symbols partition file: cannot save symbol partitions to file: %W/config/sym_partitions.caf" },
    { name = "partition_symbol_list: a directory in place of symbol_partitions.caf", call = "partition_symbol_list(" .. LIB .. ")",
      fault = "rm -f %W/config/symbol_partitions.caf && mkdir %W/config/symbol_partitions.caf", result = false, message = "ERROR Saving symbols partition file: cannot save symbol partitions to file: %W/config/symbol_partitions.caf" },
    { name = "partition_symbol_list: a full file system under the configuration", call = "partition_symbol_list(" .. LIB .. ")",
      full = "config", result = false, message = "ERROR Saving symbols partition file: cannot save symbol partitions to file: %W/config/sym_partitions.caf" },
    { name = "add_symbol_partitions: a directory in place of sym_partitions.caf", call = "add_symbol_partitions()",
      fault = "rm -f %W/config/sym_partitions.caf && mkdir %W/config/sym_partitions.caf", result = false, message = "ERROR Adding symbol partitions: partition list file is not a regular file: %W/config/sym_partitions.caf" },
    { name = "add_symbol_partitions: a FIFO in place of sym_partitions.caf", call = "add_symbol_partitions()",
      fault = "rm -f %W/config/sym_partitions.caf && mkfifo %W/config/sym_partitions.caf", result = false, message = "ERROR Adding symbol partitions: partition list file is not a regular file: %W/config/sym_partitions.caf" },
    { name = "write_neutral_symbol_data: a FIFO in place of rejected_symbols.caf", call = "write_neutral_symbol_data(arg[4], true)",
      fault = "rm -f %W/log/rejected_symbols.caf && mkfifo %W/log/rejected_symbols.caf", result = true, message = "ERROR Unable to open rejected symbols file for append: %W/log/rejected_symbols.caf" },
    { name = "write_neutral_symbol_data: a directory in place of rejected_symbols.caf", call = "write_neutral_symbol_data(arg[4], true)",
      fault = "rm -f %W/log/rejected_symbols.caf && mkdir %W/log/rejected_symbols.caf", result = true, message = "ERROR Unable to open rejected symbols file for append: %W/log/rejected_symbols.caf" },
    { name = "convert_symbols: a directory in place of symname_map.txt", call = "convert_symbols(arg[4])",
      fault = "rm -f %W/Library/TranslationData/symname_map.txt && mkdir %W/Library/TranslationData/symname_map.txt", result = true, message = "ERROR Converting symbols: symbol name map file could not be read, so it is left as it was and this run's records are not written: %W/Library/TranslationData/symname_map.txt" },
    { name = "convert_symbols: a full file system under the translation data", call = "convert_symbols(arg[4])",
      full = "Library/TranslationData", result = true, message = "ERROR Writing symbol name mapping file:  problem found during writing to file: %W/Library/TranslationData/symname_map.txt. System error: 28 (No space left on device)." },
    -- The report is begun before the list is read, and stays empty.
    { name = "verify_catalogs: a FIFO in place of catalog.list", call = STEPS.verify_catalogs.call,
      changes = { ["./log/reports/verify_catalogs.txt"] = "" },
      fault = "rm -f %W/config/catalog.list && mkfifo %W/config/catalog.list", result = false, message = "ERROR Verifying catalog data: cannot read catalog list file: %W/config/catalog.list" },
    { name = "run_tvx_to_pdb: a FIFO in place of catalog.list", call = 'run_tvx_to_pdb("")',
      fault = "rm -f %W/config/catalog.list && mkfifo %W/config/catalog.list", result = false, message = "ERROR Running tvx2pdb tool: cannot read catalog list file: %W/config/catalog.list" },
    -- Only regular files are property lists; a FIFO or directory is none and
    -- is passed over with a word.
    { name = "update_catalog_prop_mapping: a FIFO in place of a property list", call = 'update_catalog_prop_mapping("")',
      fault = "mkfifo %W/neutral/catalogs/fifo.prop.list", result = true,
      warning = "WARN Updating catalog property mapping: property list file is not a regular file, so it will be skipped: %W/neutral/catalogs/fifo.prop.list" },
    { name = "update_catalog_prop_mapping: a directory in place of a property list", call = 'update_catalog_prop_mapping("")',
      fault = "mkdir %W/neutral/catalogs/dir.prop.list", result = true,
      warning = "WARN Updating catalog property mapping: property list file is not a regular file, so it will be skipped: %W/neutral/catalogs/dir.prop.list" },
    -- Logs are appended to only where they are files of their own: a FIFO
    -- would hold the step for ever. The converter is then not started, and
    -- the line end after its run is not written either.
    -- The catalogs' earlier neutral files go before the run that was to
    -- write them anew, so the failed run shows as missing files.
    { name = "save_catalogs: a FIFO in place of vorpex.log", call = "save_catalogs(" .. LIB .. ")",
      fault = "rm -f %W/log/vorpex.log && mkfifo %W/log/vorpex.log", result = true,
      message = "ERROR @TOOLS@/vorpex.exe cannot be loaded.",
      removed = { "^%./neutral/catalogs/[^/]*_neut%.jxf$", "^%./neutral/catalogs/[^/]*%.prop%.list$",
                  "^%./neutral/catalogs/[^/]*%.sym_list%.caf$" } },
    -- A file the component cannot read as a regular file is never handed to
    -- a converter, which would wait on a FIFO for ever.
    { name = "convert_symbols: a FIFO in place of the default Tremix configuration", call = "convert_symbols(arg[4])",
      fault = "rm -f %W/config/qo2vy_symbols_only.cfg && mkfifo %W/config/qo2vy_symbols_only.cfg", result = true,
      message = "ERROR Converting symbols: default Tremix configuration file is not a regular file: %W/config/qo2vy_symbols_only.cfg, so following symbol will not be translated: digital_passives/resistor" },
  }
  for _, c in ipairs(more) do cases[#cases + 1] = c end
  return cases
end

-- A small file system mounted on `dir` of the working directory, holding
-- what the directory held and then filled up; false where none can be mounted.
local function mount_full(wdir, dir)
  local target, keep = wdir .. "/" .. dir, H.tmpdir()
  H.sh("cp -a " .. H.quote(target) .. "/. " .. H.quote(keep))
  if H.sh("mount -t tmpfs -o size=256k tmpfs " .. H.quote(target) .. " 2>/dev/null") ~= 0 then return false end
  H.sh("cp -a " .. H.quote(keep) .. "/. " .. H.quote(target)
       .. " && dd if=/dev/zero of=" .. H.quote(target .. "/zz_filler") .. " bs=4096 2>/dev/null; true")
  return true
end

for _, c in ipairs(fault_cases()) do
  local wdir = copy()
  local mounted = false
  if c.full then mounted = mount_full(wdir, c.full) end
  if c.fault then H.sh((c.fault:gsub("%%W", H.quote(wdir)))) end
  if c.full and not mounted then goto next end
  local before = snapshot(wdir)
  local r = host(wdir, "print('result', tostring(" .. c.call .. "))", { shell_prefix = "timeout 30 env " })
  local stdout = H.read_file(r.dir .. "/stdout.txt") or ""
  if os.getenv("ORB_SHOW") then
    local shown = {}
    for _, m in ipairs(H.messages(r, "translation")) do
      if m:find("^ERROR") or m:find("^WARN") or m:find("^FATAL") then shown[#shown + 1] = m end
    end
    print(c.name .. ": " .. stdout .. "  " .. table.concat(shown, "\n  "))
  end
  H.check_ran(c.name, r)
  H.check_eq(c.name .. ": result", stdout, "result\t" .. tostring(c.result) .. "\n")
  local problems = {}
  for _, m in ipairs(H.messages(r, "translation")) do
    if m:find("^ERROR") or m:find("^FATAL") then problems[#problems + 1] = m end
  end
  if c.warning then
    H.check(c.name .. ": warning", H.contains(H.messages(r, "translation"), (c.warning:gsub("%%W", wdir))),
            table.concat(H.problems(r, "translation"), "\n"))
  end
  if c.message then
    H.check_eq(c.name .. ": message", problems[#problems], (c.message:gsub("%%W", wdir):gsub("@TOOLS@", H.tools)))
  else
    H.check_list(c.name .. ": no error", problems, {})
  end
  local after = snapshot(wdir)
  local function removed(file)
    for _, pattern in ipairs(c.removed or {}) do
      if file:find(pattern) then return true end
    end
    return false
  end
  for file, text in pairs(before) do
    if removed(file) then
      H.check_eq(c.name .. ": " .. file .. " removed", after[file], nil)
    else
      H.check_eq(c.name .. ": " .. file .. " as it was", after[file], (c.changes or {})[file] or text)
    end
  end
  for file in pairs(after) do
    H.check(c.name .. ": " .. file .. " is no new file", before[file] ~= nil)
  end
  if mounted then H.sh("umount " .. H.quote(wdir .. "/" .. c.full)) end
  ::next::
end

H.finish()
