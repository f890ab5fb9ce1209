/*
 * Builds the throwaway world that benchmarks run in and puts vessels into it. The constructor
 * fills a temporary root with marker files, starts the world on it and registers three vessel
 * classes, after which vessels can be created by class name. Astronauts get their identity through
 * a record file in that root, while vehicles are worked through the focus and key presses. A
 * failed set-up step ends the process through one function, so callers use the returned handles
 * unchecked.
 */
#include "bench/bench_world.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "crew/handover_record.h"
#include "host/keys.h"
#include "sim/standins/ummu/astronaut.h"
#include "sim/temp_folder.h"
#include "vessel/kestrex1.h"

namespace fs = std::filesystem;

namespace bench {

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::cerr << "kestrex-bench: " << what << "\n";
    std::exit(1);
}

// A vessel class that does nothing of its own: every callback but the class set-up (which gives
// it a mass, as every class must) is the host's default.
class IdleVessel : public VESSEL2 {
public:
    IdleVessel(OBJHANDLE h, int fmodel) : VESSEL2(h, fmodel) {}
    void clbkSetClassCaps(FILEHANDLE) override { SetEmptyMass(1000); }
};
VESSEL* IdleInit(OBJHANDLE h, int fmodel) {
    return new IdleVessel(h, fmodel);
}
void IdleExit(VESSEL* v) {
    delete v;
}

}  // namespace

TempRoot::TempRoot() {
    std::string reason;
    if (!sim::MakeTempFolder("kestrex-bench", &path_, &reason)) {
        Fail("cannot make a temporary root: " + reason);
    }
}

// The error_code overload keeps a failed removal from throwing out of a destructor, which would
// terminate the program.
TempRoot::~TempRoot() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void TempRoot::Write(const std::string& relative, const std::string& content) const {
    fs::path p = fs::path(path_) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f << content;
    if (!f) Fail("cannot write " + p.string());
}

void QuietSink::Warn(const std::string& text) {
    Fail("unexpected warning: " + text);
}

BenchWorld::BenchWorld() {
    root_.Write("Modules/UMmu.dll", "installation mark");
    root_.Write("Meshes/UMmu/ver.dtf", "1.5");
    root_.Write("Meshes/VORLIX1.msh", "mesh");
    root_.Write("Meshes/UMmuAstronaut.msh", "mesh");
    root_.Write("config/readme.txt", "hand-over files");
    sim::WorldOptions options;
    options.root = root_.path();
    options.sink = &sink_;
    world_.reset(new sim::World(options));
    world_->RegisterClass("KESTREX1", ovcInit, ovcExit);
    world_->RegisterClass("UMmu", ummu_standin::CreateAstronaut, ummu_standin::DestroyAstronaut);
    world_->RegisterClass("Idle", IdleInit, IdleExit);
}

// Members go in reverse order of declaration: the world first, while the sink and the root folder
// it was given still exist.
BenchWorld::~BenchWorld() = default;

OBJHANDLE BenchWorld::Create(const std::string& name, const std::string& className, double x,
                             double z) {
    // Position travels as scenario text: x 20 and z 40 become "POS 20 40".
    std::ostringstream pos;
    pos << "POS " << x << " " << z;
    std::vector<std::string> lines = {"STATUS Landed", pos.str(), "HEADING 0"};
    std::string error;
    OBJHANDLE h = world_->CreateVessel(name, className, &lines, nullptr, true, &error);
    if (!h) Fail("cannot create " + name + ": " + error);
    return h;
}

OBJHANDLE BenchWorld::CreateAstronaut(const std::string& name, OBJHANDLE near, const VECTOR3& at) {
    // The astronaut takes its identity from the hand-over record written just before.
    HandOverRecord record = {};
    std::snprintf(record.name, sizeof record.name, "%s", name.c_str());
    std::snprintf(record.mesh, sizeof record.mesh, "%s", "ummu/ummu");
    record.age = 41;
    record.pulse = 65;
    record.weight = 74;
    unsigned char bytes[UMMU_RECORD_SIZE];
    EncodeRecord(record, bytes);
    // The explicit length keeps zero bytes of the record, where a plain C string would end at the
    // first one. Each astronaut overwrites this file, so the vessel must be created before the
    // next record is written.
    root_.Write("config/UMmutmp.cfg",
                std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
    OBJHANDLE h = Create(name, "UMmu");
    if (!world_->Place(h, near, at)) Fail("cannot place " + name);
    return h;
}

// The key, throttle and yaw calls name no vehicle, so the focus has to be set first. A yaw of 0
// leaves the present yaw untouched.
void BenchWorld::Drive(OBJHANDLE vehicle, double yaw) {
    world_->SetFocus(vehicle);
    world_->PressKey(OAPI_KEY_K);
    world_->SetMainThrottle(1.0);
    if (yaw != 0) world_->SetYaw(yaw);
}

void BenchWorld::OpenAirlock(OBJHANDLE vehicle) {
    world_->SetFocus(vehicle);
    world_->PressKey(OAPI_KEY_A);
    KESTREX1* k = Vehicle(vehicle);
    if (!k || k->crew.GetAirlockState() != 1) Fail("the airlock did not open");
}

// The cast gives null for a vessel of another class, such as an idle one, and that ends the
// program.
KESTREX1* BenchWorld::Vehicle(OBJHANDLE h) const {
    KESTREX1* k = dynamic_cast<KESTREX1*>(world_->Interface(h));
    if (!k) Fail("not a KESTREX1");
    return k;
}

}  // namespace bench
