-- The "default" data map of symbol_data_mapping.xml edited through Lua lists:
-- display names of the default tables, trimming, additions without removal,
-- the pin-spacing order and the frame's failures.
local H = require("harness")

local MAPPING = [[
<?xml version="1.0"?>
<zon>
  <symbol_data>
    <data_map id="other">
      <body_properties>
        <property qo="REF" vy="OTHER" />
      </body_properties>
    </data_map>
    <data_map id="default">
      <scaling>
        <pin_spacing val="10" unit="mil" factor="1" />
        <pin_spacing val="9" unit="mil" factor="2" />
        <pin_spacing val="2.54" unit="mm" factor="1" />
      </scaling>
      <body_properties>
        <property qo="VALUE" vy="VALUE" />
        <property qo="REF" vy="REFDES" />
        <property qo="ZZ" vy="ZZ1" />
        <property qo="PART_NO" vy="DEVICE" />
        <property qo="SP_RWQN" vy="DEVICE" />
        <property qo="ref" vy="REFDES" />
      </body_properties>
      <pin_properties>
        <property qo="PIN_NO" vy="#" />
        <property qo="PINID" vy="PIN" />
      </pin_properties>
      <pin_types>
        <type qo="IN" vy="IN" />
        <type qo="OUT" vy="OUT" />
        <type qo="IO" vy="BI" />
        <type qo="IXO" vy="BI" />
        <type qo="ENA" vy="IN" />
        <type qo="ANA" vy="ANALOG" />
        <type qo="PWR" vy="BI" />
      </pin_types>
    </data_map>
  </symbol_data>
</zon>
]]

