// The script API's names, class by class, as the engine's modules are to
// bind them (core, entities, sound, network, math, keys, cameras, character
// controller, UI and delegate): each name listed as bound is callable (a
// function, or a readable variable or constant) in a state with the engine's
// modules in their open order; each name listed as not bound yet is absent,
// so the two lists stay the truth about what scripts can call.

#include "Engine/scripting/EngineScriptBindings.h"
#include "script/LuaWrapper.h"
#include "script/ScriptBindingModules.h"

#include <tolua++.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks the names scripts can use against hand-kept lists, in a real Lua state started anew for
// each test. The tables hold names separated by spaces; Words splits them and the tests walk the
// results. For a class member, Knows runs a small Lua chunk that looks on the class and then on an
// object made from it, and HasGetter looks through the C API when the chunk finds nothing.
// Constants take a shorter path: a one-line chunk reads the value and its type is tested. Both
// paths share one Lua stack, so Knows and HasGetter pop what they push.
struct ClassNames {
    // The name of the Lua global, not necessarily of the C++ class. Knows pastes it into Lua
    // source and HasGetter looks it up as a global, so it must be spelled exactly as scripts write
    // it.
    const char* className;
    // The compiler joins literals on successive lines without a gap, so a literal that is
    // continued must end in a space. Without it, 'ZeroVolumeRange ' followed by
    // 'StereoSoundChannelDistance' would become one long name, and the test would report that name
    // as not bound.
    const char* bound;     // space-separated
    // Names whose absence is asserted. When a binding for one of them is added, the test fails
    // until the name is moved to the bound list, so the table has to change together with the
    // bindings.
    const char* notBound;  // space-separated
};

