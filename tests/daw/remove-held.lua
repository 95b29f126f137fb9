-- Run by Ardour's Lua session tool under gdb with hold-notice.gdb. One MIDI track with the VST3 instrument; the
-- transport rolls while the host switches an attack member on, and removes the instrument once the values-changed
-- notice that follows the switch is held inside Ardour's handler. Then it adds a fresh instrument, switches a member on
-- it too, closes the session with it (the notice again held) and prints "DONE".
-- Env: SESSDIR, VST3ID, HOLD_MARKS (the file hold-notice.gdb marks each hold's start and end in).
io.stdout:setvbuf ("no")
local NG = PBD.GroupControlDisposition.NoGroup
-- How long a wait for an event may run before the run fails: long, as it only bounds a failing run.
local DEADLINE_S = 60
local POLL_S = 0.02

-- How many holds began and ended so far.
local function holds ()
  local held, released = 0, 0
  local marks = io.open (os.getenv ("HOLD_MARKS"), "r")
  if marks then
    for line in marks:lines () do
      if line == "held" then held = held + 1 elseif line == "released" then released = released + 1 end
    end
    marks:close ()
  end
  return held, released
end

-- Waits until `done` answers true; fails the run, naming `what`, when it never does.
local function wait_for (what, done)
  for _ = 1, DEADLINE_S / POLL_S do
    if done () then return end
    sleep (POLL_S)
  end
  error ("never came: " .. what)
end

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

-- Switches the member on and waits until the notice that follows is held in Ardour's handler.
local function switch_until_held (proc, label)
  local before = holds ()
  ARDOUR.LuaAPI.set_processor_param (proc, port (proc, label), 1)
  wait_for ("the notice held after " .. label, function () return (holds ()) > before end)
end

Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
wait_for ("the transport rolling", function () return Session:transport_rolling () end)
local proc = track:the_instrument ()
switch_until_held (proc, "Attack medium")
print ("removing the instrument")
print ("removed", track:remove_processor (proc, nil, true))
proc = nil
collectgarbage (); collectgarbage ()
wait_for ("the held notice's end", function () local held, released = holds (); return released >= held end)

local fresh = ARDOUR.LuaAPI.new_plugin (Session, os.getenv ("VST3ID"), ARDOUR.PluginType.VST3, "")
print ("added", track:add_processor_by_index (fresh, 0, nil, true))
wait_for ("the fresh instrument active", function () return fresh:active () end)
switch_until_held (fresh, "Attack slow")
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
fresh = nil; track = nil; tracks = nil
collectgarbage ()
print ("closing the session")
close_session ()
print ("DONE")
