-- Start-up, registration, argument conversion and the list functions, seen
-- from a flow script through the stand-in host.
local H = require("harness")

local wdir = H.tmpdir()

-- Start-up records the translator and logs to the initialization logger.
do
  local r = H.run{ options = { "--wdir", wdir }, script = "" }
  H.check_ran("start-up", r)
  H.check_eq("start-up: translator setting", r.settings["translator"], "orb2ruk")
  H.check_list("start-up: init logger", H.messages(r, "init"),
               { "DEBUG Component is starting: orb2ruk_main",
                 "DEBUG Component started successfully: orb2ruk_main" })
end

-- A home without the configuration file: one fatal line, no start.
do
  local home = H.tmpdir()
  local r = H.run{ options = { "--home", home }, script = "", status = 2 }
  H.check_eq("missing configuration: exit status", r.status, 2)
  H.check_list("missing configuration: init logger", H.messages(r, "init"),
               { "DEBUG Component is starting: orb2ruk_main",
                 "FATAL Configuration file does not exist: component: orb2ruk_main, path: '" .. home .. "/config_orb2ruk_main.xml'" })
  H.check_eq("missing configuration: no translator", r.settings["translator"], nil)
end

-- A configuration file that does not parse stops the start as well.
do
  local home = H.tmpdir()
  H.write_file(home .. "/config_orb2ruk_main.xml", "<zon><unclosed></zon>")
  local r = H.run{ options = { "--home", home }, script = "", status = 2 }
  H.check_eq("malformed configuration: exit status", r.status, 2)
end

