-- The demo's script (tessary --script common/scripts/Demo): it takes the
-- fuel barrel of the yard and rolls it round a circle next to where it
-- stood, hopping a little, one step every 1/15 s of game time, so the
-- frames show it moving. It holds the barrel by a LuaEntityPointer, so it
-- stops by itself when the barrel is destroyed.

local barrel = LuaEntityPointer:Instance(gEntityManager:FindEntityByName("Barrel01"))
if barrel:IsNull() then
  gConsole:PrintError("Demo.lua: the scene has no Barrel01")
  return
end

local home = barrel:Get():GetLocalPosition()
local radius = 3
local angle = 0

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
