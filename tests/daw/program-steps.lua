-- Run by ardour7-lua (Ardour's headless Lua session tool). One MIDI track with the instrument (FMT: VST3 or LV2), as a
-- musician uses programs: the programs Ardour offers for the instrument are printed ("preset <name> <found>", VST3);
-- a MIDI region is recorded from Ardour's virtual keyboard with a chord, then at about 2.5 s a program change to
-- program 0 (a bright lead) and a second chord (the instance is deactivated meanwhile, so it hears none of it);
-- program 1 (a sine bass an octave down) is chosen before each pass. The session is
-- played in real time, recorded on an audio track, and exported EXPORTS times (Ardour renders faster than real
-- time). The instrument's Gain has an automation lane with a point at the program change's very place: 0.3 of its
-- range before, 0.6 from there on (the presets' own gains are 0.15 to 0.2). Prints "TPC <sample>" (the program
-- change's place on the timeline), "GAIN <s> <lane> <instrument>" every 20 ms of the real-time pass (fractions of the
-- range), "REC region ..." and "DONE".
-- Env: FMT, SESSDIR, VST3ID, LV2URI, EXPORTS.
io.stdout:setvbuf ("no")
local FMT = os.getenv ("FMT")
local SD = os.getenv ("SESSDIR")
local EXPORTS = tonumber (os.getenv ("EXPORTS") or "3")
local NG = PBD.GroupControlDisposition.NoGroup
local TRS = ARDOUR.TransportRequestSource.TRS_UI
local function now () local f = io.popen ("date +%s.%N"); local s = f:read ("*l"); f:close (); return tonumber (s) end

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (AudioEngine:start (false) == 0 or AudioEngine:running (), "the dummy engine did not start")
create_session (SD, "programs", 48000)
local sr = Session:nominal_sample_rate ()

local info = FMT == "LV2" and ARDOUR.LuaAPI.new_plugin_info (os.getenv ("LV2URI"), ARDOUR.PluginType.LV2)
                          or ARDOUR.LuaAPI.new_plugin_info (os.getenv ("VST3ID"), ARDOUR.PluginType.VST3)
local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
  ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, info, nil, nil, 1, "Plink",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local tr
for t in tracks:iter () do tr = t end
local proc = tr:the_instrument ()
assert (proc and not proc:isnil (), "no instrument on the track")
local plug = proc:to_insert ():plugin (0)

-- The factory presets are found after the instance started.
sleep (3)
if FMT ~= "LV2" then
  for _, name in ipairs ({ "Bright Lead", "Deep Sine Bass", "Warm Pad" }) do
    print ("preset", name, plug:preset_by_label (name).valid)
  end
end

-- Ardour's virtual keyboard, connected to the track.
local src
local _, t = AudioEngine:get_ports (ARDOUR.DataType ("midi"), ARDOUR.PortList ())
for p in t[2]:iter () do
  local amp = p:to_asyncmidiport ()
  if not amp:isnil () and p:sends_output () and string.find (p:name (), "virtual") then src = amp end
end
assert (src, "no virtual keyboard port")
src:connect (tr:input ():midi (0):name ())
local function send (bytes)
  local parser = ARDOUR.RawMidiParser ()
  for _, b in ipairs (bytes) do
    if parser:process_byte (b) then src:write (parser:midi_buffer (), parser:buffer_size (), 0) end
  end
end
local function locate0 ()
  Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, TRS); sleep (0.5)
end
local function stop () Session:request_stop (false, false, TRS); sleep (1) end
-- Program 1 before each pass: for the LV2, a live program change from the keyboard; for the VST3, the preset chosen
-- from Ardour's list of the instrument's programs (Ardour 7.3 hands a VST3 every MIDI program change as program 0:
-- it reads the number from a third byte that the message does not have).
local function live_program (program)
  if FMT ~= "LV2" then
    print ("load_preset", plug:load_preset (plug:preset_by_label ("Deep Sine Bass"))); sleep (1.5)
    return
  end
  tr:to_track ():monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, NG); sleep (0.3)
  send ({ 0xC0, program }); sleep (1.5)
  tr:to_track ():monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorDisk, NG); sleep (0.3)
end

-- 1) The region, recorded while the instance is deactivated.
tr:to_track ():monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorDisk, NG)
tr:to_track ():rec_enable_control ():set_value (1, NG)
proc:deactivate (); sleep (0.3)
Session:maybe_enable_record (false)
locate0 ()
Session:request_roll (TRS)
local t0 = now ()
local function at (s) local d = s - (now () - t0); if d > 0 then sleep (d) end end
local chord = { 48, 55, 64 }
local function notes (status, velocity)
  local out = {}
  for _, n in ipairs (chord) do table.insert (out, status); table.insert (out, n); table.insert (out, velocity) end
  return out