-- A host that refuses the initialization logger: false, nothing logged.
do
  local r = H.run{ options = { "--refuse", "get component initialization logger" }, script = "", status = 2 }
  H.check_eq("refused init logger: exit status", r.status, 2)
  H.check_eq("refused init logger: trace", #r.trace, 0)
end

-- Registration: every name the host bound is a global function, unknown and
-- wrongly-cased names bind nothing, the list names are all there.
do
  local r = H.run{ options = { "--wdir", wdir }, script = [[
    for _, name in ipairs(host.names) do
      check_eq(type(_G[name]) == "function", host.is_registered(name), name)
    end
    for _, name in ipairs{ "new_1d_list", "add_item_to_1d_list", "get_1d_list_size",
                           "get_1d_list_item", "remove_1d_list", "new_2d_list",
                           "add_row_to_2d_list", "add_row_item_to_2d_list",
                           "add_two_col_item_to_2d_list", "get_2d_list_size",
                           "get_2d_list_item", "remove_2d_list" } do
      check(host.is_registered(name), name .. " is bound")
    end
    check_eq(host.register("Create_Wdir"), false, "wrong case")
    check_eq(host.register("NEW_1D_LIST"), false, "wrong case")
    check_eq(host.register("no_such_function"), false, "unknown name")
    check_eq(host.register(""), false, "empty name")
    check_eq(_G["Create_Wdir"], nil, "nothing bound for a refused name")
    -- A name bound a second time holds both bindings, and its calls are
    -- ambiguous.
    check_eq(host.register("new_1d_list"), true, "bound again")
    local ok, message = pcall(new_1d_list)
    check(not ok and tostring(message):find("Ambiguous", 1, true) ~= nil, tostring(message))
  ]] }
  H.check_ran("registration", r)
end

-- Strict argument conversion: the binding layer refuses what the signature
-- does not take, and the component function is not reached.
do
  local r = H.run{ options = { "--wdir", wdir }, script = [[
    local rid = new_1d_list()
    local function refused(f, ...)
      local ok, message = pcall(f, ...)
      return not ok and tostring(message):find("No matching overload found", 1, true) ~= nil
    end
    check(refused(get_1d_list_item, 5, 0), "number where a string is expected")
    check(refused(get_1d_list_item, rid, "0"), "numeric string where a number is expected")
    check(refused(add_item_to_1d_list, rid, 5), "number as the item")
    check(refused(add_item_to_1d_list, rid, true), "boolean as the item")
    check(refused(get_1d_list_item, rid), "missing argument")
    check(refused(get_1d_list_item, rid, 0, 1), "extra argument")
    check(refused(new_1d_list, "x"), "argument to a function without parameters")
    check(refused(get_2d_list_item, rid, {}, 0), "table as the row")
    check_eq(get_1d_list_size(rid), 0, "nothing was added by a refused call")
    add_item_to_1d_list(rid, "a")
    add_item_to_1d_list(rid, "b")
    check_eq(get_1d_list_item(rid, 1.9), "b", "a number is truncated toward zero")
    -- Numbers beyond an int are no index: never narrowed onto an item.
    for _, n in ipairs{ 2^32, 2^32 + 1, -2^32, 2^31, 2^63, 1e300, -1e300, 0/0, 1/0, -1/0 } do
      check_eq(get_1d_list_item(rid, n), "", "1d index " .. tostring(n))
    end
    local grid = new_2d_list()
    add_row_to_2d_list(grid)
    add_row_item_to_2d_list(grid, "cell")
    check_eq(get_2d_list_item(grid, 0, 0), "cell", "2d index in range")
    for _, n in ipairs{ 2^32, 2^32 + 1, 0/0, 1e300 } do
      check_eq(get_2d_list_item(grid, n, 0), "", "2d row " .. tostring(n))
      check_eq(get_2d_list_item(grid, 0, n), "", "2d column " .. tostring(n))
    end
    remove_2d_list(grid)
  ]] }
  H.check_ran("argument conversion", r)
end

-- The list functions' edge cases.
do
  local r = H.run{ options = { "--wdir", wdir }, script = [[
    local l1 = new_1d_list()
    check(l1:match("^%d+$"), "a RID is decimal digits: " .. l1)
    check_eq(get_1d_list_size(l1), 0, "new list")
    check_eq(get_1d_list_size("abc"), -1, "unregistered RID")
    check_eq(get_1d_list_item(l1, 0), "", "item of an empty list")
    add_item_to_1d_list(l1, "first")
    check_eq(get_1d_list_item(l1, 0), "first", "item 0")
    check_eq(get_1d_list_item(l1, -1), "", "negative index")
    check_eq(get_1d_list_item("abc", 0), "", "item of an unregistered RID")

    local l2 = new_2d_list()
    add_row_item_to_2d_list(l2, "x")
    check_eq(get_2d_list_size(l2), 0, "an item needs a row")
    add_two_col_item_to_2d_list(l2, "a", "b")
    check_eq(get_2d_list_item(l2, 0, 1), "b", "second column")
    check_eq(get_2d_list_item(l2, 0, 2), "", "column past the row")
    check_eq(get_2d_list_item(l2, -1, 0), "", "negative row")
    add_row_to_2d_list(l2)
    add_row_to_2d_list(l2)
    add_row_item_to_2d_list(l2, "y")
    check_eq(get_2d_list_size(l2), 3, "rows")
    check_eq(get_2d_list_item(l2, 2, 0), "y", "the item lands in the last row")
    check_eq(get_2d_list_item(l2, 1, 0), "", "the row before stays empty")

    -- A RID of the other kind counts as unregistered.
    check_eq(get_2d_list_size(l1), -1, "1D RID given to a 2D reader")
    check_eq(get_1d_list_item(l2, 0), "", "2D RID given to a 1D reader")
    add_item_to_1d_list(l2, "z")
    check_eq(get_2d_list_size(l2), 3, "1D adder leaves a 2D list alone")

    add_item_to_1d_list("abc", "z")
    add_row_to_2d_list("abc")
    add_row_item_to_2d_list("abc", "z")
    add_two_col_item_to_2d_list("abc", "a", "b")

    -- Both removal names remove either kind; a second removal is silent.
    remove_2d_list(l1)
    check_eq(get_1d_list_size(l1), -1, "removed through remove_2d_list")
    remove_1d_list(l1)
    remove_1d_list(l2)
    check_eq(get_2d_list_size(l2), -1, "removed through remove_1d_list")
    check_eq(host.private_depth(), 0, "every private logger was closed")
  ]] }
  H.check_ran("list functions", r)
  H.check_list("list functions: translation logger", H.messages(r, "translation"), {
    "ERROR List is empty - the item cannot be added.",
    "ERROR Invalid RID passed to add_item_to_1d_list() function.",
    "ERROR Invalid RID passed to add_item_to_1d_list() function.",
    "ERROR Invalid RID passed to add_row_to_2d_list() function.",
    "ERROR Invalid RID passed to add_row_item_to_2d_list() function.",
    "ERROR Invalid RID passed to add_two_col_item_to_2d_list() function.",
  })
  local private = H.messages(r, "private")
  H.check_eq("list functions: opening message", private[1], "DEBUG Creating 1D list.")
  H.check("list functions: errors reach the private logger too",
          H.contains(private, "ERROR List is empty - the item cannot be added."))
end

-- Without a working directory the creators and adders stop at once.
do
  local r = H.run{ options = {}, script = [[
    check_eq(new_1d_list(), "", "no RID without a working directory")
    check_eq(new_2d_list(), "", "no RID without a working directory")
    add_item_to_1d_list("abc", "x")
    check_eq(get_1d_list_size("abc"), -1, "readers need no working directory")
    check_eq(host.private_opened(), 0, "no private logger is opened")
  ]] }
  H.check_ran("no working directory", r)
  H.check_list("no working directory: translation logger", H.messages(r, "translation"), {
    "ERROR Working directory has not been set.",
    "ERROR Working directory has not been set.",
    "ERROR Working directory has not been set.",
  })
  H.check_eq("no working directory: no private logger", #H.messages(r, "private"), 0)
end

-- Without a translation logger a step does nothing and says nothing.
do
  local r = H.run{ options = { "--wdir", wdir, "--refuse", "get component translation logger" },
                   script = [[
    check_eq(new_1d_list(), "", "no RID without a translation logger")
    add_row_to_2d_list("abc")
    check_eq(host.private_opened(), 0, "no private logger is opened")
  ]] }
  H.check_ran("no translation logger", r)
  H.check_eq("no translation logger: silent", #H.messages(r, "translation") + #H.messages(r, "private"), 0)
end

-- Wrong options stop the host before the component starts.
do
  local cases = {
    { "unknown option", { "--no-such-option", "x" } },
    { "unknown log level", { "--log-level", "bogus" } },
    { "platform not a number", { "--platform", "2x" } },
    { "setting without a key", { "--set", "=x" } },
    { "option without its value", { "--wdir" } },
    { "trace file that cannot be written", { "--trace", "/nonexistent/dir/trace.txt" } },
  }
  for _, c in ipairs(cases) do
    local r = H.run{ raw = true, options = c[2], script = "", status = 2, name = c[1] }
    H.check_eq("wrong options: " .. c[1], r.status, 2)
  end
  local r = H.run{ raw = true, options = { "--settings-out", "/nonexistent/dir/settings.txt" }, script = "", status = 2 }
  H.check_eq("settings file that cannot be written", r.status, 2)
end

-- --help prints one line per option on stdout and exits 0 before anything
-- starts; "--" ends the options, so a script whose name begins with "--" runs.
do
  local dir = H.tmpdir()
  local status = H.sh(H.quote(H.host) .. " --help >" .. H.quote(dir .. "/help.txt") .. " 2>" .. H.quote(dir .. "/err.txt"))
  H.check_eq("--help: status", status, 0)
  local help = H.read_file(dir .. "/help.txt") or ""
  H.check_eq("--help: nothing on stderr", H.read_file(dir .. "/err.txt"), "")
  for _, option in ipairs{ "--component FILE", "--home DIR", "--wdir DIR", "--library DIR", "--config NAME",
                           "--log NAME", "--neutral NAME", "--zon-bin DIR", "--korm DIR", "--tvx-home-name NAME",
                           "--platform N", "--refuse SERVICE", "--set KEY=VALUE", "--settings-out FILE",
                           "--log-level LEVEL", "--trace FILE", "--help", "--" } do
    H.check("--help: a line for " .. option, ("\n" .. help):find("\n  " .. option:gsub("%-", "%%-") .. " ") ~= nil, help)
  end
  H.check_eq("--help after other options: status",
             H.sh(H.quote(H.host) .. " --wdir " .. H.quote(dir) .. " --help >/dev/null 2>&1"), 0)

  H.write_file(dir .. "/--odd.lua", "io.write(arg[1], ' ', arg[2])")
  status = H.sh("cd " .. H.quote(dir) .. " && " .. H.quote(H.host) .. " --wdir " .. H.quote(dir)
                .. " -- --odd.lua --help x >" .. H.quote(dir .. "/out.txt") .. " 2>&1")
  H.check_eq("--: status", status, 0)
  H.check_eq("--: the script and its arguments", H.read_file(dir .. "/out.txt"), "--help x")
  H.check_eq("-- without a script", H.sh(H.quote(H.host) .. " -- >/dev/null 2>&1"), 2)
end

-- A Lua error is status 1 with the message on stderr; without a trace file
-- the console stays quiet about loggers.
do
  local r = H.run{ raw = true, options = { "--wdir", wdir }, script = [[
    local rid = new_1d_list()
    add_item_to_1d_list("abc", "x")
    error("stop here")
  ]], status = 1 }
  H.check_eq("lua error: status", r.status, 1)
  H.check("lua error: message on stderr", r.stderr:find("stop here", 1, true) ~= nil, r.stderr)
  H.check("console: no complaint about appenders", r.stderr:find("log4cxx:", 1, true) == nil, r.stderr)
  H.check("console: the translation logger's error is shown",
          r.stderr:find("Invalid RID passed to add_item_to_1d_list() function.", 1, true) ~= nil, r.stderr)
end

-- The console into a file: every line a call of the component logged is
-- there when the call returns, before what the script writes next, and a
-- line is there while the call still runs (here, while the converter it
-- started waits for it).
do
  local r = H.run{ raw = true, options = { "--wdir", wdir }, script = [[
    add_item_to_1d_list("12345", "x")
    io.stderr:write("after the first call\n")
    add_item_to_1d_list("12346", "x")
    io.stderr:write("after the second call\n")
  ]] }
  H.check_ran("console order", r)
  local lines = {}
  for line in r.stderr:gmatch("([^\n]*)\n") do
    if line:find("RID", 1, true) or line:find("call", 1, true) then lines[#lines + 1] = line end
  end
  H.check_list("console order: lines as they came", lines, {
    "ERROR [translation] Invalid RID passed to add_item_to_1d_list() function.",
    "after the first call",
    "ERROR [translation] Invalid RID passed to add_item_to_1d_list() function.",
    "after the second call" })

  local bin, seen = H.tmpdir(), H.tmpdir() .. "/seen"
  -- The converter's parent is the host: its standard error is the host's.
  H.write_file(bin .. "/lorvane.exe", "#!/bin/sh\ni=0\nwhile [ $i -lt 100 ]; do\n"
    .. "  if grep -q 'Creating working directory at:' /proc/$PPID/fd/2; then echo seen > "
    .. H.quote(seen) .. "; exit 0; fi\n  sleep 0.05; i=$((i+1))\ndone\necho not seen > "
    .. H.quote(seen) .. "\n")
  H.sh("chmod +x " .. H.quote(bin .. "/lorvane.exe"))
  local created = H.tmpdir() .. "/wd"
  r = H.run{ raw = true, options = { "--zon-bin", bin }, script = "create_wdir(arg[1])", args = { created } }
  H.check_ran("console while a call runs", r)
  H.check_eq("console while a call runs: the line was there", H.read_file(seen), "seen\n")
end

-- What start-up logged comes before the host's own complaint that follows it.
do
  local r = H.run{ raw = true, options = { "--home", H.tmpdir() }, script = "", status = 2 }
  H.check_eq("console before a complaint: status", r.status, 2)
  local lines = {}
  for line in r.stderr:gmatch("([^\n]*)\n") do lines[#lines + 1] = line:match("^(%S+ %S+)") end
  H.check_list("console before a complaint: order", lines, { "FATAL [init]", "orb2ruk-host: the" })
end

-- A host started without a standard error stream: the trace file holds the
-- trace alone, not the console's lines.
do
  local dir = H.tmpdir()
  H.write_file(dir .. "/script.lua", 'add_item_to_1d_list("12345", "x")\n')
  local status = H.sh(H.quote(H.host) .. " --trace " .. H.quote(dir .. "/trace.txt") .. " --wdir "
                      .. H.quote(dir) .. " " .. H.quote(dir .. "/script.lua") .. " 2>&-")
  H.check_eq("no stderr: status", status, 0)
  local trace = H.read_file(dir .. "/trace.txt") or ""
  H.check("no stderr: the trace alone", not trace:find("[translation]", 1, true), trace)
  H.check("no stderr: the message traced",
          trace:find("ERROR\ttranslation\tInvalid RID", 1, true) ~= nil, trace)
end

-- A host that cannot start a thread (a process limit) still shows every line.
do
  -- Its own directory straight below /tmp: the user without privileges
  -- must reach the script.
  local p = io.popen("mktemp -d /tmp/orb2ruk-limited.XXXXXX")
  local dir = p:read("*l")
  p:close()
  H.write_file(dir .. "/script.lua", 'add_item_to_1d_list("12345", "x")\nio.stderr:write("end\\n")\n')
  H.sh("chmod 755 " .. H.quote(dir) .. " && chmod 644 " .. H.quote(dir .. "/script.lua"))
  local host = "exec " .. H.quote(H.host) .. " --wdir " .. H.quote(dir) .. " " .. H.quote(dir .. "/script.lua")
  local root = H.sh("test \"$(id -u)\" = 0") == 0
  local user = ""
  if root then
    user = H.sh("command -v setpriv >/dev/null") == 0
        and "setpriv --reuid 65534 --regid 65534 --clear-groups " or nil
  end
  -- The user without privileges must also reach the build (not below a
  -- private home directory).
  if user and H.sh(user .. "bash -c " .. H.quote(host) .. " >/dev/null 2>&1") ~= 0 then user = nil end
  if user then
    -- LeakSanitizer's check at exit needs a thread of its own as well.
    local limit = 'ulimit -u 1; export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"; '
    local status = H.sh(user .. "bash -c " .. H.quote(limit .. host) .. " 2>"
                        .. H.quote(dir .. "/stderr.txt"))
    H.check_eq("no thread: status", status, 0)
    H.check_eq("no thread: the lines", H.read_file(dir .. "/stderr.txt"),
               "ERROR [translation] Invalid RID passed to add_item_to_1d_list() function.\nend\n")
  else
    io.stderr:write("NOTE: no user without privileges can run the host here (no setpriv, or the build "
                    .. "out of its reach); the host without a thread is not tried\n")
  end
  H.sh("rm -rf " .. H.quote(dir))
end

H.finish()
