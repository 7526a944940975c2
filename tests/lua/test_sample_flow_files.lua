-- The sample flow's own files in the working directory (the location map it
-- writes, the exclusion list it makes when missing) are regular files: a
-- symbolic link, a FIFO or a directory in their place is refused with a
-- message and a failed run, the link's target is left alone and nothing
-- waits on a FIFO.
local H = require("harness")

local FLOW = H.source .. "/flows/sample.lua"
local ROOT = H.source .. "/examples/library"

local function flow(wdir, status)
  local env = { NEB_HOME = H.neb_home, PATH = H.tools .. ":" .. (os.getenv("PATH") or "") }
  return H.run{ options = { "--wdir", wdir, "--library", ROOT, "--zon-bin", H.tools,
                            "--korm", wdir .. "/../korm", "--tvx-home-name", "tvx" },
                env = env, script = "dofile(" .. string.format("%q", FLOW) .. ")", args = { ROOT, wdir },
                shell_prefix = "timeout 60 env ", status = status }
end

local PLACES = { "location_map", "config/excluded_symbols.caf" }
-- What stands in the file's place: made by a shell command given the path
-- and an outside file's path; what the message says of it.
local KINDS = {
  { name = "link to a file outside", make = "echo outside >%2$s && ln -s %2$s %1$s", why = "a symbolic link" },
  { name = "link to nothing", make = "ln -s %2$s %1$s", why = "a symbolic link" },
  { name = "FIFO", make = "mkfifo %1$s", why = "not a regular file" },
  { name = "directory", make = "mkdir %1$s", why = "a directory" },
}

for _, place in ipairs(PLACES) do
  for _, kind in ipairs(KINDS) do
    local label = place .. ": " .. kind.name
    local base = H.tmpdir()
    local wdir, outside = base .. "/wdir", base .. "/outside"
    local path = wdir .. "/" .. place
    H.mkdir(path:match("^(.*)/"))
    H.sh((kind.make:gsub("%%1%$s", H.quote(path)):gsub("%%2%$s", H.quote(outside))))
    local before = H.read_file(outside)
    local r = flow(wdir, 1)
    H.check_eq(label .. ": status", r.status, 1)
    H.check(label .. ": the message",
            r.stderr:find("sample flow: refused " .. path .. ": " .. kind.why, 1, true) ~= nil, r.stderr)
    H.check_eq(label .. ": the outside file", H.read_file(outside), before)
    H.check(label .. ": still there", H.sh("test -e " .. H.quote(path) .. " -o -L " .. H.quote(path)) == 0)
  end
end

-- A regular exclusion list of the user's own is kept as it is.
do
  local wdir = H.tmpdir() .. "/wdir"
  H.mkdir(wdir .. "/config")
  H.write_file(wdir .. "/config/excluded_symbols.caf", "")
  H.sh("chmod 640 " .. H.quote(wdir .. "/config/excluded_symbols.caf"))
  H.check_ran("a regular exclusion list", flow(wdir))
  H.check_eq("a regular exclusion list: kept", H.read_file(wdir .. "/config/excluded_symbols.caf"), "")
end

H.finish()
