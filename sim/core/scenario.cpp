// The host's own scenario lines of a vessel, read and written, and the scenario handles the
// host gives a vessel's load and save callbacks.
//
//   STATUS Landed | STATUS Flying
//   POS x z                  landed: resting level on its touchdown points at (x, z)
//   HEADING deg              landed: the heading, 0 facing +z, 90 facing +x
//   RPOS x y z / RVEL x y z  flying: position and velocity, m and m/s (landed: RVEL its
//                            velocity on the ground)
//   AROT a b c               flying: attitude angles, degrees
//   VROT x y z               angular velocity in the vessel frame, degrees per second
//   ADDFORCE fx fy fz tx ty tz   the force and torque (vessel frame, N and N m about its
//                            origin) that the module added for the next step (AddForce):
//                            saved between steps, it acts in the first step after loading
//   PRPLEVEL i:level ...     propellant level of tank i, 0..1
//   DOCKINFO port:otherport,NAME ...   a dock to vessel NAME, made once every vessel exists
//
// A landed vessel in motion also has RVEL (its velocity) and VROT (its yaw rate, and in the step
// it touched down in what is left of its flight's rotation), so that it goes on as it was; one
// at rest has neither, as the simulator's own files have it. A landed vessel with a vertical
// speed or a pitch or roll rate is in its touchdown step: the next step takes them out.
//
// Numbers are read as plain decimals (sim::ParseDecimal, the script's rule) and written in the
// shortest form that reads back as exactly the number the host holds, so that a saved run
// resumes as it was and saving what was loaded gives the same bytes.
#include <strings.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "sim/core/internal.h"
#include "sim/text_forms.h"

using namespace sim::detail;

