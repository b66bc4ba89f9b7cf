-- The demo's script (tessary --script common/scripts/Demo). It reads the
-- yard's entities, raises the camera's target so the camera looks from
-- higher up, plays a sound entry, and schedules calls on the game clock: it
-- takes the fuel barrel of the yard and rolls it round a circle next to
-- where it stood, hopping a little, one step every 1/15 s of game time, so
-- the frames show it moving, and reports after two seconds of game time how
-- much time passed. It holds the barrel by a LuaEntityPointer, so it stops
-- by itself when the barrel is destroyed. It also makes a crate again from
-- its template's GUID, gathers the entities standing next to a crate, and
-- watches the barrel's starting place with a vicinity monitor, which tells
-- when the barrel leaves it and when it comes back. And it defines a
-- sequence action class of its own, builds a sequence of such steps with
-- waits between them, logs the steps and runs the sequence.

-- Reading entities: the yard's crates and what the scene root holds.
local crates = {}
for _, name in ipairs({"Crate01", "Crate02", "Crate03"}) do
  local crate = gEntityManager:FindEntityByName(name)
  if crate then
    local p = crate:GetGlobalPosition()
    crates[#crates + 1] = string.format("%s at (%g, %g)", crate:GetName(), p.x, p.z)
  end
end
gConsole:Print(string.format("Demo.lua: the yard holds %s; the scene root has %d entities",
  table.concat(crates, ", "), gEntityManager:GetRootEntity():GetChildrenCount()))

-- Template GUIDs: a crate made from Crate01's template GUID, removed again.
local crate1 = gEntityManager:FindEntityByName("Crate01")
if crate1 then
  local copy = gEntityManager:CreateEntityInGame(crate1:GetTemplateGUID(), nil)
  gConsole:Print(string.format("Demo.lua: Crate01's template GUID makes a %s",
    copy and copy:GetTemplateName() or "nothing"))
  if copy then
    copy:DeleteMe()
  end
  -- Gathering: the crates standing within 3 of Crate01 (measured in the x-z plane).
  local gatherer = NearEntitiesGatherer:Instance()
  gatherer:Init(4294967295, crate1:GetGlobalPosition(), 3)
  local near = {}
  for i = 0, gatherer:GetEntitiesNumber() - 1 do
    local entity = gatherer:GetEntity(i)
    if entity and string.find(entity:GetName(), "^Crate") then
      near[#near + 1] = entity:GetName()
    end
  end
  table.sort(near)
  gConsole:Print("Demo.lua: the crates within 3 of Crate01: " .. table.concat(near, ", "))
end

-- Moving the camera: it follows CameraTarget; raised, the view comes from higher up.
local cameraTarget = gEntityManager:FindEntityByName("CameraTarget")
if cameraTarget then
  local p = cameraTarget:GetLocalPosition()
  cameraTarget:SetLocalPosition3(p.x, p.y + 2, p.z)
  gConsole:Print(string.format("Demo.lua: the camera target rises to %g", cameraTarget:GetLocalPosition().y))
end

-- Playing a sound: a named entry of the sound table.
local soundId = gSoundEntriesContainer:PlaySoundEntry("MainScreenButtonPressed")
gConsole:Print(string.format("Demo.lua: played the sound entry MainScreenButtonPressed (%s)",
  soundId ~= 0 and "playing" or "sound off"))

-- Scheduling: a report after two seconds of game time, measured with Time records.
local started = Time:Instance(gGame:GetGameTime())
function DemoReport()
  gConsole:Print(string.format("Demo.lua: %.1f s of game time later the barrel is still rolling",
    gGame:GetGameTime():ElapsedTime(started)))
end
gGame:ScheduleScriptCall("DemoReport()", 2, SCRIPTCALL_GAMETIME)

-- A sequence built by the script. DemoStep is an action class of this
-- script with two parameters; the steps are listed one after another with
-- waits between them. The first step takes no time, so the steps after it
-- run in a track of their own; the waits become start times, which hold the
-- second step back until 1 s and the third until 2 s into the run.
-- Defining the class between BeginLuaActionsSync and EndLuaActionsSync lets
-- the script run again without doubling its parameters.
gSequenceActionFactory:BeginLuaActionsSync()
local stepClass = gSequenceActionFactory:RegisterLuaSequenceActionClass("DemoStep", "", false, "Demo.lua")
gSequenceActionFactory:AddLuaSequenceActionParam(stepClass, "Say", "string")
gSequenceActionFactory:AddLuaSequenceActionParam(stepClass, "Number", "int")
gSequenceActionFactory:EndLuaActionsSync()

gSequenceSpawner:BeginSequenceSpawn("DemoScripted")
gSequenceSpawner:AppendTrack("Steps")
for _, step in ipairs({
  {"DemoStep", {Say = "the convoy sets off", Number = "1", Time = "0"}},
  {"SequenceActionWait", {Time = "1"}},
  {"DemoStep", {Say = "the convoy reaches the bridge", Number = "2", Time = "0.5"}},
  {"SequenceActionWait", {Time = "0.5"}},
  {"DemoStep", {Say = "the convoy is home", Number = "3", Time = "0.5"}},
}) do
  if gSequenceSpawner:AppendAction(step[1]) then
    for name, value in pairs(step[2]) do
      gSequenceSpawner:AppendActionParam(name, value)
    end
  end
end
gSequenceSpawner:EndSequenceSpawn()

-- The built sequence as the sequence system holds it: the tracks, and each
-- step's parameters and start time ("Minimal start time", after its own two).
local sequence = gSequenceSystem:GetSequenceIndex("DemoScripted")
for t = 0, gSequenceSystem:GetTracksCount(sequence) - 1 do
  for a = 0, gSequenceSystem:GetActionsCount(sequence, t) - 1 do
    gConsole:Print(string.format("Demo.lua: scripted step %d \"%s\" in track %s at %.1f s (%s)",
      gSequenceSystem:GetIntParamValue(sequence, t, a, 1), gSequenceSystem:GetStringParamValue(sequence, t, a, 0),
      gSequenceSystem:GetTrackName(sequence, t), gSequenceSystem:GetFloatParamValue(sequence, t, a, 3),
      gSequenceSystem:GetActionName(sequence, t, a)))
  end
end
-- It starts once the level has started its own sequences (starting them
-- stops every sequence that runs), and is watched until it ends.
local sequenceStarted = Time:Instance()
function DemoSequenceStart()
  sequenceStarted:Set(gGame:GetGameTime())
  gSequenceSystem:StartSequence("DemoScripted")
  gConsole:Print(string.format("Demo.lua: the scripted sequence DemoScripted runs (%s)",
    tostring(gSequenceSystem:IsSequenceRunning("DemoScripted"))))
  gGame:ScheduleScriptCall("DemoSequenceWatch()", 1 / 15, SCRIPTCALL_GAMETIME)
end
function DemoSequenceWatch()
  if gSequenceSystem:IsSequenceRunning("DemoScripted") then
    gGame:ScheduleScriptCall("DemoSequenceWatch()", 1 / 15, SCRIPTCALL_GAMETIME)
    return
  end
  gConsole:Print(string.format("Demo.lua: the scripted sequence DemoScripted finished after %.1f s of game time",
    gGame:GetGameTime():ElapsedTime(sequenceStarted)))
end
gGame:ScheduleScriptCall("DemoSequenceStart()", 0.5, SCRIPTCALL_GAMETIME)

local barrel = LuaEntityPointer:Instance(gEntityManager:FindEntityByName("Barrel01"))
if barrel:IsNull() then
  gConsole:PrintError("Demo.lua: the scene has no Barrel01")
  return
end

local home = barrel:Get():GetLocalPosition()
local radius = 3
local angle = 0

-- Watching the barrel's starting place: every step tells whether the barrel
-- came near it or went away from it since the step before.
local monitor = EntitiesVicinityMonitor:Instance()
monitor:Init(4294967295)
monitor:AddTestPosition(barrel:Get():GetGlobalPosition(), 1.5)
monitor:CalculateEntitiesVicinityChange()
local function BarrelIn(count, entityAt)
  for i = 0, count - 1 do
    if rawequal(entityAt(i), barrel:Get()) then
      return true
    end
  end
  return false
end

function DemoStep()
  local entity = barrel:Get()
  if not entity then
    gConsole:Print("Demo.lua: the barrel is gone")
    return
  end
  angle = angle + 0.12
  if angle >= 2 * math.pi and angle - 0.12 < 2 * math.pi then
    gConsole:Print("Demo.lua: the barrel has rolled a full circle")
  end
  local hop = 0.4 * math.abs(math.sin(angle * 3))
  entity:SetLocalPosition3(home.x + radius * (math.cos(angle) - 1), home.y + hop, home.z + radius * math.sin(angle))
  entity:SetLocalRotation3(0, -math.deg(angle), 0)
  monitor:CalculateEntitiesVicinityChange()
  if BarrelIn(monitor:GetEntitiesChangedToFarNumber(), function(i) return monitor:GetEntityChangedToFar(i) end) then
    gConsole:Print("Demo.lua: the barrel left its starting place")
  end
  if BarrelIn(monitor:GetEntitiesChangedToNearNumber(), function(i) return monitor:GetEntityChangedToNear(i) end) then
    gConsole:Print("Demo.lua: the barrel is back at its starting place")
  end
  gGame:ScheduleScriptCall("DemoStep()", 1 / 15, SCRIPTCALL_GAMETIME)
end

gConsole:Print("Demo.lua: rolling Barrel01 round the yard")
-- The settings the options screens would show, read through the settings helper.
gConsole:Print(string.format("Demo.lua: settings: platform %s, graphics quality %d, subtitles shown %s",
  gConfigHelper:GetPlatformString(), gConfigHelper:GetGFXQualityLevel(), tostring(gConfigHelper:ShouldDisplaySubtitles())))
-- The game's own script functions: the rotating shield tower's angle search,
-- with one covered sector of twelve and attackers at 10 and 20 degrees.
local cover = {true, false, false, false, false, false, false, false, false, false, false, false}
gConsole:Print(string.format("Demo.lua: a shield attacked from 10 and 20 degrees turns to %d (game entity types from %d)",
  vkt2_towerRotoShield_ComputeMaxCoverAngle(0, {10, 20}, cover, 30), ENTITY_VKT_TOWERMARKER))
DemoStep()
