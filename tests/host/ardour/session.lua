-- TARNWICK in an Ardour session, headless (run by luasession on Ardour's
-- dummy backend). Called as:
--   session.lua create DIR NAME FORMAT PLUGIN SECONDS SETTINGS AUTOMATION
--   session.lua render DIR NAME OUTPUT_NAME SAMPLES
--   session.lua presets DIR NAME FORMAT PLUGIN LABELS EXPECTED
--   session.lua track DIR NAME SECONDS
--   session.lua touch DIR NAME ID
--   session.lua values DIR NAME ID
--   session.lua inserted DIR NAME FORMAT PLUGIN SETTINGS ROUNDS
--   session.lua reopened DIR NAME ROUNDS
-- FORMAT is LV2 or VST3; SETTINGS is "RUIN=0.5,VIBE=0.5,..." with normalised
-- values; AUTOMATION is "RUIN@SAMPLE=VALUE": the parameter steps to VALUE
-- (normalised) at that sample and stays there.
-- "create" makes a 48 kHz session at 120 bpm with one stereo track that plays a
-- silent region of SECONDS (the test then puts its input into the region's
-- files: Ardour's Lua cannot import a file without its window),
-- loads the plug-in on it, sets it and automates it, and saves. "render"
-- opens the session, prints every parameter's normalised value, renders the
-- first SAMPLES of the track through the plug-in into a region named
-- OUTPUT_NAME and prints its files, and closes the session unsaved.
-- "presets" makes a session with the plug-in on a track, prints "preset
-- LABEL" for each of the "|"-separated LABELS that Ardour lists for it, loads
-- the first as its preset menu does, prints "loaded true" when it took it,
-- and then every parameter's normalised value as Ardour sees it, once they
-- read EXPECTED ("RUIN 0.060000 VIBE ...") or after 20 seconds.
-- "track" makes the session of "create" without the plug-in (a musician then
-- inserts it in Ardour's window). "touch" opens the session, sets the
-- automation mode of the first plug-in's parameter ID to Touch and saves.
-- "values" opens the session and prints the first plug-in's type, every
-- parameter's normalised value and automation mode, and the points of ID's
-- automation list with their normalised values.
-- "inserted" makes ROUNDS sessions one after another, DIR/1 to DIR/ROUNDS,
-- each with a track "Input": it inserts the plug-in, sets it at once and
-- saves at once, as a script or a template does. "reopened" opens each of
-- them, prints "round N" and every parameter's normalised value, and saves
-- it again after two audio cycles, so that the plug-in's own state holds
-- the values it runs with.

local mode, dir, name = arg[1], arg[2], arg[3]

local function split (text, separator)
  local parts = {}
  for part in string.gmatch (text, "[^" .. separator .. "]+") do parts[#parts + 1] = part end
  return parts
end

-- The plug-in's control for a parameter ID: an LV2 property ("...:RUIN") or
-- a VST3 parameter ("Ruin").
local function control (insert, id)
  for p in insert:to_automatable ():all_automatable_params ():iter () do
    local ac = insert:to_automatable ():automation_control (p, false)
    local label = ac:name ()
    if label:sub (-#id - 1) == ":" .. id or label:upper () == id then return ac end
  end
  error ("no control for " .. id)
end

local ids = { "RUIN", "VIBE", "MIX", "WIDTH", "FREEZE" }

-- Every parameter's range is linear: the host's value from a normalised one
-- and back.
local function internal (ac, normalised)
  local desc = ac:desc ()
  return desc.lower + normalised * (desc.upper - desc.lower)
end

local function normalised (ac)
  local desc = ac:desc ()
  return (ac:get_value () - desc.lower) / (desc.upper - desc.lower)
end

AudioEngine:set_backend ("None (Dummy)", "", "")

-- A new 48 kHz session at 120 bpm with a stereo track "Input" that plays a
-- silent region of SECONDS; prints the region's files.
local function new_session_with_track (seconds)
  assert (create_session (dir, name, 48000), "cannot create the session")
  assert (Temporal.TempoMap.read ():tempo_at (Temporal.timepos_t (0)):quarter_notes_per_minute () == 120, "not 120 bpm")

  local track = Session:new_audio_track (2, 2, nil, 1, "Input", ARDOUR.PresentationInfo.max_order,
                                         ARDOUR.TrackMode.Normal, true):front ()
  local region = track:bounce_range (0, 48000 * seconds, ARDOUR.InterThreadInfo (), ARDOUR.LuaAPI.nil_proc (), false, "input")
  region:to_audioregion ():set_fade_in_active (false)
  region:to_audioregion ():set_fade_out_active (false)
  track:playlist ():add_region (region, Temporal.timepos_t (0), 1, false)
  for i = 0, 1 do print ("input " .. region:source (i):to_filesource ():path ()) end
  return track
end

local function first_plugin ()
  local route = Session:route_by_name ("Input")
  assert (not route:isnil (), "no track Input")
  local processor = route:nth_plugin (0)
  assert (not processor:isnil (), "no plug-in on the track")
  return processor:to_insert ()
end

-- The plug-in inserted first on the track, with its settings.
local function insert_plugin (track, kind, plugin_id, settings)
  local type = kind == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
  local plugin = ARDOUR.LuaAPI.new_plugin (Session, plugin_id, type, "")
  assert (not plugin:isnil (), "Ardour does not find the " .. kind .. " plug-in " .. plugin_id)
  track:add_processor_by_index (plugin, 0, nil, true)
  local insert = plugin:to_insert ()

  for _, setting in ipairs (split (settings, ",")) do
    local id, value = table.unpack (split (setting, "="))
    local ac = control (insert, id)
    ac:set_value (internal (ac, tonumber (value)), PBD.GroupControlDisposition.NoGroup)
  end
  return insert
end

local function values (insert)
  local shown = {}
  for _, id in ipairs (ids) do
    shown[#shown + 1] = string.format ("%s %.6f", id, normalised (control (insert, id)))
  end
  return shown
end

local function print_values (prefix, insert)
  for _, value in ipairs (values (insert)) do print (prefix .. "value " .. value) end
end

if mode == "create" then
  local kind, plugin_id, seconds, settings, automation = arg[4], arg[5], tonumber (arg[6]), arg[7], arg[8]
  local track = new_session_with_track (seconds)
  local insert = insert_plugin (track, kind, plugin_id, settings)

  local id, at, value = string.match (automation, "(%w+)@(%d+)=([%d.]+)")
  local ac = control (insert, id)
  local before, after = ac:get_value (), internal (ac, tonumber (value))
  local list = ac:alist ()
  list:set_interpolation (Evoral.InterpolationStyle.Discrete)
  list:add (Temporal.timepos_t (0), before, false, false)
  list:add (Temporal.timepos_t (tonumber (at)), after, false, false)
  list:add (Temporal.timepos_t (48000 * seconds), after, false, false)
  ac:set_automation_state (ARDOUR.AutoState.Play)
elseif mode == "render" then
  local output = arg[4]
  assert (load_session (dir, name), "cannot open the session")
  local track = Session:route_by_name ("Input"):to_track ()
  local insert = track:nth_plugin (0):to_insert ()

  print_values ("", insert)

  local length = tonumber (arg[5])
  local rendered = track:bounce_range (0, length, ARDOUR.InterThreadInfo (), track:main_outs (), false, output)
  for i = 0, 1 do print ("output " .. rendered:source (i):to_filesource ():path ()) end
  close_session () -- unsaved: each render starts from the session as created
  return
elseif mode == "presets" then
  local kind, plugin_id, labels = arg[4], arg[5], split (arg[6], "|")
  assert (create_session (dir, name, 48000), "cannot create the session")
  local track = Session:new_audio_track (2, 2, nil, 1, "Input", ARDOUR.PresentationInfo.max_order,
                                         ARDOUR.TrackMode.Normal, true):front ()
  local insert = insert_plugin (track, kind, plugin_id, "")
  local plugin = insert:plugin (0)

  for _, label in ipairs (labels) do
    if plugin:preset_by_label (label) then print ("preset " .. label) end
  end

  print ("loaded " .. tostring (plugin:load_preset (plugin:preset_by_label (labels[1]))))
  -- Ardour takes a VST3 preset's values when the plug-in asks it to reread
  -- them, from the plug-in's message thread.
  local until_time = ARDOUR.LuaAPI.monotonic_time () + 20000000
  while table.concat (values (insert), " ") ~= arg[7] and ARDOUR.LuaAPI.monotonic_time () < until_time do
    ARDOUR.LuaAPI.usleep (10000)
  end
  print_values ("", insert)
  close_session ()
  return
elseif mode == "inserted" then
  local kind, plugin_id, settings, rounds = arg[4], arg[5], arg[6], tonumber (arg[7])
  for round = 1, rounds do
    assert (create_session (dir .. "/" .. round, name, 48000), "cannot create the session")
    local track = Session:new_audio_track (2, 2, nil, 1, "Input", ARDOUR.PresentationInfo.max_order,
                                           ARDOUR.TrackMode.Normal, true):front ()
    insert_plugin (track, kind, plugin_id, settings)
    Session:save_state ("", false, false, false, false, false)
    close_session ()
  end
  return
elseif mode == "reopened" then
  for round = 1, tonumber (arg[4]) do
    assert (load_session (dir .. "/" .. round, name), "cannot open the session")
    print_values ("round " .. round .. " ", first_plugin ())
    assert (ARDOUR.LuaAPI.wait_for_process_callback (2, 60000), "no audio cycle")
    Session:save_state ("", false, false, false, false, false)
    close_session ()
  end
  return
elseif mode == "track" then
  new_session_with_track (tonumber (arg[4]))
elseif mode == "touch" then
  assert (load_session (dir, name), "cannot open the session")
  control (first_plugin (), arg[4]):set_automation_state (ARDOUR.AutoState.Touch)
elseif mode == "values" then
  assert (load_session (dir, name), "cannot open the session")
  local insert = first_plugin ()
  print ("type " .. (insert:type () == ARDOUR.PluginType.LV2 and "LV2" or "VST3"))
  print_values ("", insert)
  local ac = control (insert, arg[4])
  local modes = { [ARDOUR.AutoState.Off] = "Manual", [ARDOUR.AutoState.Play] = "Play",
                  [ARDOUR.AutoState.Write] = "Write", [ARDOUR.AutoState.Touch] = "Touch",
                  [ARDOUR.AutoState.Latch] = "Latch" }
  print ("mode " .. arg[4] .. " " .. tostring (modes[ac:automation_state ()]))
  local desc = ac:desc ()
  for event in ac:alist ():events ():iter () do
    print (string.format ("point %d %.6f", event.when:samples (), (event.value - desc.lower) / (desc.upper - desc.lower)))
  end
  close_session ()
  return
else
  error ("mode is create, render, presets, inserted, reopened, track, touch or values, not " .. tostring (mode))
end

Session:save_state ("", false, false, false, false, false)
close_session ()