namespace {

const double kPi = 3.14159265358979323846;
const double kDeg = kPi / 180.0;

// The line last handed to a vessel, with its length: a line may hold a NUL byte, which its C
// string would end at, and a warning quotes it whole.
struct HandedLine {
    const char* data = nullptr;
    size_t size = 0;
};
thread_local HandedLine g_handedLine;

ScenarioFile* File(FILEHANDLE h) {
    ScenarioFile* f = reinterpret_cast<ScenarioFile*>(h);
    return f && f->magic == kScenarioMagic ? f : nullptr;
}

// A number as saved: the shortest text that reads back as exactly this number, zero without
// its sign.
std::string Exact(double x) {
    return x == 0 ? "0" : sim::ExactDecimal(x);
}

// How far either side of the plain quotient the saved form of a value kept in other units is
// looked for (each step one representable number).
const int kThroughNeighbours = 16;

// A value kept in the host's units and saved in others (degrees for radians, a tank's level
// for its mass), read back as number * unit: the number whose reading gives back the host's
// value exactly, or the nearest one any number gives, and of those the shortest text. So a
// saved state loads as the state it was, and a number read in goes out as it came in (a
// heading of 84.077132 is saved as 84.077132, not as its quotient 84.07713200000001).
std::string Through(double hostValue, double unit) {
    if (hostValue == 0) return "0";
    double x = hostValue / unit;
    if (std::isinf(x) && std::isfinite(hostValue)) x = std::copysign(DBL_MAX, x);
    if (!std::isfinite(x)) return Exact(x);
    double candidates[2 * kThroughNeighbours + 1];
    double misses[2 * kThroughNeighbours + 1];
    int n = 0;
    double closest = HUGE_VAL;
    auto consider = [&](double y) {
        const double back = y * unit;
        if (!std::isfinite(y) || !std::isfinite(back)) return;
        candidates[n] = y;
        misses[n] = std::fabs(back - hostValue);
        closest = std::fmin(closest, misses[n]);
        ++n;
    };
    consider(x);
    double up = x, down = x;
    for (int k = 0; k < kThroughNeighbours; ++k) {
        up = std::nextafter(up, HUGE_VAL);
        down = std::nextafter(down, -HUGE_VAL);
        consider(up);
        consider(down);
    }
    // Nearest to x first among equals: the candidates come outward from x.
    std::string best;
    for (int i = 0; i < n; ++i) {
        if (misses[i] != closest) continue;
        std::string text = Exact(candidates[i]);
        if (best.empty() || text.size() < best.size()) best = text;
    }
    return best.empty() ? Exact(x) : best;
}

bool ParseNumbers(const std::string& text, double* out, int n) {
    std::istringstream in(text);
    for (int i = 0; i < n; ++i) {
        std::string tok;
        if (!(in >> tok) || !sim::ParseDecimal(tok, &out[i])) return false;
    }
    std::string extra;
    return !(in >> extra);
}

// An index: digits only, at most a million.
bool ParseInt(const std::string& s, int* out) {
    if (s.empty() || s.size() > 7 || s.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    long v = std::strtol(s.c_str(), nullptr, 10);
    if (v > 1000000) return false;
    *out = static_cast<int>(v);
    return true;
}

// A warning about the scenario line being read (when the host knows which one it is).
void WarnAboutLine(const std::string& text) {
    sim::World::Impl* w = CurrentImpl();
    if (!w) {
        std::fprintf(stderr, "warning: %s\n", text.c_str());
    } else if (w->loadingLines && w->loadingLines->next > 0 && w->options.sink) {
        w->options.sink->WarnAboutLine(w->loadingLines->next - 1, text);
    } else {
        w->Warn(text);
    }
}

// The index of the scenario line being read among the vessel's lines.
size_t CurrentLineIndex() {
    sim::World::Impl* w = CurrentImpl();
    return w && w->loadingLines && w->loadingLines->next > 0 ? w->loadingLines->next - 1 : 0;
}

}  // namespace

namespace sim {
namespace detail {

void ApplyLoadState(Vessel& v) {
    const LoadState& s = v.load;
    if (s.landed) {
        double x = s.hasPos ? s.posX : (s.hasRpos ? s.rpos.x : 0);
        double z = s.hasPos ? s.posZ : (s.hasRpos ? s.rpos.z : 0);
        double heading = s.hasHeading
                             ? s.heading * kDeg
                             : (s.hasArot ? HeadingOf(ArotToMatrix(Scale(s.arot, kDeg))) : 0.0);
        SetLanded(v, x, z, heading);
        if (s.hasRvel) v.vel = s.rvel;
        if (s.hasVrot) v.omega = Scale(s.vrot, kDeg);
        v.impactPending = v.vel.y != 0 || v.omega.x != 0 || v.omega.z != 0;
    } else {
        MATRIX3 R = s.hasArot ? ArotToMatrix(Scale(s.arot, kDeg))
                              : HeadingMatrix(s.hasHeading ? s.heading * kDeg : 0.0);
        SetFlying(v, s.rpos, s.rvel, R, Scale(s.vrot, kDeg));
        v.load.arotKept = s.hasArot;
        v.load.arotAttitude = v.R;
    }
    v.addedForce = s.force;
    v.addedTorque = s.torque;
    for (const auto& p : s.propLevels) {
        if (p.first >= 0 && static_cast<size_t>(p.first) < v.tanks.size()) {
            Propellant& t = *v.tanks[static_cast<size_t>(p.first)];
            double level = p.second < 0 ? 0 : (p.second > 1 ? 1 : p.second);
            t.mass = level * t.maxMass;
        }
    }
    MassChanged(v);
}

void ApplyStatus(Vessel& v, const VESSELSTATUS& st) {
    MATRIX3 R = ArotToMatrix(st.arot);
    if (st.status == 1) {
        SetLanded(v, st.rpos.x, st.rpos.z, HeadingOf(R));
    } else {
        SetFlying(v, st.rpos, st.rvel, R, st.vrot);
    }
    if (!v.tanks.empty()) {
        double level = st.fuel < 0 ? 0 : (st.fuel > 1 ? 1 : st.fuel);
        v.tanks[0]->mass = level * v.tanks[0]->maxMass;
        MassChanged(v);
    }
    double mainLevel = st.eng_main > 0 ? std::fmin(st.eng_main, 1) : 0;
    double retroLevel = st.eng_main < 0 ? std::fmin(-st.eng_main, 1) : 0;
    double hoverLevel = std::fmax(0, std::fmin(st.eng_hovr, 1));
    SetMadeGroupLevel(v, THGROUP_MAIN, mainLevel);
    SetMadeGroupLevel(v, THGROUP_RETRO, retroLevel);
    SetMadeGroupLevel(v, THGROUP_HOVER, hoverLevel);
}

}  // namespace detail
}  // namespace sim

void VESSEL2::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    char* line = nullptr;
    while (oapiReadScenario_nextline(scn, line)) ParseScenarioLineEx(line, status);
}