-- Rows of a 2D list, cells joined with "|".
local ROWS = [[
function rows(rid, columns)
  local out = {}
  for i = 0, get_2d_list_size(rid) - 1 do
    local cells = {}
    for j = 0, (columns or 2) - 1 do cells[#cells + 1] = get_2d_list_item(rid, i, j) end
    out[#out + 1] = table.concat(cells, "|")
  end
  return table.concat(out, ";")
end
function list(cells)
  local rid = new_2d_list()
  for _, row in ipairs(cells) do
    add_row_to_2d_list(rid)
    for _, c in ipairs(row) do add_row_item_to_2d_list(rid, c) end
  end
  return rid
end
]]

local function new_wdir(mapping)
  local wdir = H.tmpdir()
  H.sh("mkdir -p " .. H.quote(wdir .. "/config"))
  if mapping then H.write_file(wdir .. "/config/symbol_data_mapping.xml", mapping) end
  return wdir
end

-- Pairs of one section of the data map with the given id, "qo=vy" joined with ",".
local function pairs_of(wdir, id, section)
  local text = H.read_file(wdir .. "/config/symbol_data_mapping.xml")
  local map = text:match('<data_map id="' .. id .. '">(.-)</data_map>') or ""
  local body = map:match("<" .. section .. ">(.-)</" .. section .. ">") or ""
  local out = {}
  for attrs in body:gmatch("<[%w_]+ ([^>]-)/>") do
    local one = {}
    for k, v in attrs:gmatch('(%w+)="([^"]*)"') do one[#one + 1] = k .. "=" .. v end
    out[#out + 1] = table.concat(one, " ")
  end
  return table.concat(out, ",")
end

-- Gets: display names, key order, the pin-spacing order.
do
  local wdir = new_wdir(MAPPING)
  local r = H.run{ options = { "--wdir", wdir }, script = ROWS .. [[
    local body = get_symbol_property_list()
    check_eq(rows(body), "PART_NO|Part Number;REF|Ref Designator;SP_RWQN|Part Number;VALUE|Value;ZZ|ZZ1;ref|REFDES", "body")
    check_eq(rows(get_symbol_pin_property_list()), "PINID|PIN;PIN_NO|Pin Number", "pins")
    check_eq(rows(get_symbol_pin_type_list()), "ANA|ANALOG;ENA|IN;IN|IN;IO|BI;IXO|BI;OUT|OUT;PWR|BI", "pin types")
    check_eq(rows(get_symbol_scaling_list(), 3), "mil|9|2;mil|10|1;mm|2.54|1", "scaling")
    check_eq(host.private_depth(), 0, "private loggers closed")
  ]] }
  H.check_ran("gets", r)
  local opening = {}
  for _, m in ipairs(H.messages(r, "private")) do
    if not m:find("list", 1, true) then opening[#opening + 1] = m end
  end
  H.check_list("gets: private logger", opening, {
    "DEBUG Obtaining symbol property mapping data.",
    "DEBUG Obtaining symbol property mapping data.",
    "DEBUG Obtaining symbol type mapping data.",
    "DEBUG Obtaining symbol scaling data.",
  })
  H.check_list("gets: translation logger", H.messages(r, "translation"), {})
end

-- Saving the lists back unchanged stores the names as they were; the
-- "default" data map moves to the end, the other one stays.
do
  local wdir = new_wdir(MAPPING)
  local r = H.run{ options = { "--wdir", wdir }, script = ROWS .. [[
    check_eq(save_symbol_property_list(get_symbol_property_list()), true, "body")
    check_eq(save_symbol_pin_property_list(get_symbol_pin_property_list()), true, "pins")
    check_eq(save_symbol_pin_type_list(get_symbol_pin_type_list()), true, "types")
    check_eq(save_symbol_scaling_list(get_symbol_scaling_list()), true, "scaling")
  ]] }
  H.check_ran("round trip", r)
  H.check_eq("round trip: body", pairs_of(wdir, "default", "body_properties"),
             "qo=PART_NO vy=DEVICE,qo=REF vy=REFDES,qo=SP_RWQN vy=DEVICE,qo=VALUE vy=VALUE,qo=ZZ vy=ZZ1,qo=ref vy=REFDES")
  H.check_eq("round trip: pins", pairs_of(wdir, "default", "pin_properties"), "qo=PINID vy=PIN,qo=PIN_NO vy=#")
  H.check_eq("round trip: scaling", pairs_of(wdir, "default", "scaling"),
             "val=9 unit=mil factor=2,val=10 unit=mil factor=1,val=2.54 unit=mm factor=1")
  H.check_eq("round trip: other data map kept", pairs_of(wdir, "other", "body_properties"), "qo=REF vy=OTHER")
  local text = H.read_file(wdir .. "/config/symbol_data_mapping.xml")
  H.check("round trip: default is the last data map",
          text:find('id="other"', 1, true) < text:find('id="default"', 1, true))
end

-- Saves trim cells, translate display names of the pair's own row only, skip
-- rows without a name, let the later row win and never remove a pair.
do
  local wdir = new_wdir(MAPPING)
  local r = H.run{ options = { "--wdir", wdir }, script = ROWS .. [[
    check_eq(save_symbol_property_list(list{
      { " REF ", " Ref Designator " }, { "", "ignored" }, { "   ", "ignored" }, { "NEWPROP" },
      { "PART_NO", "Ref Designator" }, { "ZZ", "first" }, { "ZZ", "second" },
    }), true, "body")
    check_eq(save_symbol_pin_property_list(list{ { "PIN_NO", "Pin Number" }, { "PINTYPE", "Pin Type" } }), true, "pins")
    check_eq(save_symbol_pin_type_list(list{ { " IO ", " IN " }, { " ", "X" } }), true, "types")
    check_eq(save_symbol_scaling_list(list{
      { "mil", "10.0", "3" }, { "mil", "10", "4" }, { "", "", "" }, { "mm", "abc", "1" }, { "mm", "1.5" },
    }), true, "scaling")
    check_eq(rows(get_symbol_scaling_list(), 3), "||;mil|9|2;mil|10|4;mm|1.5|;mm|2.54|1;mm|abc|1", "scaling order")
  ]] }
  H.check_ran("saves", r)
  H.check_eq("saves: body", pairs_of(wdir, "default", "body_properties"),
             "qo=NEWPROP vy=,qo=PART_NO vy=Ref Designator,qo=REF vy=REFDES,qo=SP_RWQN vy=DEVICE,qo=VALUE vy=VALUE,qo=ZZ vy=second,qo=ref vy=REFDES")
  H.check_eq("saves: pins", pairs_of(wdir, "default", "pin_properties"),
             "qo=PINID vy=PIN,qo=PINTYPE vy=PINTYPE,qo=PIN_NO vy=#")
  H.check_eq("saves: types", pairs_of(wdir, "default", "pin_types"),
             "qo=ANA vy=ANALOG,qo=ENA vy=IN,qo=IN vy=IN,qo=IO vy=IN,qo=IXO vy=BI,qo=OUT vy=OUT,qo=PWR vy=BI")
  H.check_eq("saves: scaling", pairs_of(wdir, "default", "scaling"),
             "val= unit= factor=,val=9 unit=mil factor=2,val=10 unit=mil factor=4,val=1.5 unit=mm factor=,val=2.54 unit=mm factor=1,val=abc unit=mm factor=1")
end

-- A label stored as the VY name is shown as the label and saved back as the
-- VY name; an unregistered RID saves the data map unchanged.
do
  local wdir = new_wdir(MAPPING:gsub('qo="REF" vy="REFDES"', 'qo="REF" vy="Ref Designator"'))
  local r = H.run{ options = { "--wdir", wdir }, script = ROWS .. [[
    check_eq(rows(get_symbol_property_list()):match("REF|[^;]*"), "REF|Ref Designator", "shown")
    check_eq(save_symbol_pin_type_list("12345"), true, "unregistered RID")
    check_eq(save_symbol_property_list(new_1d_list()), true, "a 1D list reads as unregistered")
    check_eq(save_symbol_property_list(get_symbol_property_list()), true, "saved")
  ]] }
  H.check_ran("label stored", r)
  H.check("label stored: saved as VY name",
          pairs_of(wdir, "default", "body_properties"):find("qo=REF vy=REFDES", 1, true))
  H.check_eq("label stored: types unchanged", pairs_of(wdir, "default", "pin_types"),
             "qo=ANA vy=ANALOG,qo=ENA vy=IN,qo=IN vy=IN,qo=IO vy=BI,qo=IXO vy=BI,qo=OUT vy=OUT,qo=PWR vy=BI")
end

-- Failures of the frame: no default data map, no file, no configuration
-- directory, no working directory.
do
  local nodefault = MAPPING:gsub('id="default"', 'id="special"')
  local wdir = new_wdir(nodefault)
  local file = wdir .. "/config/symbol_data_mapping.xml"
  local r = H.run{ options = { "--wdir", wdir }, script = ROWS .. [[
    check_eq(get_symbol_property_list(), "", "get")
    check_eq(save_symbol_scaling_list(list{ { "mil", "1", "1" } }), false, "save")
  ]] }
  H.check_ran("no default data map", r)
  H.check_list("no default data map: translation", H.messages(r, "translation"), {
    "ERROR Obtaining symbol property mapping data: cannot obtain default entry from file: " .. file,
    "ERROR Saving symbol scaling data: cannot obtain default entry from file: " .. file,
  })
  H.check_eq("no default data map: file kept", H.read_file(file), nodefault)

  local empty = new_wdir(nil)
  local missing = empty .. "/config/symbol_data_mapping.xml"
  r = H.run{ options = { "--wdir", empty }, script = [[
    check_eq(get_symbol_pin_type_list(), "", "get")
    check_eq(get_2d_list_size(""), -1, "no RID")
  ]] }
  H.check_ran("missing file", r)
  H.check_list("missing file: translation", H.messages(r, "translation"), {
    "ERROR Obtaining symbol type mapping data: cannot parse file: " .. missing,
  })
  local private = H.messages(r, "private")
  H.check_eq("missing file: private ends with the step's error", private[#private],
             "ERROR Obtaining symbol type mapping data: cannot parse file: " .. missing)

  r = H.run{ options = { "--wdir", wdir, "--refuse", "get config" }, script = [[
    check_eq(save_symbol_pin_property_list(new_2d_list()), false, "save")
  ]] }
  H.check_ran("no configuration directory", r)
  H.check_list("no configuration directory: translation", H.messages(r, "translation"), {
    "ERROR Saving symbol property mapping data: cannot obtain path to the configuration directory.",
  })

  r = H.run{ options = {}, script = [[
    check_eq(get_symbol_scaling_list(), "", "get")
  ]] }
  H.check_ran("no working directory", r)
  H.check_list("no working directory: translation", H.messages(r, "translation"), {
    "ERROR Working directory has not been set.",
  })
end

-- A write that fails leaves the step false with its message (a read-only
-- directory stops no one running as root).
if H.sh("test \"$(id -u)\" -ne 0") == 0 then
  local wdir = new_wdir(MAPPING)
  H.sh("chmod a-w " .. H.quote(wdir .. "/config"))
  local r = H.run{ options = { "--wdir", wdir }, script = ROWS .. [[
    check_eq(save_symbol_scaling_list(list{}), false, "save")
  ]] }
  H.sh("chmod u+w " .. H.quote(wdir .. "/config"))
  H.check_ran("write fails", r)
  local t = H.messages(r, "translation")
  H.check_eq("write fails: message", t[#t],
             "ERROR Saving symbol scaling data: cannot write file: " .. wdir .. "/config/symbol_data_mapping.xml")
  H.check_eq("write fails: file kept", H.read_file(wdir .. "/config/symbol_data_mapping.xml"), MAPPING)
end

H.finish()
