// The crew keys of KESTREX1: selecting a member, EVA or transfer, ejection, hatch and airlock,
// ship information and the EVA mesh. Each writes its text to the message line, which the next
// step shows.
#include "vessel/crew_keys.h"

#include <cstdio>
#include <cstring>

#include "crew/spawn_results.h"
#include "crew/ummu_texts.h"
#include "vessel/kestrex1.h"

// Turns a crew key press into a crew action and a text in message. ConsumeCrewKey is the entry: it
// picks the member by selectedSlot, which the E, select and eject keys share, and reports whether
// it used the key. For E it goes through EvaWithRoleMesh, which looks the member's role up in this
// table so that the suit mesh is set before the departure. When a departure returns -6,
// WriteDepartureFailure turns the recorded failure into text.
const RoleMesh roleMeshTable[ROLE_MESH_ROWS] = {
    {"", "ummu/ummu"},         {"Capt", "ummu/ummup"},   {"Ast", "ummu/ummu"},
    {"Sec", "ummu/ummuSEC"},   {"Vip", "ummu/ummuVIP"},  {"Sci", "ummu/ummuSCI"},
    {"Bio", "ummu/ummuSCI"},   {"Doc", "ummu/ummuMED"},  {"Geo", "ummu/ummuSCI"},
    {"Exo", "ummu/ummuSCI"},   {"Clim", "ummu/ummuSCI"}, {"APhy", "ummu/ummuSCI"},
    {"Chem", "ummu/ummuSCI"},  {"Eng", "ummu/ummuTECH"}, {"Min", "ummu/ummuTECH"},
    {"Tech", "ummu/ummuTECH"}, {"Spe", "ummu/ummuTECH"},
};

namespace {

const char* const kNoOneToSelect = "Sorry no one aboard unable to select";

}  // namespace

// Returns EvaMember's result unchanged; ConsumeCrewKey chooses its text from that code.
int KESTREX1::EvaWithRoleMesh(const char* name) {
    // The zeroed buffer gives strncat an empty string to append to, and the extra byte holds the
    // terminator when the tag fills all MISCID_MAX characters.
    char role[MISCID_MAX + 1] = {};
    std::strncat(role, crew.GetMiscIdByName(name), MISCID_MAX);
    // Row 0 is the fallback: a role that matches no row, like an empty one, gets "ummu/ummu". The
    // comparison is exact and case-sensitive, so "Doc" finds "ummu/ummuMED" but "doc" does not.
    const char* mesh = roleMeshTable[0].mesh;
    for (const RoleMesh& row : roleMeshTable) {
        if (std::strcmp(row.role, role) == 0) {
            mesh = row.mesh;
            break;
        }
    }
    crew.SetEvaMesh(mesh);
    return crew.EvaMember(name);
}

// Returns true only if it wrote a text. On false, message is untouched, so the caller can still
// put a general error there.
bool KESTREX1::WriteDepartureFailure(bool eject) {
    const SpawnFailure& failure = crew.DepartureFailure();
    // Ejection takes precedence over the transfer flag: with eject false and failure.transfer true
    // the text ends in "transfer failed", with both false in "unable to EVA".
    const char* ending = eject              ? "unable to eject"
                         : failure.transfer ? "transfer failed"
                                            : "unable to EVA";
    switch (failure.code) {
        case SPAWN_NAME_TAKEN:
            std::snprintf(message, sizeof message,
                          "Error, a vessel named %s is outside already, %s", failure.subject,
                          ending);
            return true;
        case SPAWN_RECORD_NOT_WRITTEN:
            std::snprintf(message, sizeof message,
                          "Error, the hand-over file %s cannot be written, %s", failure.subject,
                          ending);
            return true;
        case SPAWN_TRANSFER_WAITING:
            std::snprintf(message, sizeof message,
                          "Error, a transfer to %s is still waiting to be taken aboard, %s",
                          failure.subject, ending);
            return true;
        // This text gives the length limit in place of the subject that the other cases print.
        case SPAWN_TARGET_NAME_TOO_LONG:
            std::snprintf(message, sizeof message,
                          "Error, docked ship's name is longer than %i characters, %s",
                          TRANSFER_TARGET_NAME_MAX, ending);
            return true;
        default:
            return false;
    }
}

// States 0 and 2 lead to 3, any other state to 2. From the constructor's 0, repeated presses
// therefore give 3, 2, 3, and 0 does not come back through this method.
void KESTREX1::ToggleHatch() {
    hatchState = (hatchState == 0 || hatchState == 2) ? 3 : 2;
}

