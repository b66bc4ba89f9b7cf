#pragma once
// The registration list of the tessary_scorecenter_data library: builds the
// descriptor of every reflected class of the score service's configuration
// and gives them their ClassFactory entries. Called by whoever assembles a
// program that reads these files (the game, the content cooker, tests);
// running it again changes nothing. Main thread, before the threads start.

void RegisterScoreCenterClasses();
