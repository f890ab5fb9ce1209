// Results of UmmuLink::SpawnAstronaut. The first six are the crew client's established codes;
// the last three are failures it also reports, each leaving the member aboard.
#pragma once

const int SPAWN_EVA = 1;                  // the astronaut vessel was created
const int SPAWN_TRANSFER = 2;             // the transfer vessel was created and tagged
const int SPAWN_TRANSFER_UNTAGGED = 3;    // the transfer vessel gave no interface: removed again
const int SPAWN_NO_CHANNEL = -1;          // docked vessel without a "UMmu" point
const int SPAWN_DOCKED_CLOSED = -2;       // docked vessel's "UMmu" airlocks all closed
const int SPAWN_NO_INTERFACE = -3;        // no interface for this vessel or the docked one
const int SPAWN_NOT_CREATED = -4;         // the host created no vessel
const int SPAWN_RECORD_NOT_WRITTEN = -5;  // the hand-over file could not be written whole
const int SPAWN_TRANSFER_REFUSED = -6;    // the docked vessel's name does not fit a transfer
                                          // vessel's name, or another transfer is still pending
