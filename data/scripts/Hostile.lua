-- Scripts that try to break the game (tessary --script common/scripts/Hostile):
-- each call below ends as a script error, or is refused with a line, and the
-- game runs on; the call scheduled last still comes ("Hostile.lua: the game
-- goes on").

function HostileDeleteView()
  -- A matrix row is a view into the matrix: not the script's to delete.
  Matrix:Instance().v[1]:delete()
end

function HostileKeepView()
  -- A row kept after its matrix is dropped keeps the matrix alive.
  local m = Matrix:Instance()
  local row = m.v[1]
  m = nil
  collectgarbage()
  row.x = 42
  gConsole:Print("Hostile.lua: the kept row reads " .. row.x)
end

function HostileDisguise()
  -- A record class as the base of an engine class's name is refused.
  gLua:RegisterClass("LightEntity", "Vector")
end

function HostileRoot()
  gEntityManager:GetRootEntity():DeleteMe()
  gEntityManager:DestroyEntity(gEntityManager:GetRootEntity())
end

function HostileMemory()
  local s = string.rep("x", 2 ^ 30)
end

function HostileRecords()
  local kept = {}
  for i = 1, 3e6 do
    kept[i] = Vector:new_local(i, 0, 0)
  end
end

rescheduled = 0

function HostileReschedule()
  -- Three calls just under a call's budget, again every frame (for ten
  -- turns here): the frame's budget stops the third.
  local n = 0
  for i = 1, 4500000 do
    n = n + i
  end
  rescheduled = rescheduled + 1
  if rescheduled < 30 then
    gGame:ScheduleScriptCall("HostileReschedule()", 0, SCRIPTCALL_GAMETIME)
  end
end

function HostileGlobals()
  setfenv(0, setmetatable({}, {__index = function() while true do end end}))
end

function HostileGoesOn()
  gConsole:Print("Hostile.lua: the game goes on")
end

gGame:ScheduleScriptCall("HostileDeleteView()", 0.1, SCRIPTCALL_GAMETIME)
gGame:ScheduleScriptCall("HostileKeepView()", 0.1, SCRIPTCALL_GAMETIME)
gGame:ScheduleScriptCall("HostileDisguise()", 0.1, SCRIPTCALL_GAMETIME)
gGame:ScheduleScriptCall("HostileRoot()", 0.1, SCRIPTCALL_GAMETIME)
gGame:ScheduleScriptCall("HostileMemory()", 0.2, SCRIPTCALL_GAMETIME)
gGame:ScheduleScriptCall("HostileRecords()", 0.3, SCRIPTCALL_GAMETIME)
gGame:ScheduleScriptCall("HostileGlobals()", 0.4, SCRIPTCALL_GAMETIME)
gGame:ScheduleScriptCall("HostileReschedule()", 0.5, SCRIPTCALL_GAMETIME)
gGame:ScheduleScriptCall("HostileReschedule()", 0.5, SCRIPTCALL_GAMETIME)
gGame:ScheduleScriptCall("HostileReschedule()", 0.5, SCRIPTCALL_GAMETIME)
gGame:ScheduleScriptCall("HostileGoesOn()", 1.5, SCRIPTCALL_GAMETIME)