// One row per class. Row order and word order have no effect on the result, as each name is probed
// separately. A name may be a method, a constant of the class or a variable of its objects; the
// lists do not distinguish them, because Knows tries these forms in turn. A name listed twice is
// simply probed and counted twice.
const ClassNames kClasses[] = {
    {"TovrinEngine", "ActivateExternalBrowser", ""},
    {"LuaWrapper", "RegisterClass ExecuteFile ReportMemoryStats ResetReplication ProfilerCommand DumpLuaStackToConsole",
     ""},
    {"OutlineParams",
     "new new_local delete Instance SetGammaSpaceColorHostile SetGammaSpaceColorFriendly SetGammaSpaceColorNeutral "
     "SetGammaSpaceColorHero SetDilateKernelSize SetSoftness",
     ""},
    {"Game",
     "IsFinalBuild SwitchScene IsLastSwitchedSceneEqual IsActive Quit TexMemLog FontMemLog GeoMemLog ToggleFSE "
     "ToggleFXAA ToggleSSAO SetBlockRenderingMask SetExtraFSEFlags SetOutlineParams RevertToDefaultOutlineParams "
     "SetOutlineMask SetOutlineMaskStr RequestScreenResoultionChange SetTimeMultiplier Pause Pause2 IsPaused "
     "EnablePause GetGameTime GetSmoothGameTime GetElapsedGameTime GetSmoothElapsedGameTime GetNonPausedGameFrame "
     "GetNonPausedGameplayFrame ResetGameTime ResetSmoothGameTime GetCurrentFrame SetUserPause IsUserPaused "
     "EnableGameplayPause PauseGameplay PauseGameplay2 IsGameplayPaused GetGameplayTime GetSmoothGameplayTime "
     "GetElapsedGameplayTime GetGameplayTimer ResetGameplayTime ResetSmoothGameplayTime ScheduleScriptCall "
     "DeleteScriptCalls MarkCurrentSceneAsNonGameplay GetMouseWheel GetMouseDoubleClickTime IsMouseButtonPressed "
     "IsMouseButtonPressedForTheFirstTime IsMouseButtonReleasedForTheFirstTime IsKeyPressed "
     "IsKeyPressedForTheFirstTime "
     "GetCursorPosition SetCursorPosition IsCursorOnGameWindow EnableHardwareCursor IsHardwareCursorEnabled "
     "SetHardwareCursor GetScreenAspect ScreenPointToWorld LoadScreenPointProjectedOnWorldPlane "
     "WorldPositionToScreenPoint IsXControllerPresent GetXControllerAnalogInput GetXControllerLeftTriggerInput "
     "GetXControllerRightTriggerInput IsXControllerKeyPressed IsXControllerKeyPressedForTheFirstTime "
     "EnableControllerInput IsDIControllerPresent AppendDIDeviceName AppendDIKeyName GetDIControllerAnalogInput "
     "GetNewTap GetNewTapForUIElement IsTapWithinUIElement GetNextReleasedTap IsTapStillActive GetTapPosition "
     "CancelTapAsClick MarkTapRetrieved SetActiveUIScreen GetActiveUIScreen SetPreFSEUIScreen GetPreFSEUIScreen "
     "SetLoadingUIScreen IsStandaloneBuild IsGameConsoleActive AppendGameConsoleLine BindKey RemoveAllKeyBinds "
     "GetCameraController",
     ""},
    {"SequenceSystem",
     "Enable StartSequence StopAllSequences Log GetSequenceCount GetSequenceIndex GetSequenceName GetTracksCount "
     "GetTrackName GetActionsCount GetActionName GetParamCount GetParamName GetParamType GetBoolParamValue "
     "GetIntParamValue GetFloatParamValue GetStringParamValue IsSequenceDisabled IsActionDisabled",
     ""},
    {"SequenceActionFactory",
     "RegisterLuaSequenceActionClass AddLuaSequenceActionParam BeginLuaActionsSync EndLuaActionsSync IsOutdated "
     "SetOutdated AddSequenceActionLookupParamName",
     ""},
    {"SequenceSpawner",
     "BeginSequenceSpawn AppendTrack AppendAction AppendActionParam EndSequenceSpawn GetLuaSequenceFilename", ""},
    {"GameConsole", "Print PrintWarning PrintError Toggle Show Hide Cls", ""},
    {"Time", "ZERO Instance Set Log ToSeconds LoadHardwareTime ElapsedTime Add Sub Mul", ""},
    {"EngineTimer", "GetSystemTime GetElapsedSystemTime GetSystemFrame", ""},
    {"GameTimer",
     "Instance Reset ResetTime Tick GetGameTime GetElapsedGameTime GetCurrentFrame GetNonPausedFrame Pause IsPaused "
     "EnablePause",
     ""},
    {"Profiler", "EnableProfiler DisableProfiler", ""},
    {"ShaderManager", "ReloadShaders", ""},
    {"LUAConfigHelper",
     "SaveConfig GetProgramMagic ToggleShadows ToggleVSync DumpTraceFile GetPlatformString IsHDMode GetScreenModeCount "
     "GetScreenModeDesc GetScreenMode SetScreenMode GetScreenResolutionScale SetScreenResolutionScale "
     "GetGFXQualityLevel SetGFXQualityLevel GetBrightness SetBrightness GetZoom SetZoom GetScreenScaleX "
     "GetScreenScaleY SetScreenScaleX SetScreenScaleY ApplySeriousGFXSettings EnableConsole GetMusicVolume "
     "GetSFXVolume GetVoiceVolume SetMusicVolume SetSFXVolume SetVoiceVolume SetVolumes GetLanguage SetLanguage "
     "GetSubtitles SetSubtitles ShouldDisplaySubtitles GetLanguageNameIfAvailable AppendKeyName GetNetworkPort "
     "SetNetworkPort GetInputMode SetInputMode GetFirstPressedKey GetFirstPressedXControllerButton "
     "GetFirstPressedDIControllerButton RemoveAllControls GetControlDefinitionEstablished "
     "SetControlDefinitionEstablished SetPrimaryControl SetSecondaryControl GetControl IsKeyOrButtonPressed "
     "IsKeyOrButtonPressedForTheFirstTime IsKeyOrButtonReleasedForTheFirstTime XBoxIsPlayerLoggedIn "
     "XBoxDisplaySigninUI CheckIfFileExists",
     ""},
    {"LuaUnicodeString", "new new_local Instance Clear AppendChar RemoveLastChar", ""},
    // The sound module.
    {"SoundParamWrapper",
     "LoadDefaults DEFAULT Instance Flags Class Volume FrequencyRatio Channel LoopCount FullVolumeRange "
     "ZeroVolumeRange "
     "StereoSoundChannelDistance DopplerFactor StartDelay StreamingBufferSize",
     ""},
    {"SoundEngine",
     "LogSoundMemoryPool EvictSoundMemoryPool LogActiveSoundInstances SetChannelVolume SetChannelFrequencyRatio "
     "PlaySystemSound PlayLocalizedVoice StopSound ExitLoop PauseSound ResumeSound SetVolume SetFrequencyRatio "
     "SetLoopFile",
     ""},
    {"SoundEntryParams",
     "Instance AddSound RemoveAllSounds Volume RangeMin RangeMax Pitch RandomDelay RandomVar Attenuate Loop Important",
     ""},
    {"SoundEntriesContainer",
     "PlaySoundEntry AddSoundEntry RemoveAllSoundEntries SetSoundEntriesNameSuffix GetSoundEntriesNameSuffix "
     "EnableSoundsPlay SetSoundEntriesDefaultRanges GetSoundEntrySoundsNumber GetSoundEntrySound IsSoundEntryLooped "
     "GetSoundEntryRandomTimeValues",
     ""},
    // The entity module.
    {"LOSResult", "Instance Result Entity Point Normal", ""},
    {"SimpleGUID", "ZERO", ""},
    {"EntityManager",
     "CreateEntityInGame DestroyEntity FindEntityByName GetEntityByMID GetRootEntity GetSceneFileName "
     "GetLayerSystem CreateEntity LogMPEntities GetNearestFlag LOS GetActiveSceneParamsEntity",
     ""},
    {"EntityLayerSystem", "HideLayerInGame HideLayerGroupInGame", ""},
    {"LuaEntityPointer", "Instance Get Set IsNull SetNull", ""},
    {"EntitySetIterator", "new new_local Instance Init GetNext", ""},
    {"NearEntitiesGatherer", "Instance Init GetEntitiesNumber GetEntity", ""},
    {"EntitiesVicinityMonitor",
     "Instance Init AddTestPosition CalculateEntitiesVicinityChange GetEntitiesChangedToNearNumber "
     "GetEntityChangedToNear GetEntitiesChangedToFarNumber GetEntityChangedToFar",
     ""},
    {"EntityBlender", "new new_local delete Instance Blend SetColorMultiplier", ""},
    {"Entity",
     "DeleteMe DeleteChildren SetParent SetParentInPlace GetParent SetName GetName ToString ExecuteScript GetType "
     "GetGroup SetGroup IsInGroups SetLocalPosition SetLocalPosition3 SetLocalRotation SetLocalRotation3 "
     "SetLocalScale SetLocalScale3 SetLocalUScale SetLocalLocationMatrix SetGlobalPosition SetGlobalPosition3 "
     "SetGlobalRotation SetGlobalRotation3 SetGlobalScale SetGlobalScale3 SetGlobalUScale SetGlobalLocationMatrix "
     "CopyLocalLocation CopyGlobalLocation GetLocalPosition GetLocalRotation GetLocalScale GetLocalLocationMatrix "
     "GetGlobalPosition GetGlobalRotation GetGlobalScale GetGlobalLocationMatrix GetInversedGlobalLocationMatrix "
     "GetGlobalDirVector GetGlobalSideVector GetLocalBoundingBox SetLocalBoundingBox GetGlobalTargetingPoint "
     "CheckFlag RaiseFlag ClearFlag CheckReplicationFlag RaiseReplicationFlag ClearReplicationFlag Hide Show "
     "IsHidden DeleteRenderingContext GhostModeOn GhostModeOff IsGhostMode GetTemplateName GetTemplateFullName "
     "GetRandomId GetReusableId GetPropertyValueAsString SetPropertyFromString GetTemplatePropertyValueAsString "
     "SetTemplatePropertyFromString GetChildrenCount GetChild GetChildByName IsMesh IsTrigger IsGraph IsFlag "
     "IsGraphNode IsPartOfCompoundEntity IsSFX IsInGameUI IsCompound AddToSet RemoveFromSet GetSetsCount "
     "GetSetName EnableTickCallback DisableTickCallback ScheduleScriptCall DeleteScriptCalls PlaySound "
     "StopAllSounds StopSound ExitLoop PauseSound ResumeSound SetVolume SetVelocityForDopplerEffect "
     "SetSoundAltitudeOverride IsMultiplayerAuthority IsMultiplayerProxy IsMultiplayerEntity GetMultiplayerId "
     "SetTornOff SetMPAvatarMesh SetRootAnimProgress IncreaseDeleteGuardCounter DecreaseDeleteGuardCounter "
     "GetLayer SetLayer GetDistanceToBoundingBox GetTemplateGUID GetRadiusForTrigger SetRadiusForTrigger "
     "SetPlayerOwner GetPlayerOwner ReplicateAnimEnable ReplicateAnimDisable OnReplicatedAnim "
     "OnReplicatedAnimProgress MPPropHasChanged MPPropHasChangedPosition MPPropHasChangedRotation "
     "MPPropRaisePositionFlag MPPropRaiseRotationFlag MPPropRaiseFlag MPPropClearPositionFlag "
     "MPPropClearRotationFlag MPPropClearFlag MPPropAddFloat MPPropAddBool MPPropAddVec MPPropAddInt "
     "MPPropAddEntity MPPropAddAnim MPPropSetPosition MPPropSetRotation MPPropSetLocation MPPropSetFloat "
     "MPPropSetBool MPPropSetVec MPPropSetVec3 MPPropSetInt MPPropSetAnim MPPropSetEntity MPPropSetEncAnimData "
     "MPPropGetFloat MPPropGetBool MPPropGetVec MPPropGetInt MPPropGetEntity MPPropGetType",
     ""},
    {"AnimationSoundSyncObject", "Instance AddSoundEvent Clear", ""},
    {"AnimationParams",
     "Instance LoadDefaults Flags Id AttackTime AutoFinishTime SpeedMultiplier StartTimeOffset OverrideProgress "
     "SyncObject",
     ""},
    {"MeshEntity",
     "StopAllAnimations StartAnimation StopAnimation SetAnimationSpeedMultiplier SetAnimationTimeFlags "
     "SetAnimationProgress SetLocalColor HasShaderPreset StartProceduralTargetingAnimation MountEntity "
     "UnmountEntity SetMountedEntityOffset UpdateMountedObjects GetHierarchySubobjectIndex "
     "GetLocalHierarchyPosition GetGlobalHierarchyPosition GetGlobalHierarchyPositionVector "
     "GetLocalCollisionBoundingBox SetCustomTemporaryShaderPreset TemporarySetShaderPreset SetShaderPreset "
     "TemporarySetShaderPresetForAllMeshes ReturnAllMeshesToDefaultShaderPreset GetReplicatedEncAnimData",
     ""},
    {"ProceduralTargetingAnimation",
     "SetTargetPoint SetTargetEntity GetTargetPoint EnableAxis EnableStabilizer SetRotationLimits "
     "SetRotationLimits2 SetRotationSpeed SetRotationSlowDownZone SetRotationCallbackListener "
     "SetRotationCallbackSpeed Stop SetTimer GetRotationVector SetRotationVector",
     ""},
    {"LuaProcTgtAnimPointer", "Instance Get Set IsNull SetNull", ""},
    {"FlagEntity",
     "GetNeighbourCount GetNeighbour GetNeighbourDistance HasNeighbour GetGlobalPositionOnPath "
     "GetPathPositionNearestToGlobalPoint",
     ""},
    {"TriggerEntity",
     "GetEntitiesInsideCount GetEntityInside IsActive IsInside Activate SetPositionMaxRange GetPositionMaxRange", ""},
    {"ParticleEntity", "StartSpawning StopSpawning SetSpeedMultiplier", ""},
    {"SFXEntity",
     "SetSpeedMultiplier SetSpawnRateMultiplier SetDeleteAtStop ActivateLoop BreakLoop SetElementLocalColor "
     "SetElementSpeedMultiplier Restart AdvanceTime",
     ""},
    {"SceneParametersEntity", "Activate ActivateDefaultSceneParams DeactivateOverrideParams", ""},
    {"InGameUIEntity", "SetUIElement", ""},
    {"Player", "IsLocal GetPlayerController SetPlayerController GetControllerIndex GetPeerID", ""},
    {"MultiplayerEngine",
     "Host Join Disconnect SetNetworkParams SendChatMessageUnicharPtr LobbyCreatePrivate LobbyAcceptJoinRequest "
     "LobbyLeave LobbyTeamToMemberID LobbyGetMemberName LobbyGetMemberAvatar LobbyGetMemberSkill LobbyGetMemberReady "
     "LobbySetReady LobbySetSkill LobbyInviteFriend LobbySwitchSides LobbyAutoMatch LobbyStopAutoMatch "
     "IsMultiplayerGame IsServer IsClient InitRemotePlayers GetLocalPlayer GetRemotePlayer SynchronizePlayer h j d fd",
     ""},
    // The math module.
    {"BoundingBox4",
     "delete ZERO4 INVALID UNITCUBE3D Instance Log Set GetMin GetMax GetCenter Expand3D Expand "
     "Transform3D Inside3D Inside4D GetNearestPoint CollidesWithOtherBox3D CollidesWithSegment3D "
     "CollidesWithSegment3DSlowSlowSlow",
     ""},
    {"Matrix",
     "delete ZERO ONE v Instance Log Set Mul Transpose Inverse Det LoadXRotation LoadYRotation "
     "LoadZRotation LoadTranslation LoadScale LoadScale3 LoadQuaternion LoadQuaternionAndTranslation "
     "LoadComplexTransformation Decompose LoadLookAtLH LoadInverseLookAtLH LoadPerspectiveLH "
     "LoadZeroOneToBox",
     ""},
    {"OBBox4",
     "delete Center Extent SetCenter SetExtent GetExtent Transform3D Inside3D GetClosestPoint Log ONE "
     "Instance",
     ""},
    {"Quaternion",
     "delete ZERO MAX Instance SetAxisAlpha LoadMatrix LoadXRotation LoadYRotation LoadZRotation Mul "
     "Slerp Conjugate",
     ""},
    {"Vector",
     "x y z w new new_local delete ZERO4 ONE HALF RAD2DEG UNITX UNITY UNITZ UNITW UNITXY UNITXZ "
     "UNITYZ UNITZW UNITXYZ Instance Log ToString Set Set3 Mul Div Add MulAdd Sub Lerp NegateXYZ "
     "Negate Min Max Clamp Abs BuildPlaneFromPoints TransformPlane ProjectOntoPlane "
     "ProjectForwardOntoPlane Reflect Transform TransformHomogen Length Length2 Distance Distance2 "
     "DistanceXZ Distance2XZ Dot3 Dot4 Normalize NormalizeEst Cross GetRGBA Equal",
     ""},
    // The camera module.
    {"BaseCamera",
     "SetBackgroundColor GetViewMatrix GetProjectionMatrix GetInvViewMatrix "
     "GetInvViewProjectionMatrix",
     ""},
    {"YawPitchCamera", "RotateLocal SetYawPitch", ""},
    {"PerspectiveCamera", "new new_local delete MoveLocal SetPosition GetEyePosition", ""},
    {"TargetViewCamera",
     "new new_local delete SetFov MoveLocal RotateAroundEye SetTargetPosition GetTargetPosition Focus "
     "AlterViewDistance SetViewDistance",
     ""},
    {"QCBaseCameraSubcontroller", "SetPosition GetPosition SetRotation GetRotation SetFOV GetFOV SetGlobalOffset", ""},
    {"QCRTSCameraSubcontroller",
     "SetAcceleration SetBreaking SetMaxVelocity GoToPosition GoToPositionLerp GoToPositionTimeLerp "
     "ApplyAcceleration StopPositionDrive",
     ""},
    {"GameCameraController",
     "AddNewSubcontroller DeleteSubcontroller SetCurrentSubcontroller GetCameraPosition "
     "GetCameraViewMatrix GetCameraProjectionMatrix GetCameraInvViewMatrix "
     "GetCameraInvViewProjectionMatrix StartCameraShakeEffect ResetCameraShakeEffect SetClipPlanes "
     "GetSoundListenerAltitude",
     ""},
    // The character controller module.
    {"VerySimpleCharacterController",
     "delete Instance InitPathfinder Tick Move SetPosition GetPosition MoveToPoint "
     "MoveToLastReachablePoint TestReachability GetReachabilityTestResult GetReachablePoint Stop "
     "SetPathMovementVelocity HasBeenFollowingPathRecently IsIdle GetLastPathSegmentDirection "
     "SetMoveConstraints ResetMoveConstaints MoveAwayFromMySphere",
     ""},
    // The UI module.
    {"UIElement",
     "new new_local delete Release IsUIPicture IsUITextBase CreateFromRecipe EnableUIMemoryGuard "
     "DisableUIMemoryGuard UIMemoryGuardReportElement SetLuaClass RaiseFlag ClearFlag "
     "SetDefaultActionFlags Hide Show IsVisible SetWindowAlignment SetPosition SetPositionWithMask "
     "SetAnchor SetSize SetRotation SetScale SetColor SetLinearColor SetBlendMode SetColorMode SetTag "
     "SetExtraParamVector GetFirstChild GetNextSibling GetId RemoveAllActions Wait Move Move2 Move3 "
     "Rotate Rotate3 Scale Scale3 ChangeSize ChangeColor ChangeLinearColor BlendOutAndHide "
     "ShowAndBlendIn Delete AddChild RemoveChild DeleteChildren GetParent GetTopParent SetName "
     "GetName FindElementByName FindElementById FindElementByFlag HasElementWithId IsDescendantOf "
     "GetRecipePrefab GetRecipeBoolProperty LoadRecipeVectorProperty LoadRecipeLinearColorProperty "
     "ApplyRecipePreset",
     ""},
    {"LuaUIPointer", "Instance Get Set IsNull SetNull delete", ""},
    {"UIPicture",
     "new new_local delete SetSteamTexture SetTexture SetTextureTile SetTextureTileVec "
     "SetTextureMapping SetShader SetPixelShaderParam SetRenderGatheringChannel",
     ""},
    {"UIPictureAtlas", "new new_local delete SetAtlasData", ""},
    {"UIBlur", "new new_local delete SetBlurParams", ""},
    {"UIVideo", "new new_local delete", ""},
    {"UITextBase",
     "delete SetFont SetAlignment SetLocalizedText SetTextSmooth SetLocalizedTextSmooth AppendText "
     "AppendLocalizedText SetShadowPosition SetShadowColor SetLinearShadowColor GetFontHeight",
     ""},
    {"UIText",
     "new new_local delete SetText SetTextUnicharPtr CopyText ResizeParentToMySize GetTextSize "
     "GetLocalizedTextSize GetLocallizedTextSize GetTextWidth GetTextHeight GetLocalizedTextWidth "
     "GetLocalizedTextHeight",
     ""},
    {"UITextBox", "new new_local delete Clear SetText SetLineSpacingScale AlignToBottom", ""},
    {"UIUniTextInput",
     "new new_local delete ProcessKeyPressEvent ProcessKeyCharEvent ResetInput "
     "GetInputStringUnicharPtr SetCursorElement",
     ""},
    {"UITemplateView",
     "new new_local delete SetTemplate Restart BreakLoop SetShaderPreset SetLocalMatrix "
     "LocalRotateWithOffset",
     ""},
    {"UIRoundedRect", "new new_local delete SetCornerTexture SetCornerRadius", ""},
    {"UIScreen",
     "new new_local delete GetElementAt GetElementAtScreenPosition EnableEntityTracking "
     "DisableEntityTracking GetPointedElementId",
     ""},
    {"GameStringPartitioner", "delete Instance StartGameStringPartitioning Update Clear SetTextFadeTime GetSpeaker",
     ""},
    // The delegate module.
    {"GameDelegate",
     "IsSteamEnabled IsXBoxLiveEnabled IsXBoxLiveSignedIn IsXBoxLiveAgeRestricted XBoxLiveLogin "
     "GetLeaderboardViewer",
     ""},
    {"LuaGameDelegate", "RunSceneLocalLuaFiles", ""},
    {"LeaderboardViewer",
     "OpenLeaderboard LoadPlayerStats ShowGamerCardForEntry IsPlayerStatValid GetEntryCount "
     "GetPlayerPosition GetPlayerScore GetLeaderboardEntryCount DoWork RequestInterval GetData",
     ""},
};

