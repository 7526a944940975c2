-- Messages show outside text byte for byte in the trace and on the console,
-- whatever the locale the host runs under: valid UTF-8 as it is, a line end
-- or another control character as \xNN, so that a name read from the library
-- can never start a log line of its own.
local H = require("harness")

-- The locales a host runs under: none in the environment, the plain "C" and
-- a UTF-8 one; each also with a flow script that adopts the environment's
-- locale, as a host calling setlocale(LC_ALL, "") does.
local LOCALES = {
  { name = "LANG unset", prefix = "unset LANG LANGUAGE LC_ALL LC_CTYPE LC_MESSAGES; " },
  { name = "LC_ALL=C", env = { LC_ALL = "C" } },
  { name = "C.UTF-8", env = { LANG = "C.UTF-8", LC_ALL = "C.UTF-8" } },
}

local function run(locale, adopt, opts)
  local env = {}
  for k, v in pairs(locale.env or {}) do env[k] = v end
  for k, v in pairs(opts.env or {}) do env[k] = v end
  return H.run{ options = opts.options, args = opts.args, env = env, shell_prefix = locale.prefix,
                script = (adopt and 'os.setlocale("")\n' or "") .. opts.script }
end

-- Every trace line is one whole message of a known level and logger, and
-- every console line one message of the init or translation logger.
local function check_lines(name, r)
  for _, t in ipairs(r.trace) do
    H.check(name .. ": trace line of its own: " .. tostring(t.message), t.level ~= nil
            and (t.level == "DEBUG" or t.level == "INFO" or t.level == "WARN" or t.level == "ERROR"
                 or t.level == "FATAL"))
  end
  for line in r.stderr:gmatch("([^\n]*)\n") do
    H.check(name .. ": console line of its own: " .. line,
            line:match("^%u+ +%[init%] ") or line:match("^%u+ +%[translation%] ")
            or line:match("^orb2ruk%-host: "))
  end
end

-- A symbol data file of the one partition "a", its symbols picked at `level`.
local function write_symbol_data(wdir, level)
  H.write_file(wdir .. "/config/symbol_data.xml", string.format([[
<?xml version="1.0"?>
<zon>
  <symbol_data>
    <common start="%d" stop="%d" depth="1" />
    <default file="symbol_data_mapping.xml" id="default" />
    <partition_data>
      <partition name="a" rename="A" file="symbol_data_mapping.xml" id="default" />
    </partition_data>
  </symbol_data>
</zon>
]], level, level))
end

local function console_has(r, line)
  for l in r.stderr:gmatch("([^\n]*)\n") do if l == line then return true end end
  return false
end

for _, locale in ipairs(LOCALES) do
  for _, adopt in ipairs{ false, true } do
    local case = locale.name .. (adopt and ", locale adopted" or "")

    -- A working directory and a library below a directory named in UTF-8.
    do
      local base = H.tmpdir() .. "/biblioth\xc3\xa8que \xc3\xbc"
      H.mkdir(base)
      local wdir = base .. "/w"
      local r = run(locale, adopt, { options = { "--zon-bin", H.tools, "--wdir", wdir, "--library", base },
                                     args = { wdir, base .. "/no_map" },
        script = [[
          check_eq(create_wdir(arg[1]), true, "create_wdir")
          check_eq(check_tvx_location_map(arg[2]), false, "check_tvx_location_map")
        ]] })
      local name = case .. ": UTF-8 path"
      H.check_ran(name, r)
      check_lines(name, r)
      local created = "Creating working directory at: " .. wdir
      H.check(name .. ": trace", H.contains(H.messages(r, "init"), "INFO " .. created),
              table.concat(H.messages(r, "init"), "\n"))
      H.check(name .. ": console", console_has(r, "INFO  [init] " .. created), r.stderr)
      local missing = "Errors found while reading location map file: " .. base .. "/no_map"
      H.check(name .. ": reader's message in the trace", H.contains(H.messages(r, "translation"), "ERROR " .. missing),
              table.concat(H.messages(r, "translation"), "\n"))
      H.check(name .. ": reader's message on the console", console_has(r, "ERROR [translation] " .. missing), r.stderr)
    end

    -- A symbol list file whose name holds a line feed.
    do
      local wdir = H.tmpdir()
      H.mkdir(wdir .. "/config")
      H.mkdir(wdir .. "/neutral/symbol_lists")
      write_symbol_data(wdir, 0)
      H.write_file(wdir .. "/neutral/symbol_lists/x\nFORGED.sym_list.caf", "")
      local r = run(locale, adopt, { options = { "--wdir", wdir }, script = [[
        check_eq(update_partitioned_symbol_lists(), true, "update")
      ]] })
      local name = case .. ": line feed in a list file name"
      H.check_ran(name, r)
      check_lines(name, r)
      H.check(name .. ": warning", H.contains(H.messages(r, "private"),
              "WARN Updating partitioned symbol lists: following symbol partition is not listed in symbol data "
              .. "file so related symbols will not be translated: x\\x0aFORGED"),
              table.concat(H.messages(r, "private"), "\n"))
    end

    -- A symbol directory whose name holds a line feed and a Latin-1 byte.
    do
      local lib = H.tmpdir()
      H.write_file(lib .. "/orb_library_definition.library_definition",
                   "source \"L\" {\n  comps $L/comps -tvx_component\n}\n")
      H.write_file(lib .. "/map", "$L\n" .. lib .. "\n")
      H.mkdir(lib .. "/comps/a\nFORGED \xe8")
      H.write_file(lib .. "/comps/a\nFORGED \xe8/buffer.smbl_1", "")
      local _, slashes = lib:gsub("/", "")
      local level = slashes + 2
      local wdir = H.tmpdir()
      H.mkdir(wdir .. "/config")
      H.mkdir(wdir .. "/neutral")
      write_symbol_data(wdir, level)
      local r = run(locale, adopt, { options = { "--wdir", wdir, "--library", lib }, args = { lib .. "/map", lib },
        script = [[check_eq(partition_symbol_list("L", arg[1], arg[2]), true, "partition")]] })
      local name = case .. ": line feed in a symbol directory"
      H.check_ran(name, r)
      check_lines(name, r)
      local message = "Symbol directory \"" .. lib .. "/comps/a\\x0aFORGED \\xe8\" is skipped: it holds a "
                      .. "control character, which no line file or converter script can carry."
      H.check(name .. ": error", H.contains(H.messages(r, "translation"), "ERROR " .. message),
              table.concat(H.messages(r, "translation"), "\n"))
      H.check(name .. ": console", console_has(r, "ERROR [translation] " .. message), r.stderr)
    end
  end
end

H.finish()
