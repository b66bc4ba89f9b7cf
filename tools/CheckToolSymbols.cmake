# cmake -DNM=<nm> -DCLASSES="A|B..." [-DALLOW="<regex>"] -DTOOLS="<path>;<path>..." -P CheckToolSymbols.cmake
# The content tools link what cooking needs - each reflected class's schema -
# and none of the game's behaviour, the engine's renderer or the sound
# engine: no symbol of a member of the CLASSES (a regular expression of
# class names, e.g. Game, MainScreen, the HUD, the mission, TovrinRenderer,
# SoundEngine) may be in them. Fails naming each tool, how many such symbols
# it holds and the first few. ALLOW (optional) is a regular expression of
# symbols that may stay, e.g. the classes' descriptors when only their
# behaviour must be absent.
set(forbidden "(^|[ (,<*&])(${CLASSES})::")
set(failures "")
foreach(tool ${TOOLS})
  execute_process(COMMAND ${NM} -C ${tool} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    string(APPEND failures "  ${tool}: nm failed (${status})\n")
    continue()
  endif()
  string(REPLACE ";" "," symbols "${symbols}")
  string(REPLACE "\n" ";" lines "${symbols}")
  set(found "")
  foreach(line ${lines})
    if(line MATCHES "${forbidden}" AND NOT (DEFINED ALLOW AND line MATCHES "${ALLOW}"))
      string(REGEX REPLACE "^[0-9a-f]* *[A-Za-z] " "" name "${line}")
      list(APPEND found "${name}")
    endif()
  endforeach()
  list(LENGTH found count)
  if(count GREATER 0)
    list(SUBLIST found 0 5 shown)
    string(REPLACE ";" "\n      " shown "${shown}")
    get_filename_component(name ${tool} NAME)
    string(APPEND failures "  ${name}: ${count} symbols, e.g.\n      ${shown}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "content tools that carry members of ${CLASSES}:\n${failures}")
endif()
list(LENGTH TOOLS count)
message(STATUS "${count} content tools carry no member of ${CLASSES}")