// Constants of the modules (all bound); the network errors live in the table Network.
const char* kConstants =
    "QRFSEFLAG_MASSIVEOUTLINEMODE GFXQUALITY_ULTRALOW GFXQUALITY_LOW GFXQUALITY_MEDIUM GFXQUALITY_HIGH "
    "GFXQUALITY_VERYHIGH GFXQUALITY_MAX SUBTITLEMODE_DEFAULT SUBTITLEMODE_ON SUBTITLEMODE_OFF QEMB_MIN QEMB_LEFT "
    "QEMB_RIGHT QEMB_MIDDLE QEMB_LEFT_DBLCLICK QEMB_RIGHT_DBLCLICK QEMB_MIDDLE_DBLCLICK QEMB_MAX CONTROLLERINDEX_ANY "
    "NEWSCENEREQUEST_NORESOURCEEVICTION NEWSCENEREQUEST_MULTIPLAYER_CLIENT PROPERTY_GROUP PROPERTY_SEPARATOR "
    "PROPERTY_DYNARRAY PROPERTY_EMBEDDED_OBJECT PROPERTY_SAFEPOINTER PROPERTY_DYNARRAY_OF_EMBEDDED_OBJECT_POINTERS "
    "PROPERTY_DYNARRAY_OF_EMBEDDED_OBJECTS PROPERTY_DYNARRAY_OF_POLY_OBJECT_POINTERS PROPERTY_FLOAT PROPERTY_INT "
    "PROPERTY_UNSIGNED PROPERTY_STRING PROPERTY_UNICODESTRING PROPERTY_VECTOR PROPERTY_VECTOR3 PROPERTY_BOUNDINGBOX "
    "PROPERTY_QUATERNION PROPERTY_MATRIX PROPERTY_BOOL PROPERTY_GUID PROPERTY_NAMESTRING PROPERTY_COLOR PROPERTY_CHAR "
    "PROPERTY_UNSIGNED_CHAR PROPERTY_STATICBITVECTOR PROPERTY_PUREMEMORYBLOCK PROPERTY_FIRSTCUSTOMTYPE "
    "INPUTMODE_GAMEPAD INPUTMODE_MOUSE INPUTMODE_KEYBOARD INPUTMODE_DIPAD INPUTMODE_TOUCH INPUTMODE_MAX "
    "INPUTEVENT_KEYBOARD_KEYPRESS INPUTEVENT_KEYBOARD_CHAR INPUTEVENT_TOUCH_TAPBEGIN INPUTEVENT_TOUCH_TAPEND "
    "INPUTEVENT_TOUCH_TAPMOVE SOUNDSTARTFLAG_STREAMED SOUNDSTARTFLAG_ABSOULUTEPATH SOUNDSTARTFLAG_MUSIC "
    "SOUNDSTARTFLAG_JUSTLOAD SOUNDSTARTFLAG_NOATTENUATION SOUNDSTARTFLAG_IMPORTANT SOUNDSTARTFLAG_IPHONEMP3 "
    "SOUNDCLASS_SFX SOUNDCLASS_MUSIC SOUNDCLASS_VOICE SOUNDCLASS_MAX ENTITYFLAG_SELECTED ENTITYFLAG_PARENTNOSCALE "
    "ENTITYFLAG_POSTFSE ENTITYFLAG_HIDDEN ENTITYFLAG_DISABLE_LOS LOSRESULT_NONE LOSRESULT_ENTITY LOSFLAG_BINARY "
    "LOSFLAG_FORCETWOSIDED LOSFLAG_EXACT LOSFLAG_QUERYWALKMAP LOSFLAG_ALLOWCOLLISIONDISABLE "
    "ENTITYCREATION_DONOTCREATERENDERINGCONTEXT ENTITYCREATION_NOGUIDGENERATION ENTITYCREATION_MULTIPLAYER_AUTHORITY "
    "ENTITYCREATION_MULTIPLAYER_PROXY MPPROPTYPE_UNKNOWN MPPROPTYPE_INT MPPROPTYPE_FLOAT MPPROPTYPE_FLOAT_POSY "
    "MPPROPTYPE_FLOAT_ANIM_PROGRESS MPPROPTYPE_VEC_ANGLEY MPPROPTYPE_VEC_ANGLEXY MPPROPTYPE_VEC_SCALE "
    "MPPROPTYPE_VEC_POS "
    "MPPROPTYPE_BOOL MPPROPTYPE_ANIM MPPROPTYPE_ENTITY MPPROPFLAG_CALLBACK MPPROPFLAG_DISABLELERP "
    "MPPROPFLAG_OWNEDBYCLIENT ENTITY_NULL ENTITY_MESH ENTITY_FLAG ENTITY_GRAPH ENTITY_TRIGGER ENTITY_COMPOUND "
    "ENTITY_PARTICLE ENTITY_SFX ENTITY_LIGHT ENTITY_SCENEPARAMBOX ENTITY_UIRECIPE ENTITY_INGAMEUI "
    "ENTITY_COLOR_ENVELOPE ENTITY_VECTOR_ENVELOPE ENTITY_PROJECT_SPECIFIC ENTITY_UNKNOWN NULL_ENTITY_MULTIPLAYER_ID "
    "ENTITYGROUP_NONE SCRIPTCALL_REPEAT SCRIPTCALL_SYSTEMTIME SCRIPTCALL_GAMETIME SCRIPTCALL_GAMEPLAYTIME "
    "INTERPOLATION_LINEAR INTERPOLATION_HALFSINE INTERPOLATION_INVHALFSINE INTERPOLATION_SINE "
    "ENTITYBLOCKRENDERINGMASK_COMBATVIEW ENTITYBLOCKRENDERINGMASK_TACTICALVIEW "
    "ENTITYBLOCKRENDERINGMASK_TACTICALVIEWEXTENDED ENTITYREPLICATION_ONLY_OWNER_RELEVANT ANIMFLAG_LOOP "
    "ANIMFLAG_AUTOFINISH ANIMFLAG_KEEPOTHERS ANIMFLAG_IGNORESAME ANIMFLAG_GAMETIME ANIMFLAG_GAMEPLAYTIME "
    "ANIMFLAG_SYSTEMTIME ANIMFLAG_SMOOTHGAMEPLAYTIME ANIMFLAG_SMOOTHGAMETIME ANIMFLAG_PROCCALLBACKS "
    "MESH_SHADER_PRESET_USE_CUSTOM_TEMPORARY ACTIVATESCENEPARAMSETFLAG_BYGAMETIME "
    "ACTIVATESCENEPARAMSETFLAG_BYGAMEPLAYTIME ACTIVATESCENEPARAMSETFLAG_BYSYSTEMTIME "
    "ACTIVATESCENEPARAMSETFLAG_OVERRIDEMODE ACTIVATESCENEPARAMSETFLAG_KILLOVERRIDEMODEIFANY ELOBBYMEMBERID_SELF "
    "ELOBBYMEMBERID_PEER ELOBBYMEMBERID_MAX ELOBBYTEAM_TOWERS ELOBBYTEAM_SQUAD ELOBBYTEAM_ANY ECHATENTRYTYPE_HOST_MSG "
    "ECHATENTRYTYPE_PEER_MSG ECHATENTRYTYPE_PEER_JOINS ECHATENTRYTYPE_PEER_LEAVES ECHATENTRYTYPE_SWITCHED_SIDES "
    "ECHATENTRYTYPE_MAX REPLICATEMETHOD_NOLOG LOBBY_MIN_SKILL LOBBY_MAX_SKILL LOBBY_DEFAULT_SKILL STATE_UPDATE_LAG_S "
    "Network.NETERROR_OK Network.NETERROR_INVALID_ADDRESS Network.NETERROR_PORT_IN_USE Network.NETERROR_TIMEOUT "
    "Network.NETERROR_REJECTED Network.NETERROR_INPROGRESS Network.NETERROR_INVALIDSTATE "
    "Network.NETERROR_NOT_SUPPORTED Network.NETERROR_UNRECOVERABLE";