bool oapiReadScenario_nextline(FILEHANDLE scn, char*& line) {
    ScenarioFile* f = File(scn);
    if (!f || f->next >= f->lines.size()) return false;
    const std::string& text = f->lines[f->next++];
    f->buffer.assign(text.begin(), text.end());
    f->buffer.push_back('\0');
    line = f->buffer.data();
    g_handedLine = HandedLine{line, text.size()};
    return true;
}

void oapiWriteScenario_string(FILEHANDLE scn, const char* item, const char* string) {
    ScenarioFile* f = File(scn);
    if (!f || !f->out) return;
    f->out->push_back(std::string(item ? item : "") + " " + (string ? string : ""));
}

void VESSEL::ParseScenarioLineEx(char* line, void* /*status*/) const {
    Vessel* v = V(hObj_);
    std::string text;
    if (line) text.assign(line, line == g_handedLine.data ? g_handedLine.size : std::strlen(line));
    size_t b = text.find_first_not_of(" \t\r\n");
    size_t e = text.find_last_not_of(" \t\r\n");
    text = b == std::string::npos ? "" : text.substr(b, e - b + 1);
    if (text.empty()) return;
    size_t sp = text.find_first_of(" \t");
    std::string key = text.substr(0, sp);
    std::string rest = sp == std::string::npos ? "" : text.substr(sp + 1);
    LoadState& s = v->load;
    auto is = [&](const char* k) { return strcasecmp(key.c_str(), k) == 0; };
    auto bad = [&]() {
        WarnAboutLine(sim::Excerpt(v->name) + ": malformed scenario line: " + sim::Excerpt(text));
    };
    double n[3];
    if (is("STATUS")) {
        std::istringstream in(rest);
        std::string word, extra;
        in >> word;
        if (in >> extra) return bad();
        if (strcasecmp(word.c_str(), "Landed") == 0) {
            s.landed = true;
        } else if (strcasecmp(word.c_str(), "Flying") == 0) {
            s.landed = false;
        } else {
            return bad();
        }
    } else if (is("POS")) {
        if (!ParseNumbers(rest, n, 2)) return bad();
        s.hasPos = true;
        s.posX = n[0];
        s.posZ = n[1];
    } else if (is("HEADING")) {
        if (!ParseNumbers(rest, n, 1)) return bad();
        s.hasHeading = true;
        s.heading = n[0];
    } else if (is("RPOS") || is("RVEL") || is("AROT") || is("VROT")) {
        if (!ParseNumbers(rest, n, 3)) return bad();
        VECTOR3 vec{n[0], n[1], n[2]};
        if (is("RPOS")) {
            s.hasRpos = true;
            s.rpos = vec;
        } else if (is("RVEL")) {
            s.hasRvel = true;
            s.rvel = vec;
        } else if (is("AROT")) {
            s.hasArot = true;
            s.arot = vec;
        } else {
            s.hasVrot = true;
            s.vrot = vec;
        }
    } else if (is("ADDFORCE")) {
        double ft[6];
        if (!ParseNumbers(rest, ft, 6)) return bad();
        s.force = VECTOR3{ft[0], ft[1], ft[2]};
        s.torque = VECTOR3{ft[3], ft[4], ft[5]};
    } else if (is("PRPLEVEL")) {
        std::istringstream in(rest);
        std::string item;
        std::vector<std::pair<int, double>> levels;
        while (in >> item) {
            size_t colon = item.find(':');
            int index = 0;
            double level = 0;
            if (colon == std::string::npos || !ParseInt(item.substr(0, colon), &index) ||
                !ParseNumbers(item.substr(colon + 1), &level, 1)) {
                return bad();
            }
            levels.emplace_back(index, level);
        }
        if (levels.empty()) return bad();
        s.propLevels.insert(s.propLevels.end(), levels.begin(), levels.end());
    } else if (is("DOCKINFO")) {
        std::istringstream in(rest);
        std::string item;
        std::vector<PendingDock> docks;
        while (in >> item) {
            size_t colon = item.find(':');
            size_t comma = item.find(',');
            PendingDock d{0, 0, "", CurrentLineIndex()};
            if (colon == std::string::npos || comma == std::string::npos || comma < colon ||
                !ParseInt(item.substr(0, colon), &d.port) ||
                !ParseInt(item.substr(colon + 1, comma - colon - 1), &d.otherPort) ||
                comma + 1 >= item.size()) {
                return bad();
            }
            d.other = item.substr(comma + 1);
            docks.push_back(d);
        }
        if (docks.empty()) return bad();
        v->pendingDocks.insert(v->pendingDocks.end(), docks.begin(), docks.end());
    } else if (strncasecmp(key.c_str(), "UMMUCREW", 8) == 0) {
        // The vessel's crew loader passes on the crew lines it does not take.
        WarnAboutLine(sim::Excerpt(v->name) +
                      ": crew line refused by the vessel (malformed, out of range, or no free "
                      "seat): " +
                      sim::Excerpt(text));
        return;
    } else {
        WarnAboutLine(sim::Excerpt(v->name) + ": unknown scenario line: " + sim::Excerpt(text));
        return;
    }
    s.any = true;
}

