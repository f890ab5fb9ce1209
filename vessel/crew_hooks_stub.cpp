// Placeholders for the crew hooks of KESTREX1 until the crew code defines them. Each definition
// moves out of this file into the crew sources when its real one is written.
#include "vessel/kestrex1.h"

void KESTREX1::SetUpCrew() {}

void KESTREX1::KillCrew() {}

void KESTREX1::clbkVisualCreated(VISHANDLE /*vis*/, int /*refcount*/) {}
