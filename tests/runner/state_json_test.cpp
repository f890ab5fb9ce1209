/*
 * Compares StateJson's whole output with the expected text, so key order, number format, escaping
 * and the absence of blanks are all fixed by these tests.
 */
#include "sim/runner/state_json.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(StateJson, KeysInOrderAndShortNumbers) {
    sim::VesselState s;
    s.name = "Rover1";
    s.className = "KESTREX1";
    s.focus = true;
    s.pos = {1.25, 0.0, -0.0};
    s.vel = {0.1 + 0.2, -1e-9, 3};
    s.airspeed = 3.0150000001;
    s.heading = 359.9999999;
    s.groundContact = true;
    s.emptyMass = 229;
    s.mass = 229.5;
    s.thrusters = {{9000, 0}, {180000, 0.5}};
    s.animations = {0, 0.25, 1};
    s.attachments = {{0, false, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, "UMmu"},
                     {0, true, {0, -1, 0}, {0, -1, 0}, {0, 0, 1}, std::string("B\"\x01\xff", 4)}};
    s.docks = {"Rover2", ""};
    EXPECT_EQ(StateJson(s),
              "{\"name\":\"Rover1\",\"class\":\"KESTREX1\",\"focus\":true,"
              "\"pos\":[1.25,0,0],\"vel\":[0.3,0,3],\"airspeed\":3.015,\"heading\":360,"
              "\"groundContact\":true,\"emptyMass\":229,\"mass\":229.5,"
              "\"thrusters\":[{\"max\":9000,\"level\":0},{\"max\":180000,\"level\":0.5}],"
              "\"animations\":[0,0.25,1],"
              "\"attachments\":[{\"id\":\"UMmu\",\"toParent\":false,\"pos\":[0,1,0],"
              "\"dir\":[0,0,1],\"rot\":[1,0,0]},{\"id\":\"B\\\"\\u0001\\u00ff\","
              "\"toParent\":true,\"pos\":[0,-1,0],\"dir\":[0,-1,0],\"rot\":[0,0,1]}],"
              "\"docks\":[{\"docked\":\"Rover2\"},{\"docked\":null}]}");
}

// Readers can index or loop over each list without first testing for a missing key or null.
TEST(StateJson, EmptyListsStayLists) {
    sim::VesselState s;
    s.name = "Jo";
    s.className = "UMmu";
    EXPECT_EQ(StateJson(s),
              "{\"name\":\"Jo\",\"class\":\"UMmu\",\"focus\":false,\"pos\":[0,0,0],"
              "\"vel\":[0,0,0],\"airspeed\":0,\"heading\":0,\"groundContact\":false,"
              "\"emptyMass\":0,\"mass\":0,\"thrusters\":[],\"animations\":[],"
              "\"attachments\":[],\"docks\":[]}");
}

}  // namespace
}  // namespace runner