// Returns 1 for a key handled here, even when the action failed, and 0 for a key left to the
// caller.
int KESTREX1::ConsumeCrewKey(DWORD key) {
    switch (key) {
        case OAPI_KEY_E: {
            int r = EvaWithRoleMesh(crew.GetNameBySlot(selectedSlot));
            // Only a completed EVA (1) or transfer (2) moves the selection back to slot 0; after a
            // failure the same member stays selected for another try. The texts below take the
            // name from GetLastDepartedName because the slot may now point to someone else.
            if (r == 1 || r == 2) selectedSlot = 0;
            const char* departed = crew.GetLastDepartedName();
            switch (r) {
                case 1:
                    std::snprintf(message, sizeof message, "EVA OK - %s left the ship", departed);
                    break;
                case 2:
                    std::snprintf(message, sizeof message,
                                  "Transfer to docked ship Ok - %s transfered", departed);
                    break;
                case 0:
                    std::snprintf(message, sizeof message, "Error, no one on board, unable to EVA");
                    break;
                case -1:
                    std::snprintf(message, sizeof message,
                                  "Error, airlock is closed, unable to EVA");
                    break;
                case -2:
                    std::snprintf(message, sizeof message,
                                  "Error, docked ship's airlock is closed, unable to transfer");
                    break;
                case -3:
                    std::snprintf(message, sizeof message,
                                  "Error, docked ship is already full transfer failed");
                    break;
                case -4:
                    std::snprintf(message, sizeof message, "Error, no crew by this name in ship");
                    break;
                case -5:
                    std::snprintf(message, sizeof message,
                                  "Error, docked ship do not use UMmu 1.5, ask author to add it "
                                  "See %s",
                                  UmmuDownloadAddress());
                    break;
                case -6:
                    // The specific reason is tried first; the general UMmu error is written only
                    // when the failure code has no text of its own.
                    if (!WriteDepartureFailure(false)) WriteMiscUmmuError(message, sizeof message);
                    break;
                default:
                    break;
            }
            return 1;
        }
        case OAPI_KEY_1:
        case OAPI_KEY_2: {
            int count = crew.GetCrewCount();
            // With nobody aboard there is no valid slot, so this returns before the lookups by
            // slot below and leaves selectedSlot as it was.
            if (count == 0) {
                std::snprintf(message, sizeof message, "%s", kNoOneToSelect);
                return 1;
            }
            if (key == OAPI_KEY_1) {
                // The selection stops at both ends instead of wrapping: with two aboard, key 1
                // goes from slot 0 to 1 and then stays there, and key 2 goes back to 0 and stays.
                // The text is written again even when the slot did not change.
                if (selectedSlot < count - 1) selectedSlot = selectedSlot + 1;
            } else if (selectedSlot > 0) {
                selectedSlot = selectedSlot - 1;
            }
            // Both formats must take the same four arguments in the same order, since one call
            // below serves them both.
            const char* format =
                key == OAPI_KEY_1
                    ? "Slot %i  %s \"%s\" aged %i Selected for EVA or Transfer, please press "
                      "\"E\" to EVA \"ESC\" to eject"
                    : "Slot %i %s \"%s\" aged %i Selected for EVA or Transfer, please press "
                      "\"E\" to EVA \"ESC\" to eject";
            std::snprintf(message, sizeof message, format, selectedSlot,
                          crew.GetMiscIdBySlot(selectedSlot), crew.GetNameBySlot(selectedSlot),
                          crew.GetAgeBySlot(selectedSlot));
            return 1;
        }
        case OAPI_KEY_A:
            ToggleHatch();
            crew.SetAirlockState(crew.GetAirlockState() == 0 ? 1 : 0);
            // The text follows the airlock state read back after the change, not the state that
            // was asked for.
            std::snprintf(
                message, sizeof message, "%s",
                crew.GetAirlockState() == 1 ? "Airlock is now open" : "Airlock is now closed");
            return 1;
        case OAPI_KEY_ESCAPE: {
            int r = crew.EjectMember(crew.GetNameBySlot(selectedSlot));
            // Unlike E, this resets the selection whatever the result, so it has to come after the
            // name has been looked up by slot.
            selectedSlot = 0;
            if (r == 1) {
                std::snprintf(message, sizeof message, "%s EJECTED", crew.GetLastDepartedName());
            } else if (r == -6) {
                WriteDepartureFailure(true);
            }
            return 1;
        }
        case OAPI_KEY_C:
            crew.SetEvaMesh("mmu");
            std::snprintf(message, sizeof message, "Mesh changed");
            return 1;
        case OAPI_KEY_S: {
            int count = crew.GetCrewCount();
            // The seat count assumes two places: with one member aboard it reports 1 seat
            // available.
            std::snprintf(message, sizeof message, "%i souls aboard ship %s, %i seats available",
                          count, GetName(), 2 - count);
            return 1;
        }
        default:
            return 0;
    }
}
