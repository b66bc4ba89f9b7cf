#pragma once
// The final boss's templates (VelmoBoss.h, MortarProjectile.h): our own
// meshes and effects under iPHONE/EFEKTY/VelmoBoss and
// iPHONE/GAMEPLAY/BOSS (data/templates). A template the game's data does
// not hold creates nothing and the boss goes on without it.

namespace FinalBossAssets {

constexpr const char* kImpact = "iPHONE/EFEKTY/VelmoBoss/Impact";          // the body shot's shockwave
constexpr const char* kBody = "iPHONE/GAMEPLAY/TOWERS/TOWER_FLAMER_BOSS";  // the body mesh
constexpr const char* kHeart = "iPHONE/GAMEPLAY/BOSS/VelmoHeart";          // the heart mesh
constexpr const char* kHeartGlow = "iPHONE/EFEKTY/VelmoBoss/HeartGlow";    // its element "KULA" shows the mood
constexpr const char* kMortarShell = "iPHONE/EFEKTY/VelmoBoss/MortarShell";
constexpr const char* kShot = "iPHONE/EFEKTY/VelmoBoss/Shot";
constexpr const char* kBarrel = "iPHONE/EFEKTY/VelmoBoss/Barrel";
constexpr const char* kRespawnWave = "iPHONE/EFEKTY/VelmoBoss/RespawnWave";
constexpr const char* kDeath = "iPHONE/EFEKTY/VelmoBoss/Death";

}  // namespace FinalBossAssets