end
at (0.3); send (notes (0x90, 100))
at (2.4); send (notes (0x80, 0))
at (2.5); local b = { 0xC0, 0 }; for _, x in ipairs (notes (0x90, 100)) do table.insert (b, x) end; send (b)
at (6.0); send (notes (0x80, 0))
at (6.8)
stop (); Session:disable_record (false, false)
tr:to_track ():rec_enable_control ():set_value (0, NG)
proc:activate (); sleep (0.5)
local reg
for r in tr:to_track ():playlist ():region_list ():iter () do reg = r end
assert (reg, "nothing was recorded")
local rpos, rstart = reg:position ():samples (), reg:start ():samples ()
Session:save_state ("", false, false, false, false, false)

-- 2) The program change's place on the timeline, from the recorded file.
local f = io.popen ("ls -t '" .. SD .. "/interchange/'*/midifiles/*.mid | head -1")
local mid = f:read ("*l"); f:close ()
local f2 = io.popen ("python3 '" .. os.getenv ("HERE") .. "/smf-events.py' '" .. mid .. "'")
local events = f2:read ("*a"); f2:close ()
local pcs = tonumber (string.match (events, "c0 ([%d%.]+)"))
assert (pcs, "the region holds no program change:\n" .. events)
local TPC = rpos - rstart + math.floor (pcs * sr + 0.5)
print ("TPC", TPC)

-- The Gain lane, in Play mode: the VST3's Gain is a parameter, the LV2's a patch property.
local automatable = proc:to_insert ():to_automatable ()
local gain, gainIndex
for i = 0, plug:parameter_count () - 1 do
  if plug:parameter_is_input (i) and plug:parameter_is_control (i) then
    local _, d = plug:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
    if d[2].label == "Gain" then
      gainIndex = i
      gain = automatable:automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, i), false)
    end
  end
end
if not gain then
  for p in automatable:all_automatable_params ():iter () do
    -- Ardour's Lua bindings may not name the property type: it follows the plug-in parameter's.
    if p:type () == (ARDOUR.AutomationType.PluginPropertyAutomation or ARDOUR.AutomationType.PluginAutomation + 1) then
      local control = automatable:automation_control (p, false)
      if control:desc ().label == "Gain" then gain = control end
    end
  end
end
assert (gain, "the instrument offers no Gain")
local lower, upper = gain:desc ().lower, gain:desc ().upper
local lane = gain:alist ()
lane:clear_list ()
local ms = math.floor (sr / 1000)
for _, p in ipairs ({ { 0, 0.3 }, { TPC - ms, 0.3 }, { TPC, 0.6 }, { 8 * sr, 0.6 } }) do
  lane:add (Temporal.timepos_t (p[1]), lower + p[2] * (upper - lower), false, true)
end
gain:set_automation_state (ARDOUR.AutoState.Play)
local function fraction (v) return (v - lower) / (upper - lower) end
-- What the instrument holds: the parameter's value (VST3), the property as Ardour last heard it (LV2).
local function held ()
  if gainIndex then return ARDOUR.LuaAPI.get_processor_param (proc, gainIndex, true) end
  return gain:get_value ()
end

-- 3) Played in real time, recorded on an audio track.
local rt = Session:new_audio_track (2, 2, nil, 1, "Rec", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal,
  true):front ()
rt:input ():disconnect_all (nil)
for c = 0, 1 do rt:input ():audio (c):connect (tr:output ():audio (c):name ()) end
rt:to_track ():rec_enable_control ():set_value (1, NG)
locate0 ()
live_program (1)
Session:maybe_enable_record (false)
locate0 ()
Session:request_roll (TRS)
-- Until the transport has played the whole region, however long a busy machine takes (the run's time-out bounds a
-- stalled engine), the Gain read every 20 ms.
while Session:transport_sample () < 7.6 * sr do
  sleep (0.02)
  print (string.format ("GAIN %.3f %.4f %.4f", Session:transport_sample () / sr, fraction (gain:get_value ()),
    fraction (held ())))
end
stop (); Session:disable_record (false, false)
rt:to_track ():rec_enable_control ():set_value (0, NG)
for r in rt:to_track ():playlist ():region_list ():iter () do
  print ("REC region", r:name (), "position", r:position ():samples (), "start", r:start ():samples ())
end

-- 4) Exported, again and again.
rt:mute_control ():set_value (1, NG)
for i = 1, EXPORTS do
  locate0 ()
  live_program (1)
  local e = Session:simple_export ()
  e:set_name ("bounce" .. i); e:set_folder (SD .. "/export" .. i)
  e:set_range (0, 7 * sr)
  e:set_preset ("75969a1c-3133-4694-864b-a1fa50e43348")
  local te = now ()
  print ("export", i, e:run_export (), string.format ("%.2f s", now () - te))
end
Session:save_state ("", false, false, false, false, false)
-- Ardour frees the session's objects when it closes: the script's references go first, or the Lua state's end
-- destroys tracks whose session is gone.
tracks, tr, rt, proc, plug, src, reg, t, gain, lane = nil, nil, nil, nil, nil, nil, nil, nil, nil, nil
collectgarbage ()
close_session ()
print ("DONE")
