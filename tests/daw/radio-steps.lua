-- Run by ardour7-lua (Ardour's headless Lua session tool). One MIDI track with the instrument (FMT: VST3 or LV2); the
-- transport rolls while the host switches the attack radio group's members on one after another, in two orders, and
-- then sets the member that is on off. After each step it prints what Ardour reads for the three members once it
-- reads the step (or after 10 s), and a second later, then "DONE".
-- Env: FMT, SESSDIR, VST3ID, LV2URI.
io.stdout:setvbuf ("no")
local FMT = os.getenv ("FMT")
local NG = PBD.GroupControlDisposition.NoGroup
local PROPTYPE = ARDOUR.AutomationType.PluginPropertyAutomation or (ARDOUR.AutomationType.PluginAutomation + 1)

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (AudioEngine:start (false) == 0 or AudioEngine:running (), "the dummy engine did not start")
create_session (os.getenv ("SESSDIR"), "radio", 48000)

local info = FMT == "LV2" and ARDOUR.LuaAPI.new_plugin_info (os.getenv ("LV2URI"), ARDOUR.PluginType.LV2)
                          or ARDOUR.LuaAPI.new_plugin_info (os.getenv ("VST3ID"), ARDOUR.PluginType.VST3)
local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
  ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, info, nil, nil, 1, "Plink",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local proc
for t in tracks:iter () do proc = t:the_instrument () end
assert (proc and not proc:isnil (), "no instrument on the track")

-- The members as Ardour offers them: VST3 parameters, or LV2 patch properties.
local byLabel = {}
local plug = proc:to_insert ():plugin (0)
local auto = proc:to_insert ():to_automatable ()
for i = 0, plug:parameter_count () - 1 do
  if plug:parameter_is_input (i) and plug:parameter_is_control (i) then
    local _, pd = plug:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
    byLabel[pd[2].label] = { port = i }
  end
end
for p in auto:all_automatable_params ():iter () do
  if p:type () == PROPTYPE then
    local ac = auto:automation_control (p, false)
    byLabel[ac:desc ().label] = byLabel[ac:desc ().label] or { ac = ac }
  end
end
local names = { "Attack fast", "Attack medium", "Attack slow" }
local m = {}
for k, n in ipairs (names) do m[k] = assert (byLabel[n], "Ardour offers no control " .. n) end
local function get (c) if c.port then return ARDOUR.LuaAPI.get_processor_param (proc, c.port, true) end return c.ac:get_value () end
local function set (c, v) if c.port then return ARDOUR.LuaAPI.set_processor_param (proc, c.port, v) end c.ac:set_value (v, NG) end
local function reads () return string.format ("%.0f%.0f%.0f", get (m[1]), get (m[2]), get (m[3])) end

Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
sleep (1)
print ("start " .. reads ())
local want = { "100", "010", "001" }
for _, on in ipairs ({ 2, 1, 3, 2, 1, 3, 1, 2 }) do
  set (m[on], 1)
  -- Read first once the instance has long told Ardour all it had to (Ardour tells the edit controller of its own
  -- value only when it reads it), then until Ardour reads the step (at most 10 s), and once more a second later.
  sleep (1)
  local early = reads ()
  for _ = 1, 200 do
    if early == want[on] then break end
    sleep (0.05); early = reads ()
  end
  sleep (1); local late = reads ()
  print (string.format ("step %s %s %s", names[on], early, late))
end
-- The member that is on cannot be switched off alone: once Ardour sets it off, it comes to read it on again.
set (m[2], 0)
sleep (1)
local early = reads ()
for _ = 1, 200 do
  if early == want[2] then break end
  sleep (0.05); early = reads ()
end
sleep (1)
print (string.format ("off %s %s %s", names[2], early, reads ()))
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
close_session ()
print ("DONE")