void VESSEL::SaveDefaultState(FILEHANDLE scn) const {
    Vessel* v = V(hObj_);
    auto put = [&](const char* item, const std::string& value) {
        oapiWriteScenario_string(scn, item, value.c_str());
    };
    auto exact3 = [](const VECTOR3& a) { return Exact(a.x) + " " + Exact(a.y) + " " + Exact(a.z); };
    auto degrees3 = [](const VECTOR3& a) {
        return Through(a.x, kDeg) + " " + Through(a.y, kDeg) + " " + Through(a.z, kDeg);
    };
    const bool moving = !IsZero(v->vel) || !IsZero(v->omega);
    if (v->landed) {
        put("STATUS", "Landed");
        put("POS", Exact(v->pos.x) + " " + Exact(v->pos.z));
        put("HEADING", Through(v->heading, kDeg));
        if (moving) {
            put("RVEL", exact3(v->vel));
            put("VROT", degrees3(v->omega));
        }
    } else {
        put("STATUS", "Flying");
        put("RPOS", exact3(v->pos));
        put("RVEL", exact3(v->vel));
        const LoadState& read = v->load;
        if (read.arotKept && std::memcmp(&read.arotAttitude, &v->R, sizeof v->R) == 0) {
            put("AROT", exact3(read.arot));
        } else {
            put("AROT", degrees3(MatrixToArot(v->R)));
        }
        put("VROT", degrees3(v->omega));
    }
    if (!IsZero(v->addedForce) || !IsZero(v->addedTorque)) {
        put("ADDFORCE", exact3(v->addedForce) + " " + exact3(v->addedTorque));
    }
    if (!v->tanks.empty()) {
        std::string levels;
        for (size_t i = 0; i < v->tanks.size(); ++i) {
            const Propellant& t = *v->tanks[i];
            if (i) levels += " ";
            levels += std::to_string(i) + ":" + (t.maxMass > 0 ? Through(t.mass, t.maxMass) : "0");
        }
        put("PRPLEVEL", levels);
    }
    std::string docks;
    for (size_t i = 0; i < v->docks.size(); ++i) {
        const Dock& d = *v->docks[i];
        if (!d.docked || !d.mate) continue;
        size_t other = 0;
        for (size_t j = 0; j < d.docked->docks.size(); ++j) {
            if (d.docked->docks[j].get() == d.mate) other = j;
        }
        if (!docks.empty()) docks += " ";
        docks += std::to_string(i) + ":" + std::to_string(other) + "," + d.docked->name;
    }
    if (!docks.empty()) put("DOCKINFO", docks);
}
