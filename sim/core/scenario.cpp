// The host's own scenario lines of a vessel, read and written, and the scenario handles the
// host gives a vessel's load and save callbacks.
//
//   STATUS Landed | STATUS Flying
//   POS x z                  landed: resting level on its touchdown points at (x, z)
//   HEADING deg              landed: the heading, 0 facing +z, 90 facing +x
//   RPOS x y z / RVEL x y z  flying: position and velocity, m and m/s
//   AROT a b c               flying: attitude angles, degrees
//   VROT x y z               flying: angular velocity in the vessel frame, degrees per second
//   PRPLEVEL i:level ...     propellant level of tank i, 0..1
//   DOCKINFO port:otherport,NAME ...   a dock to vessel NAME, made once every vessel exists
//
// Numbers are read as plain decimals (sim::ParseDecimal, the script's rule). They are written
// with six decimals after rounding, so that a saved state read back and saved again gives the
// same bytes; one too large for six decimals of its own is written in the shortest form that
// reads back as exactly that number.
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

// Six decimals hold below this size; beyond it a number is saved exactly as it is.
const double kSixDecimalsBelow = 1e9;

double Round6(double x) {
    double r = std::round(x * 1e6) / 1e6;
    return r == 0 ? 0.0 : r;  // no "-0.000000"
}

std::string Fixed(double x) {
    const double r = Round6(x);
    if (!(std::fabs(r) < kSixDecimalsBelow)) return sim::ExactDecimal(x);
    return sim::FixedOrExact(r, 6);
}

// A value kept in the host's units and saved in others (degrees per second for radians per
// second): where six decimals do not hold, the saved number is one that comes back to itself
// through the host's units, so that saving what was loaded gives the same text again.
std::string Converted(double hostValue, double unit) {
    double x = hostValue / unit;
    if (std::isinf(x) && std::isfinite(hostValue)) x = std::copysign(DBL_MAX, x);
    if (!std::isfinite(x) || std::fabs(Round6(x)) < kSixDecimalsBelow) return Fixed(x);
    auto comesBack = [unit](double y) { return std::isfinite(y) && (y * unit) / unit == y; };
    double up = x, down = x;
    for (int k = 0; k < 32; ++k) {
        if (comesBack(up)) return sim::ExactDecimal(up);
        if (comesBack(down)) return sim::ExactDecimal(down);
        up = std::nextafter(up, HUGE_VAL);
        down = std::nextafter(down, -HUGE_VAL);
    }
    return sim::ExactDecimal(x);
}

// An angle in degrees, written within [lo, lo + 360).
std::string Angle(double deg, double lo) {
    double r = Round6(deg);
    while (r >= lo + 360.0) r = Round6(r - 360.0);
    while (r < lo) r = Round6(r + 360.0);
    return Fixed(r);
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
    } else {
        MATRIX3 R = s.hasArot ? ArotToMatrix(Scale(s.arot, kDeg))
                              : HeadingMatrix(s.hasHeading ? s.heading * kDeg : 0.0);
        SetFlying(v, s.rpos, s.rvel, R, Scale(s.vrot, kDeg));
    }
    for (const auto& p : s.propLevels) {
        if (p.first >= 0 && static_cast<size_t>(p.first) < v.tanks.size()) {
            Propellant& t = *v.tanks[static_cast<size_t>(p.first)];
            double level = p.second < 0 ? 0 : (p.second > 1 ? 1 : p.second);
            t.mass = level * t.maxMass;
        }
    }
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
    }
    double mainLevel = st.eng_main > 0 ? std::fmin(st.eng_main, 1) : 0;
    double retroLevel = st.eng_main < 0 ? std::fmin(-st.eng_main, 1) : 0;
    double hoverLevel = std::fmax(0, std::fmin(st.eng_hovr, 1));
    v.iface->SetThrusterGroupLevel(THGROUP_MAIN, mainLevel);
    v.iface->SetThrusterGroupLevel(THGROUP_RETRO, retroLevel);
    v.iface->SetThrusterGroupLevel(THGROUP_HOVER, hoverLevel);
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
    if (v->landed) {
        put("STATUS", "Landed");
        put("POS", Fixed(v->pos.x) + " " + Fixed(v->pos.z));
        put("HEADING", Angle(v->heading / kDeg, 0.0));
    } else {
        put("STATUS", "Flying");
        put("RPOS", Fixed(v->pos.x) + " " + Fixed(v->pos.y) + " " + Fixed(v->pos.z));
        put("RVEL", Fixed(v->vel.x) + " " + Fixed(v->vel.y) + " " + Fixed(v->vel.z));
        VECTOR3 a = MatrixToArot(v->R);
        put("AROT", Angle(a.x / kDeg, -180.0) + " " + Angle(a.y / kDeg, -180.0) + " " +
                        Angle(a.z / kDeg, -180.0));
        put("VROT", Converted(v->omega.x, kDeg) + " " + Converted(v->omega.y, kDeg) + " " +
                        Converted(v->omega.z, kDeg));
    }
    if (!v->tanks.empty()) {
        std::string levels;
        for (size_t i = 0; i < v->tanks.size(); ++i) {
            const Propellant& t = *v->tanks[i];
            double level = t.maxMass > 0 ? t.mass / t.maxMass : 0;
            if (i) levels += " ";
            levels += std::to_string(i) + ":" + Fixed(level);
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
