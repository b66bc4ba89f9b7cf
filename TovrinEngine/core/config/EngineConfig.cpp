/*
 * Lists the user settings for the reflection system on top of those of CoreConfig, and edits the
 * two tables among them, control rows and key binds. The control methods reach their array through
 * Row; writing past a row's end lengthens it, while reading past the end changes nothing.
 * SetKeyBind keeps the binds in ascending key code order with one entry per key, and its own
 * search depends on that order.
 */
#include "core/config/EngineConfig.h"

#include "core/config/Languages.h"
#include "core/reflection/PropertyTemplates.h"

TOVRIN_CLASS_DESCRIPTOR(EngineConfig, "EngineConfig", CoreConfig)
{
    using C = EngineConfig;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_STRING>("Repository path", &C::repositoryPath_,
                                                 PROPERTYFLAG_PATH | PROPERTYFLAG_ENGINE_MAINTAINED));
    d->AddProperty(MakeGroup("Input"));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Mouse sensitivity", &C::mouseSensitivity_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Invert mouse", &C::invertMouse_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Input mode", &C::inputMode_));
    d->AddProperty(MakeGroup("Renderer"));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Full screen mode", &C::fullScreenMode_));
    d->AddProperty(MakeEmbeddedProperty("Renderer config", &C::rendererConfig_));
    d->AddProperty(MakeGroup("Sound"));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Music volume", &C::musicVolume_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("SFX volume", &C::sfxVolume_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Voice volume", &C::voiceVolume_));
    d->AddProperty(MakeGroup("Network"));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Port", &C::port_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("EnableCloud", &C::enableCloud_));
    d->AddProperty(MakeGroup("Language"));
    // Both languages use the same name table, so a given number means the same language in either
    // setting.
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Text language", &C::textLanguage_, kLanguageNames));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Voice language", &C::voiceLanguage_, kLanguageNames));
    d->AddProperty(
        MakeProperty<PROPERTY_UNSIGNED_CHAR>("Subtitle mode", &C::subtitleMode_, PROPERTYFLAG_ENGINE_MAINTAINED));
    d->AddProperty(MakeGroup("Debug"));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Render triggers", &C::renderTriggers_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Render pathfinder debug", &C::renderPathfinderDebug_));
    d->AddProperty(MakeGroup("Controls"));
    d->AddProperty(MakeEmbeddedArrayProperty("GamePad Control", &C::gamePadControl_));
    d->AddProperty(MakeEmbeddedArrayProperty("Mouse Control", &C::mouseControl_));
    d->AddProperty(MakeEmbeddedArrayProperty("Keyboard Control", &C::keyboardControl_));
    d->AddProperty(MakeEmbeddedArrayProperty("DIPad Control", &C::diPadControl_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Control established", &C::controlEstablished_));
    d->AddProperty(MakeGroup("Misc"));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Console show commands", &C::consoleShowCommands_));
    d->AddProperty(MakeEmbeddedArrayProperty("Key binds", &C::keyBinds_));
    d->AddProperty(MakeEmbeddedProperty("Console history", &C::consoleHistory_));
    d->AddProperty(MakeProperty<PROPERTY_STATICBITVECTOR>("In game profilers", &C::inGameProfilers_));
    d->AddProperty(MakeProperty<PROPERTY_STATICBITVECTOR>("Editor profilers", &C::editorProfilers_));
    d->AddProperty(MakeGroup("iPhone"));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Push notifications", &C::pushNotifications_));
}

// --- controls -----------------------------------------------------------------------

DynArray<ControlEntry>& EngineConfig::Row(int row)
{
    switch (row) {
    case CONTROLROW_GAMEPAD: return gamePadControl_;
    case CONTROLROW_MOUSE: return mouseControl_;
    case CONTROLROW_KEYBOARD: return keyboardControl_;
    case CONTROLROW_DIPAD: return diPadControl_;
    // Any number outside 0 to 3 lands here, so row 4, -1 and 9 all share the extra row and the
    // returned reference is valid for every argument.
    default: return extraControl_;
    }
}

const DynArray<ControlEntry>& EngineConfig::GetControlRow(int row) const
{
    // Row only selects an array and changes nothing, so casting const away lets one switch serve
    // both readers and writers.
    return const_cast<EngineConfig*>(this)->Row(row);
}

ControlEntry EngineConfig::GetControl(int row, int column) const
{
    const DynArray<ControlEntry>& entries = GetControlRow(row);
    // Answers by value, so a missing column gives a fresh zero pair without lengthening the row.
    if (column < 0 || column >= entries.Count())
        return ControlEntry();
    return entries[column];
}

void EngineConfig::SetControlPrimary(int row, int column, uint32_t value)
{
    if (column < 0)
        return;
    DynArray<ControlEntry>& entries = Row(row);
    // The row must be long enough before the entry is written. Column 2 in a row of one entry
    // resizes it to 3, and column 1 is left as a zero pair; a longer row keeps its length.
    if (entries.Count() < column + 1)
        entries.Resize(column + 1);
    entries[column].primary = value;
}

void EngineConfig::SetControlSecondary(int row, int column, uint32_t value)
{
    if (column < 0)
        return;
    DynArray<ControlEntry>& entries = Row(row);
    if (entries.Count() < column + 1)
        entries.Resize(column + 1);
    // The entry's primary value is left alone, so the two setters may be called in either order
    // for the same column.
    entries[column].secondary = value;
}

void EngineConfig::ClearControls(int row)
{
    // Until a setter lengthens the row again, GetControl answers zeros for all its columns.
    Row(row).Release();
}

// --- key binds ------------------------------------------------------------------------

void EngineConfig::SetKeyBind(uint32_t keyCode, const char* command)
{
    // An empty command is folded into null, so that a single test below decides between binding
    // and removing.
    if (command && !command[0])
        command = nullptr;
    // Stops at the first entry whose code is not below keyCode, which is either the key's own bind
    // or the place for a new one. With codes 10, 20 and 30, key 20 stops at 1, key 25 at 2 and key
    // 40 at 3, the end.
    int at = 0;
    while (at < keyBinds_.Count() && keyBinds_[at].keyCode < keyCode)
        ++at;
    // The range test must come first, since the search may have stopped one past the last entry.
    const bool bound = at < keyBinds_.Count() && keyBinds_[at].keyCode == keyCode;
    if (bound) {
        if (command)
            keyBinds_[at].command.Set(command);
        else
            keyBinds_.RemoveAt(at);
        return;
    }
    // Removing a key that has no bind changes nothing.
    if (!command)
        return;
    KeyBindDef bind;
    bind.keyCode = keyCode;
    bind.command.Set(command);
    // Inserting at the stopping place keeps the codes ascending: 25 goes in before 30.
    keyBinds_.Insert(at, bind);
}

void EngineConfig::RemoveAllKeyBinds()
{
    keyBinds_.Release();
}
