-- The stand-in host's streams where users meet them: a console whose reader
-- went away (`... 2>&1 | head -1`) must not end the translation, and the
-- host's own look at a path (host.file_kind) tells what is there without
-- following a link.
local H = require("harness")

local FLOW = H.source .. "/flows/sample.lua"
local ROOT = H.source .. "/examples/library"

-- The sample flow with its console into `sink`, a shell command reading
-- standard input; returns the host's status, its trace lines with the
-- run's directory written as @DIR@ (in both its forms), and the working
-- directory.
local function flow_into(sink)
  local dir = H.tmpdir()
  local wdir = dir .. "/wdir"
  local command = table.concat({
    "NEB_HOME=" .. H.quote(H.neb_home), "PATH=" .. H.quote(H.tools .. ":" .. (os.getenv("PATH") or "")),
    H.quote(H.host), "--trace", H.quote(dir .. "/trace.txt"), "--wdir", H.quote(wdir),
    "--library", H.quote(ROOT), "--zon-bin", H.quote(H.tools), "--korm", H.quote(dir .. "/korm"),
    "--tvx-home-name", "tvx", H.quote(FLOW), H.quote(ROOT), H.quote(wdir) }, " ")
  -- The host's status goes to a file: the pipeline's is the reader's.
  H.sh("{ " .. command .. " 2>&1; echo $? >" .. H.quote(dir .. "/status") .. "; } | " .. sink)
  local trace = {}
  for _, line in ipairs(H.lines_of(dir .. "/trace.txt") or {}) do
    trace[#trace + 1] = H.replace_all(H.replace_all(line, dir, "@DIR@"), H.backslashes(dir), "@DIR@")
  end
  return tonumber((H.read_file(dir .. "/status") or ""):match("%d+")), trace, wdir
end

do
  local status, whole = flow_into("cat >/dev/null")
  H.check_eq("console read to its end: status", status, 0)
  -- The reader takes the first line and goes; every later line of the
  -- console meets a pipe without a reader.
  for _, sink in ipairs{ "head -1 >/dev/null", "true" } do
    local label = "console into '" .. sink .. "'"
    local gone_status, trace, wdir = flow_into(sink)
    H.check_eq(label .. ": status", gone_status, 0)
    H.check_eq(label .. ": the name map", #(H.lines_of(wdir .. "/Library/TranslationData/symname_map.txt") or {}), 7)
    H.check_list(label .. ": the trace has every line", trace, whole)
  end
end

-- host.file_kind: what the last name of a path is, links not followed.
do
  local dir = H.tmpdir()
  H.write_file(dir .. "/file", "x")
  H.mkdir(dir .. "/directory")
  H.sh("ln -s file " .. H.quote(dir .. "/link") .. " && ln -s directory " .. H.quote(dir .. "/dirlink")
       .. " && ln -s missing " .. H.quote(dir .. "/dangling") .. " && mkfifo " .. H.quote(dir .. "/fifo"))
  local r = H.run{ script = [[
    local dir = arg[1]
    for _, case in ipairs{ { "file", "file" }, { "directory", "directory" }, { "link", "link" },
                           { "dirlink", "link" }, { "dangling", "link" }, { "fifo", "other" },
                           { "missing", nil }, { "file/below", nil }, { "/dev/null", "other" } } do
      local path = case[1]:sub(1, 1) == "/" and case[1] or dir .. "/" .. case[1]
      local kind, problem = host.file_kind(path)
      check_eq(kind, case[2], case[1])
      check_eq(problem, nil, case[1] .. ": no problem")
    end
    local kind, problem = host.file_kind(string.rep("n", 5000))
    check_eq(kind, nil, "a name too long")
    check(type(problem) == "string" and problem ~= "", "a name too long: the system's message")
    local called, message = pcall(host.file_kind, dir .. "/file\0/missing")
    check(not called and message:find("the path holds a NUL", 1, true), "a NUL: " .. tostring(message))
  ]], args = { dir } }
  H.check_ran("host.file_kind", r)
end

H.finish()
