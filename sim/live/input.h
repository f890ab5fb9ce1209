// What a page sends the live world: one text message, one input, in the words of the script's
// verbs without their time, and three of its own for the clock:
//
//   key KEY                    a key press and release on the focus vessel (ESC, 0 to 9,
//                              A to Z, or a key code 0x01 to 0xFF)
//   throttle main|retro LEVEL  the focus vessel's main or retro thrust control, 0 to 1
//   yaw LEVEL                  the focus vessel's yaw control, -1 to 1
//   focus NAME                 give NAME the input focus
//   pause | resume             stop and restart the clock
//   speed N                    time acceleration: 1, 2, 4 or 10 times real time
#pragma once

#include <cstddef>
#include <string>

#include "sim/runner/script.h"

namespace live {

// The longest input message read; a longer one is refused whole.
const size_t kMaxInputSize = 256;

// The time accelerations a page may choose, slowest first.
const int kSpeeds[] = {1, 2, 4, 10};

struct Input {
    enum Kind { World, Pause, Resume, Speed };
    Kind kind = World;
    // World: the script event it stands for (key, throttle main/retro, yaw or focus).
    runner::ScriptEvent event;
    int speed = 1;  // Speed
};

// Reads one message; false with the reason (for the page that sent it) when it is not one of
// the inputs above.
bool ParseInput(const std::string& text, Input* input, std::string* error);

}  // namespace live