// Constants of the key, camera, character controller, UI and math modules.
const char* kModuleConstants =
    "DIK_ESCAPE DIK_1 DIK_2 DIK_3 DIK_4 DIK_5 DIK_6 DIK_7 DIK_8 DIK_9 DIK_0 DIK_MINUS DIK_EQUALS "
    "DIK_BACK DIK_TAB DIK_Q DIK_W DIK_E DIK_R DIK_T DIK_Y DIK_U DIK_I DIK_O DIK_P DIK_LBRACKET "
    "DIK_RBRACKET DIK_RETURN DIK_LCONTROL DIK_A DIK_S DIK_D DIK_F DIK_G DIK_H DIK_J DIK_K DIK_L "
    "DIK_SEMICOLON DIK_APOSTROPHE DIK_GRAVE DIK_LSHIFT DIK_BACKSLASH DIK_Z DIK_X DIK_C DIK_V DIK_B "
    "DIK_N DIK_M DIK_COMMA DIK_PERIOD DIK_SLASH DIK_RSHIFT DIK_MULTIPLY DIK_LMENU DIK_SPACE "
    "DIK_CAPITAL DIK_F1 DIK_F2 DIK_F3 DIK_F4 DIK_F5 DIK_F6 DIK_F7 DIK_F8 DIK_F9 DIK_F10 DIK_NUMLOCK "
    "DIK_SCROLL DIK_NUMPAD7 DIK_NUMPAD8 DIK_NUMPAD9 DIK_SUBTRACT DIK_NUMPAD4 DIK_NUMPAD5 DIK_NUMPAD6 "
    "DIK_ADD DIK_NUMPAD1 DIK_NUMPAD2 DIK_NUMPAD3 DIK_NUMPAD0 DIK_DECIMAL DIK_OEM_102 DIK_F11 DIK_F12 "
    "DIK_F13 DIK_F14 DIK_F15 DIK_KANA DIK_ABNT_C1 DIK_CONVERT DIK_NOCONVERT DIK_YEN DIK_ABNT_C2 "
    "DIK_NUMPADEQUALS DIK_PREVTRACK DIK_AT DIK_COLON DIK_UNDERLINE DIK_KANJI DIK_STOP DIK_AX "
    "DIK_UNLABELED DIK_NEXTTRACK DIK_NUMPADENTER DIK_RCONTROL DIK_MUTE DIK_CALCULATOR DIK_PLAYPAUSE "
    "DIK_MEDIASTOP DIK_VOLUMEDOWN DIK_VOLUMEUP DIK_WEBHOME DIK_NUMPADCOMMA DIK_DIVIDE DIK_SYSRQ "
    "DIK_RMENU DIK_PAUSE DIK_HOME DIK_UP DIK_PRIOR DIK_LEFT DIK_RIGHT DIK_END DIK_DOWN DIK_NEXT "
    "DIK_INSERT DIK_DELETE DIK_LWIN DIK_RWIN DIK_APPS DIK_POWER DIK_SLEEP DIK_WAKE DIK_WEBSEARCH "
    "DIK_WEBFAVORITES DIK_WEBREFRESH DIK_WEBSTOP DIK_WEBFORWARD DIK_WEBBACK DIK_MYCOMPUTER DIK_MAIL "
    "DIK_MEDIASELECT XINPUT_GAMEPAD_DPAD_UP XINPUT_GAMEPAD_DPAD_DOWN XINPUT_GAMEPAD_DPAD_LEFT "
    "XINPUT_GAMEPAD_DPAD_RIGHT XINPUT_GAMEPAD_START XINPUT_GAMEPAD_BACK XINPUT_GAMEPAD_LEFT_THUMB "
    "XINPUT_GAMEPAD_RIGHT_THUMB XINPUT_GAMEPAD_LEFT_SHOULDER XINPUT_GAMEPAD_RIGHT_SHOULDER "
    "XINPUT_GAMEPAD_A XINPUT_GAMEPAD_B XINPUT_GAMEPAD_X XINPUT_GAMEPAD_Y XINPUT_GAMEPAD_LEFT_TRIGGER "
    "XINPUT_GAMEPAD_RIGHT_TRIGGER CAMERASUBCONTROLLER_BASE CAMERASUBCONTROLLER_RTS GCCF_LINEAR "
    "GCCF_HALFSINE GCCF_INVHALFSINE GCCF_SINE GCCF_GAMEPLAYTIME GCCF_SYSTEMTIME UIFLAG_TRANSPARENT "
    "UIFLAG_HIDDEN UIFLAG_CLEARZATSTART UIFLAG_FOLLOWMOUSE UIFLAG_FOCUSABLEWITHMOUSE "
    "UIFLAG_PIXELPERFECTFONT UIFLAG_NOSPECIALTAGSUBSTITUTION UIFLAG_HIERARCHICALANCHOR "
    "UIFLAG_DRAWPENDINGUIELEMENTS UIFLAG_DRAWDEBUGBOX UIFLAG_PERSISTENTTAP UIFLAG_TEXTTAG "
    "UIFLAG_APPENDSPACETOCOMPUTETEXTLENGTH UIFLAG_FADEATPARENTBORDERUPDOWN "
    "UIFLAG_FADEATPARENTBORDERLEFTRIGHT UIFLAG_FREEZEALIGNMENTOFFSET UIFLAG_DEPTHTEST "
    "UIFLAG_DRAWPENDINGUIELEMENTSBEFORE UIFLAG_FADECHILDREN UIFLAG_DISABLEFADE UIFLAG_DRAWZEROALPHA "
    "UIACTIONFLAG_LINEAR UIACTIONFLAG_HALFSINE UIACTIONFLAG_INVHALFSINE UIACTIONFLAG_SINE "
    "UIACTIONFLAG_HALFSINESLOW UIACTIONFLAG_DONOTWAIT UIACTIONFLAG_REPEAT UIACTIONFLAG_SYSTEMTIME "
    "UIACTIONFLAG_GAMEPLAYTIME UIACTIONFLAG_REMOVEOTHERACTIONS UIWINDOWALIGNMENT_NONE "
    "UIWINDOWALIGNMENT_LEFT UIWINDOWALIGNMENT_RIGHT UIWINDOWALIGNMENT_TOP UIWINDOWALIGNMENT_BOTTOM "
    "UIWINDOWALIGNMENT_LEFTTOP UIWINDOWALIGNMENT_LEFTBOTTOM UIWINDOWALIGNMENT_RIGHTTOP "
    "UIWINDOWALIGNMENT_RIGHTBOTTOM UICOLOR_STATIC UICOLOR_MULTIPLYBYPARENTALPHA "
    "UICOLOR_MULTIPLYBYPARENTCOLOR UIENTITYTRACKING_STAYONSCREEN UIENTITYTRACKING_BORDERONLY "
    "UIENTITYTRACKING_ROTATETOWARDSTARGET UIENTITYTRACKING_PERSPECTIVESCALE "
    "UIENTITYTRACKING_HEALTHBARMODE UIENTITYTRACKING_SURVIVEENTITYDEATH "
    "UIENTITYTRACKING_HIDEWITHENTITY UIENTITYTRACKING_RELATIVETOPARENT BLEND_NONE BLEND_ALPHA "
    "BLEND_ADD BLEND_ADDALPHA BLEND_INVALPHA TEXTALIGNMENT_LEFT TEXTALIGNMENT_RIGHT "
    "TEXTALIGNMENT_CENTER ENTITY_UIRECIPE PICTUREATLAS_POSITION3 PICTUREATLAS_MAPPING2 "
    "PICTUREATLAS_SHADERPARAM4 PICTUREATLAS_COLOR4";

