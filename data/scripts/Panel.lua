-- A panel and a sequence built by a script (tessary --scene Demo --script
-- common/scripts/Panel). The panel is a UI tree made here: a dark card with a
-- title text and three lamps, laid over the game's screen. The sequence is
-- made here too: one track of three steps, each raising a global semaphore,
-- with waits between them. The panel follows the sequence: each lamp turns
-- green once its step has run, and when the sequence has ended the card
-- slides down and its title says so. The frames show the card, the lamps
-- lighting one by one and the slide.

-- The panel goes on the active UI screen; without one (the demo scene shows
-- its own main screen) the script makes a screen of its own, kept in a
-- global so the script holds it as long as it runs.
local screen = gGame:GetActiveUIScreen()
if not screen then
  PanelScreen = UIScreen()
  PanelScreen:SetName("ScriptScreen")
  gGame:SetActiveUIScreen(PanelScreen)
  screen = gGame:GetActiveUIScreen()
  gConsole:Print(string.format("Panel.lua: made the active screen %s", tostring(screen and screen:GetName())))
end

-- The card: a plain element draws a quad of its size and colour. It is the
-- script's (the call form); once in the screen's tree it is the tree's.
local card = UIElement()
card:SetName("ScriptPanel")
card:SetPosition(24, 24)
card:SetSize(320, 120)
card:SetLinearColor(0.1, 0.1, 0.35, 0.9)
screen:AddChild(card)

local title = UIText("Panel.lua: waiting for the sequence", "DejaVuSans.ttf", 18)
title:SetName("ScriptPanelTitle")
title:SetPosition(12, 10)
title:SetColorMode(UICOLOR_STATIC)
title:SetLinearColor(1, 1, 1, 1)
card:AddChild(title)

-- The lamps, red until their step runs; the script keeps them by pointers.
local lamps = {}
for i = 1, 3 do
  local lamp = UIElement()
  lamp:SetName("ScriptPanelLamp" .. i)
  lamp:SetPosition(12 + (i - 1) * 104, 56)
  lamp:SetSize(92, 52)
  lamp:SetLinearColor(0.8, 0.05, 0.05, 1)
  card:AddChild(lamp)
  lamps[i] = LuaUIPointer:Instance(lamp)
end
gConsole:Print(string.format("Panel.lua: the panel %s has %d lamps (element %d)", card:GetName(), #lamps,
  card:GetId()))

-- The sequence: three steps one second apart, each raising its semaphore.
gSequenceSpawner:BeginSequenceSpawn("PanelScripted")
gSequenceSpawner:AppendTrack("Lamps")
for i = 1, 3 do
  if i > 1 then
    gSequenceSpawner:AppendAction("SequenceActionWait")
    gSequenceSpawner:AppendActionParam("Time", "1")
  end
  gSequenceSpawner:AppendAction("SequenceActionRaiseGlobalSemaphore")
  gSequenceSpawner:AppendActionParam("Semaphore", "PanelStep" .. i)
end
-- A parameter the action does not take is refused, and the script sees it.
local refused = not gSequenceSpawner:AppendActionParam("Time", "soon")
gSequenceSpawner:EndSequenceSpawn()
gConsole:Print(string.format("Panel.lua: the sequence PanelScripted has %d tracks; a wrong parameter was %s",
  gSequenceSystem:GetTracksCount(gSequenceSystem:GetSequenceIndex("PanelScripted")), refused and "refused" or "taken"))

local lit = 0
local finished = false
function PanelWatch()
  for i = lit + 1, 3 do
    if not gSequenceSystem:IsGlobalSemaphoreRaised("PanelStep" .. i) then
      break
    end
    local lamp = lamps[i]:Get()
    if lamp then
      lamp:ChangeLinearColor(0.25, 0.05, 0.85, 0.1, 1, 0, 0)
    end
    lit = i
    gConsole:Print(string.format("Panel.lua: step %d ran, lamp %d lit", i, i))
  end
  if not finished and lit == 3 and not gSequenceSystem:IsSequenceRunning("PanelScripted") then
    finished = true
    title:SetText("Panel.lua: the sequence has ended")
    card:Move2(0.5, 24, 200, UIACTIONFLAG_SINE, 0)
    gConsole:Print("Panel.lua: the sequence has ended; the panel slides down")
    return
  end
  gGame:ScheduleScriptCall("PanelWatch()", 1 / 15, SCRIPTCALL_GAMETIME)
end

-- The level starts its own sequences first (starting them stops every other).
function PanelStart()
  gSequenceSystem:StartSequence("PanelScripted")
  gConsole:Print("Panel.lua: the sequence PanelScripted runs")
  PanelWatch()
end
gGame:ScheduleScriptCall("PanelStart()", 0.5, SCRIPTCALL_GAMETIME)
