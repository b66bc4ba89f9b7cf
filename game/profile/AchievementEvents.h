#pragma once
// What each thing the battle counts (AchievementEvent, BattleServices.h)
// advances or fails among the profile's achievements. Application thread.
//
//   pickup collected (ability kind 0, 1, 2, 6, 7)   collector
//   ability placed (same kinds)                      helpful hand, versatile (one counter per
//                                                    kind); a BOOST fails medal of valor
//   unit upgraded                                    top gear at level 1, pimp it up (one flag
//                                                    per type) at level 3; any upgrade fails
//                                                    tank lord
//   unit bought                                      my private arsenal; any type but a crawler
//                                                    fails tank lord
//   unit sold (a shielder)                           fails protector
//   unit destroyed (any type but a decoy)            fails ace rookie and medal of valor; a
//                                                    shielder also fails protector
//   supply drop, special shot, convoy drop           main supplier, fire away, convoy
//   vacuum explosion                                 fails cautious captain
//   time limit cleared after 110 s of it             fails sudden strike
//   resources earned                                 pocket change, banker (by the amount)
//
// The manager keeps the per-mission achievements to their own campaign level;
// nothing fails them outside a campaign mission (mission false: an arena).

#include <cstdint>

class TessaryAchievementsManager;

void ApplyAchievementEvent(TessaryAchievementsManager& achievements, int event, int kind, int value, bool mission);