// Splits a list at whitespace and returns its words in order, duplicates included. 'Get Set
// IsNull' gives three words, since a run of spaces counts as one separator. Text without words
// gives an empty vector, so a caller's loop over it does nothing.
std::vector<std::string> Words(const char* text)
{
    std::vector<std::string> words;
    // The stream takes its own copy of the text, and the words are copies too, so the result does
    // not depend on the argument staying alive.
    std::istringstream in(text);
    // The extraction is also the loop condition: it skips leading whitespace and fails once no
    // word is left. A trailing space therefore adds no empty word, which Knows would otherwise
    // paste into its chunk as a syntax error.
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Gives each test a started Lua state with the engine's modules and nothing else: no scripts are
// run and no engine objects are published. What the tests find therefore comes from the modules
// and from Lua itself, not from a game's setup.
class ScriptApiNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before Start, as the wrapper is told first what to open and then opens it.
        // The same order is used in the other script fixtures.
        AddEngineScriptModules(gLuaWrapper);
        // A fatal failure in SetUp keeps the test body from running, so the tests below may use
        // the state without checking it. TearDown still runs in that case.
        ASSERT_TRUE(gLuaWrapper.Start());
    }
    void TearDown() override
    {
        // gLuaWrapper is a global that outlives the fixture, so the state is closed here by hand.
        // No destructor of the fixture would do it.
        gLuaWrapper.Close();
        // Drops what AddEngineScriptModules registered, because the next SetUp registers the
        // modules again on this same wrapper.
        gLuaWrapper.ClearSetup();
    }
    // Whether scripts can reach the name: a function of the class, or a
    // variable read through an object or the class.
    bool Knows(const std::string& className, const std::string& name)
    {
        // Works on the raw state rather than through ExecuteString, because the chunk returns a
        // value that has to be picked up from the stack.
        lua_State* L = gLuaWrapper.GetState();
        // The chunk reads the name but does not call it, so probing Quit or DeleteMe has no
        // effect. It first tries c.name; for Time and Add a function there settles the matter.
        // Otherwise it needs an object, from Instance or, if that gives nil, from new_local, whose
        // result Lua itself collects. A failed pcall leaves its error text in made, which the
        // userdata test turns away. The last read tests v ~= nil rather than truth, so a variable
        // holding false still counts as known.
        const std::string code =
            "local c = " + className +
            " if c == nil then return false end "
            "local ok, value = pcall(function() return c." +
            name +
            " end) "
            "if ok and value ~= nil then return true end "
            "local made = c.Instance and select(2, pcall(c.Instance, c)) "
            "if made == nil and type(c.new_local) == 'function' then made = select(2, pcall(c.new_local, c)) end "
            "if type(made) ~= 'userdata' then return false end "
            "local okv, v = pcall(function() return made." +
            name +
            " end) "
            "return okv and v ~= nil";
        // Loading returns nonzero for a syntax error and lua_pcall for a runtime error; the short
        // circuit avoids calling a chunk that did not load. On success one value, the answer, is
        // left on the stack; on either failure it is one error message. Probing errors are caught
        // by the inner pcalls, so arriving in this branch means the probe itself broke.
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            // Reported as a failure of its own. Returning false silently would look like 'not
            // bound' and would let a name in the notBound list pass although it had not been
            // examined.
            ADD_FAILURE() << className << "." << name << ": " << lua_tostring(L, -1);
            // Removes the error message after it has been copied into the report, so the next
            // probe starts at the same stack height.
            lua_pop(L, 1);
            return false;
        }
        // Read before the pop, since afterwards the slot no longer belongs to this function. The
        // chunk returns a boolean on each of its paths, so there is no nil to interpret here.
        const bool known = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        // The getter lookup runs just when the chunk said no. It covers a variable that exists but
        // currently reads as nil, which from inside Lua looks the same as a missing one.
        return known || HasGetter(className, name);
    }
    // A variable whose value is nil (LOSResult.Entity of an empty record):
    // the class's getters, looked up where scripts cannot.
    bool HasGetter(const std::string& className, const std::string& name)
    {
        // Stack use, step by step: the class global is swapped for its registry entry and popped;
        // then the metatable, its getter table and the getter are stacked up and removed in
        // reverse order. Both ways out leave the stack as it was found.
        lua_State* L = gLuaWrapper.GetState();
        // Pushes the class table, which serves as the key of the next lookup. If there is no such
        // global, nil is pushed; a raw read with a nil key gives nil, so an unknown class ends at
        // the empty check below and raises no error.
        lua_getglobal(L, className.c_str());
        // Takes the table off the stack as a key and pushes the registry's value for it, so the
        // height does not change. The detour is needed because the metatable is filed under the
        // engine's class name, which may differ from the global's name.
        lua_rawget(L, LUA_REGISTRYINDEX);  // the proxy names its engine class
        // Copied into a std::string at once, because the characters belong to Lua and are not
        // guaranteed to last beyond the pop.
        const std::string engineClass = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        // Nothing is left on the stack at this point, so returning early is balanced. It covers a
        // missing global as well as one with no name in the registry.
        if (engineClass.empty())
            return false;
        // Pushes the registry entry stored under that name, or nil if there is none. Either way
        // one slot is used, which the last pop of the function removes.
        luaL_getmetatable(L, engineClass.c_str());
        // Remains false if a table on the way is missing, so each missing step means 'no such
        // variable' rather than an error.
        bool found = false;
        // Guards the raw read below: lua_rawget needs a real table, and using it on nil is
        // undefined behaviour rather than a Lua error.
        if (lua_istable(L, -1)) {
            // tolua++ keeps the read functions of a class's variables in a table under this key of
            // the metatable. A class without variables may have no such table, hence the second
            // type check.
            lua_pushstring(L, ".get");
            // With the key on top, the metatable is at -2. The raw form avoids the metatable's own
            // __index handler, which would treat the key as a member name and could answer with
            // something else.
            lua_rawget(L, -2);
            if (lua_istable(L, -1)) {
                // The same pattern one level down: key on top, table at -2. This time the key is
                // the variable's name.
                lua_pushstring(L, name.c_str());
                lua_rawget(L, -2);
                // The presence of a getter is enough. It is not called, so neither an object nor a
                // value is needed, which is the point of this function. Being a raw read, it sees
                // the entries of this table alone and does not follow metatables to other classes.
                found = !lua_isnil(L, -1);
                // Removes the getter or nil. The next two pops remove the getter table and the
                // metatable; each sits outside the branch that used its value, because the push
                // happened whether or not a table was found.
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return found;
    }
};

// Looks at the names in the two lists and nothing beyond them, so a new binding must be added to
// its class's row to be covered. The expectations are not fatal: one run reports every mismatch in
// the table, each with class and name, instead of stopping at the first.
TEST_F(ScriptApiNamesTest, EveryListedNameIsBoundAndNoOtherIs)
{
    // The two totals feed the printed line at the end and are not compared with anything, so
    // adding names to the table needs no change here.
    int bound = 0;
    int notBound = 0;
    for (const ClassNames& c : kClasses) {
        // Words returns a temporary vector, which the range-for keeps alive until the loop ends;
        // binding each name by reference is therefore valid.
        for (const std::string& name : Words(c.bound)) {
            // A failure here means a binding was removed or renamed, or the name in the table is
            // misspelled. The probe cannot tell these apart.
            EXPECT_TRUE(Knows(c.className, name)) << c.className << ":" << name << " is not bound";
            // Counted whether or not the expectation held, so the total is the number of names
            // listed rather than of names found.
            ++bound;
        }
        for (const std::string& name : Words(c.notBound)) {
            // Runs the same probe with the answer reversed. A name counts as bound here even if
            // just its getter is found, so a variable that reads as nil cannot hide in this list.
            EXPECT_FALSE(Knows(c.className, name))
                << c.className << ":" << name << " is bound: move it to the bound list";
            ++notBound;
        }
    }
    // Puts the size of both lists into the test output, where progress of the bindings can be
    // followed without a failing test.
    std::printf("script API names bound: %d, not bound yet: %d\n", bound, notBound);
}

// Checks that each constant exists and is a number, not which number it is. It stops at the first
// constant that cannot be read at all, but goes on after one that reads as another type.
TEST_F(ScriptApiNamesTest, EveryConstantIsANumber)
{
    lua_State* L = gLuaWrapper.GetState();
    // Both lists are merged into one vector so that a single loop treats them alike. A name in
    // both, such as ENTITY_UIRECIPE, is just checked twice.
    std::vector<std::string> names = Words(kConstants);
    for (const std::string& name : Words(kModuleConstants))
        names.push_back(name);
    for (const std::string& name : names) {
        // Compiled as Lua source because some entries are paths: 'return Network.NETERROR_OK'
        // first fetches the table and then the field. A plain lua_getglobal would search for one
        // global with the dot in its name and find nil.
        const std::string read = "return " + name;
        // Fails if the entry is not a valid expression, for instance when two names were run
        // together with a stray character. Nothing is executed yet; the compiled chunk is left on
        // the stack for the call below.
        ASSERT_EQ(luaL_loadstring(L, read.c_str()), 0) << name;
        // Fails when the read raises an error, as indexing a missing Network table would. A plain
        // global that does not exist normally reads as nil without an error, so that case is left
        // to the type check. The message on top of the stack is fetched just when the assertion
        // fails.
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << name << ": " << lua_tostring(L, -1);
        // Compares the exact type. lua_isnumber would also accept a string such as '4', which
        // would behave differently from a number in script comparisons.
        EXPECT_EQ(lua_type(L, -1), LUA_TNUMBER) << name;
        // Removes the value, so the stack does not grow over the several hundred constants read in
        // this loop. After a fatal failure above the leftover does not matter, since TearDown
        // closes the state.
        lua_pop(L, 1);
    }
}

}  // namespace
