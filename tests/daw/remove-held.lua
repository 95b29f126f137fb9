-- Run by Ardour's Lua session tool under gdb with hold-notice.gdb. One MIDI track with the VST3 instrument; the
-- transport rolls while the host switches an attack member on, and removes the instrument RMWAIT s later (the
-- values-changed notice that follows the switch is then held inside Ardour's handler). Then it adds a fresh instrument,
-- switches a member on it too, closes the session with it (the notice again held) and prints "DONE".
-- Env: SESSDIR, VST3ID, RMWAIT.
io.stdout:setvbuf ("no")
local NG = PBD.GroupControlDisposition.NoGroup
local RMWAIT = tonumber (os.getenv ("RMWAIT") or "0.3")

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (AudioEngine:start (false) == 0 or AudioEngine:running (), "the dummy engine did not start")
create_session (os.getenv ("SESSDIR"), "remove", 48000)

local info = ARDOUR.LuaAPI.new_plugin_info (os.getenv ("VST3ID"), ARDOUR.PluginType.VST3)
local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
  ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, info, nil, nil, 1, "Plink",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local track
for t in tracks:iter () do track = t end

-- The port of the parameter with this label on the instrument.
local function port (proc, label)
  local plug = proc:to_insert ():plugin (0)
  for i = 0, plug:parameter_count () - 1 do
    if plug:parameter_is_input (i) and plug:parameter_is_control (i) then
      local _, pd = plug:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
      if pd[2].label == label then return i end
    end
  end
  error ("Ardour offers no control " .. label)
end

Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
sleep (1)
local proc = track:the_instrument ()
ARDOUR.LuaAPI.set_processor_param (proc, port (proc, "Attack medium"), 1)
sleep (RMWAIT)
print ("removing the instrument")
print ("removed", track:remove_processor (proc, nil, true))
proc = nil
collectgarbage (); collectgarbage ()
sleep (1)

local fresh = ARDOUR.LuaAPI.new_plugin (Session, os.getenv ("VST3ID"), ARDOUR.PluginType.VST3, "")
print ("added", track:add_processor_by_index (fresh, 0, nil, true))
sleep (0.5)
ARDOUR.LuaAPI.set_processor_param (fresh, port (fresh, "Attack slow"), 1)
sleep (RMWAIT)
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
fresh = nil; track = nil; tracks = nil
collectgarbage ()
print ("closing the session")
close_session ()
print ("DONE")
