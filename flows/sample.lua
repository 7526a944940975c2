-- The sample translation of the bundled example library, step by step as a
-- host flow script drives the component.
--   arg[1]: the example library's root directory
local library_root = arg[1]

local function step(name, ok)
  if not ok then error("sample flow: step failed: " .. name, 0) end
  print("sample flow: " .. name .. ": done")
end

-- The flow's steps follow here as the component grows.
local rid = new_1d_list()
step("list handles", rid ~= "")
remove_1d_list(rid)
