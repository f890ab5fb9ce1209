// Placeholders for the crew hooks of KESTREX1 until the crew code defines them. Each definition
// moves out of this file into the crew sources when its real one is written; the crew set-up,
// the visual's texts and the crash reaction now live with the crew code.
#include "vessel/kestrex1.h"
