-- Run by ardour7-lua: "create FOLDER FORMAT [URI]" makes a session with a stereo track and Velbrook
-- as an insert (FORMAT VST3, or LV2 found by URI), sets a few parameters, rolls the transport and
-- saves; "reopen FOLDER FORMAT [URI]" opens it again and saves it. Both print every parameter of the
-- insert as Ardour sees it.
local mode, folder, format, uri = arg[1], arg[2], arg[3], arg[4]

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")
AudioEngine:set_device_name ("Sine Wave")
assert (AudioEngine:start (false) == 0, "the engine did not start")

-- Normalised values, off the defaults, on continuous parameters.
local settings = { [4] = 0.25, [5] = 0.8, [40] = 0.33, [100] = 0.9, [207] = 0.1 }

if mode == "create" then
  assert (create_session (folder, "velbrook", 48000), "no session")
  local track = Session:new_audio_track (2, 2, nil, 1, "Velbrook", ARDOUR.PresentationInfo.max_order,
                                         ARDOUR.TrackMode.Normal, true):front ()
  -- The plug-in hears the backend's sine only while the track monitors its input.
  track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
  local plugin
  if format == "LV2" then
    plugin = ARDOUR.LuaAPI.new_plugin (Session, uri, ARDOUR.PluginType.LV2, "")
    assert (not plugin:isnil (), "Velbrook is not among the LV2 plug-ins")
  else
    plugin = ARDOUR.LuaAPI.new_plugin (Session, "Velbrook", ARDOUR.PluginType.VST3, "")
    assert (not plugin:isnil (), "Velbrook is not among the VST3 plug-ins")
  end
  assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "the insert failed")
  if format == "LV2" then
    -- Ardour 7 has no controls for the LV2's parameters; its settings come as a preset.
    local instance = plugin:to_insert ():plugin (0)
    local preset = instance:preset_by_label ("Velbrook round trip")
    assert (preset, "the round-trip preset is missing")
    assert (instance:load_preset (preset), "the round-trip preset did not load")
  else
    for index, value in pairs (settings) do
      assert (ARDOUR.LuaAPI.set_processor_param (plugin, index, value), "cannot set parameter " .. index)
    end
  end
  Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep (500000)
  Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep (100000)
  if format ~= "LV2" then
    for index, value in pairs (settings) do
      local now = ARDOUR.LuaAPI.get_processor_param (Session:route_by_name ("Velbrook"):nth_plugin (0), index, true)
      assert (math.abs (now - value) < 1e-4, "parameter " .. index .. " reads " .. now .. " after being set to " .. value)
    end
  end
else
  assert (load_session (folder, "velbrook"), "cannot reopen the session")
end
Session:save_state ("", false, false, false, false, false)

local plugin = Session:route_by_name ("Velbrook"):nth_plugin (0)
assert (not plugin:isnil (), "the track has lost its insert")
for index = 0, plugin:to_insert ():plugin (0):parameter_count () - 1 do
  print (string.format ("param %d %.6f", index, ARDOUR.LuaAPI.get_processor_param (plugin, index, true)))
end
close_session ()
