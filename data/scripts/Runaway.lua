-- Scripts that would never end (tessary --script common/scripts/Runaway): a
-- loop without end, and a pattern whose matching backtracks without end. The
-- engine stops each call at its instruction budget and reports it as a script
-- error ("script stopped: it ran beyond its instruction budget"); the game
-- runs on, and the call scheduled below still comes.

function RunawayLoop()
  gConsole:Print("Runaway.lua: a loop that never ends")
  local turns = 0
  while true do
    turns = turns + 1
  end
end

function RunawayPattern()
  gConsole:Print("Runaway.lua: a pattern that backtracks without end")
  string.rep("a", 60):find(string.rep(".-", 20) .. "b")
end

function RunawayGoesOn()
  gConsole:Print("Runaway.lua: the game goes on")
end

gGame:ScheduleScriptCall("RunawayLoop()", 0.1, SCRIPTCALL_GAMETIME)
gGame:ScheduleScriptCall("RunawayPattern()", 0.2, SCRIPTCALL_GAMETIME)
gGame:ScheduleScriptCall("RunawayGoesOn()", 1, SCRIPTCALL_GAMETIME)
