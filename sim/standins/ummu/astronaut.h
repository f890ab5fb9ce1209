// Stand-in for the astronaut add-on's vessel class "UMmu". Linked into tests directly (these
// two functions) or built as the module UMmu.so, whose ovcInit/ovcExit call them.
#pragma once

#include "host/host.h"

namespace ummu_standin {

// Identifier of the to-parent point every vessel of the class has from its creation.
extern const char* const kHoldPointId;

VESSEL* CreateAstronaut(OBJHANDLE vessel, int flightModel);
void DestroyAstronaut(VESSEL* vessel);

// Size of the hand-over and transfer records.
const int kRecordSize = 104;
// The member a transfer vessel of this class carries on its way to the receiver, as the record
// it was sent with; false for any other vessel.
bool CarriedTransfer(VESSEL* vessel, unsigned char record[kRecordSize]);

}  // namespace ummu_standin
