/*
 * Builds the state as one string, appending members in a fixed order with no spaces or line breaks
 * between them. Strings go through JsonQuote and numbers through FormatNumber; lists keep the
 * order of their vectors, so an element's index is its position there.
 */
#include "sim/runner/state_json.h"

#include "sim/runner/text.h"

namespace runner {

namespace {

std::string Vec(const VECTOR3& v) {
    return "[" + FormatNumber(v.x) + "," + FormatNumber(v.y) + "," + FormatNumber(v.z) + "]";
}

const char* Bool(bool b) {
    return b ? "true" : "false";
}

}  // namespace

std::string StateJson(const sim::VesselState& s) {
    std::string j = "{\"name\":" + JsonQuote(s.name) + ",\"class\":" + JsonQuote(s.className);
    // The std::string is needed because two C strings cannot be joined with +.
    j += std::string(",\"focus\":") + Bool(s.focus);
    j += ",\"pos\":" + Vec(s.pos) + ",\"vel\":" + Vec(s.vel);
    j += ",\"airspeed\":" + FormatNumber(s.airspeed) + ",\"heading\":" + FormatNumber(s.heading);
    j += std::string(",\"groundContact\":") + Bool(s.groundContact);
    j += ",\"emptyMass\":" + FormatNumber(s.emptyMass) + ",\"mass\":" + FormatNumber(s.mass);
    j += ",\"thrusters\":[";
    for (size_t i = 0; i < s.thrusters.size(); ++i) {
        // The comma goes before each element but the first, so an empty list comes out as [].
        if (i) j += ",";
        j += "{\"max\":" + FormatNumber(s.thrusters[i].max) +
             ",\"level\":" + FormatNumber(s.thrusters[i].level) + "}";
    }
    j += "],\"animations\":[";
    for (size_t i = 0; i < s.animations.size(); ++i) {
        if (i) j += ",";
        j += FormatNumber(s.animations[i]);
    }
    j += "],\"attachments\":[";
    for (size_t i = 0; i < s.attachments.size(); ++i) {
        const sim::AttachmentState& a = s.attachments[i];
        if (i) j += ",";
        // "id" is the point's identifier as the module gave it, the host's id of the point.
        j += "{\"id\":" + JsonQuote(a.name) + ",\"toParent\":" + Bool(a.toParent) +
             ",\"pos\":" + Vec(a.pos) + ",\"dir\":" + Vec(a.dir) + ",\"rot\":" + Vec(a.rot) + "}";
    }
    j += "],\"docks\":[";
    for (size_t i = 0; i < s.docks.size(); ++i) {
        if (i) j += ",";
        // A port with no partner gives null and still holds its place: an empty first port and a
        // second docked to B give [{"docked":null},{"docked":"B"}].
        j += "{\"docked\":" + (s.docks[i].empty() ? std::string("null") : JsonQuote(s.docks[i])) +
             "}";
    }
    j += "]}";
    return j;
}

}  // namespace runner
