// Conventions of the astronaut add-on, which the crew client relies on.
#pragma once

// Present exactly when the add-on is installed; only its presence is tested.
#define UMMU_INSTALL_MARK "modules\\UMmu.dll"
// The installed version as text: a number, a point and a number ("1.5").
#define UMMU_VERSION_FILE "meshes\\UMmu\\ver.dtf"
// The astronaut vessel class; every astronaut's class name begins with it.
#define UMMU_CLASS "UMmu"
#define UMMU_CLASS_PREFIX_LEN 4
// Hand-over records for astronauts (EVA, ejection) and for transfers.
#define UMMU_HANDOVER_FILE "config\\UMmutmp.cfg"
#define UMMU_TRANSFER_FILE "config\\UMmutmpT.cfg"
const int UMMU_RECORD_SIZE = 104;
// Identifiers of the airlock channel and of an astronaut's identity tag.
#define UMMU_CHANNEL_ID "UMmu"
#define UMMU_IDENTITY_ID "U-Mm"
// Vessel name prefixes: astronauts "UMmu_" + label, transfer vessels "UMmuT" + target.
#define UMMU_ASTRONAUT_PREFIX "UMmu_"
#define UMMU_TRANSFER_PREFIX "UMmuT"
