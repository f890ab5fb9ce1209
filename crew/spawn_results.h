// Results of UmmuLink::SpawnAstronaut. The first six are the crew client's established codes;
// the others are failures it also reports, each leaving the member aboard.
#pragma once

#include "crew/handover_record.h"

const int SPAWN_EVA = 1;                    // the astronaut vessel was created
const int SPAWN_TRANSFER = 2;               // the transfer vessel was created and tagged
const int SPAWN_TRANSFER_UNTAGGED = 3;      // the transfer vessel gave no interface: removed again
const int SPAWN_NO_CHANNEL = -1;            // docked vessel without a "UMmu" point
const int SPAWN_DOCKED_CLOSED = -2;         // docked vessel's "UMmu" airlocks all closed
const int SPAWN_NO_INTERFACE = -3;          // no interface for this vessel or the docked one
const int SPAWN_NOT_CREATED = -4;           // the host created no vessel
const int SPAWN_RECORD_NOT_WRITTEN = -5;    // the hand-over file could not be written whole
const int SPAWN_TARGET_NAME_TOO_LONG = -6;  // the docked vessel's name does not fit a transfer
                                            // vessel's name
const int SPAWN_TRANSFER_WAITING = -7;      // another transfer still waits for its receiver
const int SPAWN_NAME_TAKEN = -8;            // a vessel of the new vessel's name exists already

// The transfer vessel's name, "UMmuT" and the receiver's name, must fit a record's text field
// so that the receiving vessel recognises itself in it.
const int TRANSFER_TARGET_NAME_MAX = RECORD_TEXT_MAX - 5;

// What a spawn that failed for a reason of its own (the last four codes) concerns, so that the
// user can be told. Empty (code 0) after any other result.
struct SpawnFailure {
    int code = 0;
    bool transfer = false;                 // it was to be a transfer
    char subject[RECORD_TEXT_FIELD] = {};  // the vessel name taken, the receiver that waits,
                                           // or the hand-over file
};
