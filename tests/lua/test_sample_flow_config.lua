-- The sample flow names the host's directories: with a configuration
-- directory of another name than "config" it runs through, and the symbol
-- exclusion list it leaves is in that directory (a backslash in the name is a
-- separator to the component).
local H = require("harness")

local FLOW = H.source .. "/flows/sample.lua"
local ROOT = H.source .. "/examples/library"

for _, config in ipairs{ "config", "settings dir", "settings\\sub" } do
  local wdir = H.tmpdir() .. "/wdir"
  local env = { NEB_HOME = H.neb_home, PATH = H.tools .. ":" .. (os.getenv("PATH") or "") }
  local r = H.run{ options = { "--wdir", wdir, "--library", ROOT, "--zon-bin", H.tools, "--config", config,
                               "--korm", wdir .. "/../korm", "--tvx-home-name", "tvx" },
                   env = env, script = "dofile(" .. string.format("%q", FLOW) .. ")", args = { ROOT, wdir } }
  H.check_ran("configuration directory " .. config, r)
  H.check("configuration directory " .. config .. ": exclusion list",
          H.exists(wdir .. "/" .. config:gsub("\\", "/") .. "/excluded_symbols.caf"))
  H.check("configuration directory " .. config .. ": symbols converted",
          H.exists(wdir .. "/Library/TranslationData/symname_map.txt"))
  if config ~= "config" then
    H.check("configuration directory " .. config .. ": no other", H.sh("test -e " .. H.quote(wdir .. "/config")) ~= 0)
  end
end

-- A flow needs the name from the host: a refused service gives none.
local r = H.run{ options = { "--refuse", "get config" },
                 script = [[check_eq(host.get_service("get config"), nil, "refused")
                            check_eq(host.get_service("get log"), "log", "log")]] }
H.check_ran("get_service", r)

H.finish()
