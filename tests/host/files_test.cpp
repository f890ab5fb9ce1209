// Files of the root as the module names them, fault injection, and the libraries the host
// loads: vessel modules named by class configuration files, and plugins.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "sim/core/fault_injector.h"
#include "sim/platform.h"
#include "sim/world.h"
#include "tests/support/host_fixture.h"

namespace {

namespace fs = std::filesystem;

// Tests write and check the root directly through the fixture's WriteFile, ReadFile, Path and
// FileExists, while osOpenFile and osRemoveFile get the names under test.
class FilesTest : public kestrex::test::HostTest {};

// Reads from the current position until fread gives 0, which happens at the end or on an error, so
// a failed read looks like a shorter text. The caller still has to close f.
std::string ReadAll(FILE* f) {
    std::string s;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

TEST_F(FilesTest, OpensByCaseInsensitiveComponentsWithEitherSeparator) {
    WriteFile("Config/UMmutmp.cfg", "record");
    WriteFile("Meshes/UMmu/ver.dtf", "1.5");
    // Between them the names vary the letter case of folder and file, use both separators, and in
    // the last one add a leading "." and a doubled backslash, which both count for nothing.
    const char* found[] = {"config\\UMmutmp.cfg", "CONFIG/ummutmp.CFG", "Config\\UMmutmp.cfg",
                           "meshes\\UMMU\\Ver.dtf", ".\\config\\\\UMmutmp.cfg"};
    for (const char* path : found) {
        FILE* f = osOpenFile(path, "rb");
        ASSERT_NE(f, nullptr) << path;
        EXPECT_FALSE(ReadAll(f).empty());
        std::fclose(f);
    }
    EXPECT_EQ(osOpenFile("config\\missing.cfg", "rb"), nullptr);
}

// Names that differ only in letter case: when none is named exactly, the first of them in
// byte order is the one opened, whatever order the folder lists them in.
TEST_F(FilesTest, CaseFoldedMatchPicksTheFirstNameInByteOrder) {
#ifdef _WIN32
    GTEST_SKIP() << "the file system holds one name per letter case";
#endif
    // Each file holds its own name, so the text read back tells which one was opened. Capitals
    // sort before small letters in ASCII, so the byte order is AB, Ab, aB, ab.
    for (const char* name : {"ab.cfg", "aB.cfg", "AB.cfg", "Ab.cfg"}) {
        WriteFile(std::string("Config/") + name, name);
    }
    // No path is an exact match, since each extension differs from ".cfg" in case; "ab.CFG"
    // therefore opens AB.cfg although ab.cfg looks closer.
    for (const char* path : {"config\\ab.CFG", "CONFIG\\aB.cFG", "Config/AB.CFG"}) {
        FILE* f = osOpenFile(path, "rb");
        ASSERT_NE(f, nullptr) << path;
        EXPECT_EQ(ReadAll(f), "AB.cfg") << path;
        std::fclose(f);
    }
}

TEST_F(FilesTest, RefusesPathsThatLeaveTheRoot) {
    WriteFile("Config/a.cfg", "x");
    // This folder stays empty, and POSIX remove() deletes an empty folder, so the "inner" checks
    // below would catch a removal that does not first ask whether the name is a file.
    fs::create_directories(Path("inner"));
    // A ".." is refused even where the path would end inside the root, as in
    // "inner/../Config/a.cfg". So are a leading separator, a drive letter with or without a
    // separator after it, an empty name, and a trailing separator, which names a folder.
    const char* refused[] = {"..\\outside.txt",
                             "config\\..\\..\\x",
                             "inner/../Config/a.cfg",
                             "/etc/passwd",
                             "\\config\\a.cfg",
                             "C:\\config\\a.cfg",
                             "C:evil.txt",
                             "",
                             "config\\",
                             "inner\\"};
    for (const char* path : refused) {
        // Mode "wb" creates or empties a file, so a path wrongly let through leaves a trace: a.cfg
        // would lose its "x", or outside.txt would appear beside the root.
        EXPECT_EQ(osOpenFile(path, "wb"), nullptr) << path;
        EXPECT_EQ(osRemoveFile(path), -1) << path;
    }
    EXPECT_EQ(ReadFile("Config/a.cfg"), "x");
    EXPECT_TRUE(FileExists("inner"));
    EXPECT_EQ(osRemoveFile("inner"), -1);  // a folder is not a file
    EXPECT_TRUE(FileExists("inner"));
    EXPECT_FALSE(fs::exists(fs::path(root.path()).parent_path() / "outside.txt"));
}

// FindRootFile gives what the host opens for a path, found as osOpenFile finds it, and nothing
// where the path leads to nothing of the root.
TEST_F(FilesTest, FindRootFileGivesWhatTheHostOpensOrNothing) {
    WriteFile("Meshes/VORLIX1.msh", "mesh");
    fs::create_directories(Path("Meshes/Folder.msh"));
    const std::string r = root.path();
    const std::string found = sim::FindRootFile(r, "meshes\\vorlix1.MSH");
    ASSERT_FALSE(found.empty());
    // Compares the files and not the spelling, so the test does not depend on how the returned
    // path writes its separators.
    EXPECT_TRUE(fs::equivalent(found, Path("Meshes/VORLIX1.msh")));
    EXPECT_FALSE(sim::FindRootFile(r, "Meshes/Folder.msh").empty());  // there, if not a file
    for (const char* nothing :
         {"Meshes/Missing.msh", "NoFolder/VORLIX1.msh", "../Meshes/VORLIX1.msh", ""}) {
        EXPECT_EQ(sim::FindRootFile(r, nothing), "") << nothing;
    }
}

TEST_F(FilesTest, CreatesInTheExistingFolderKeepingTheNewNameAndRemoves) {
    fs::create_directories(Path("Config"));
    // CONFIG matches the existing Config, while the file name matches nothing and so is created
    // with the letters given here.
    FILE* f = osOpenFile("CONFIG\\UMmutmpT.cfg", "wt");
    ASSERT_NE(f, nullptr);
    std::fputs("abc", f);
    std::fclose(f);
    EXPECT_EQ(ReadFile("Config/UMmutmpT.cfg"), "abc");
    // Created files need their folder.
    EXPECT_EQ(osOpenFile("nofolder\\x.txt", "wb"), nullptr);
    // The refused open must not have made the missing folder on its way.
    EXPECT_FALSE(FileExists("nofolder"));

    EXPECT_EQ(osRemoveFile("config\\ummutmpt.CFG"), 0);
    EXPECT_FALSE(FileExists("Config/UMmutmpT.cfg"));
    EXPECT_EQ(osRemoveFile("config\\ummutmpt.CFG"), -1);
}

TEST_F(FilesTest, InjectedFaultsOnOpenReadAndWrite) {
    WriteFile("Config/in.cfg", "0123456789");
    fs::create_directories(Path("Config"));
    // Faults are chosen by a piece of the path: "locked" fails the open, "in.cfg" the reads and
    // "out" the writes, so each file below meets one kind of fault.
    struct Faults : sim::FaultInjector {
        std::string lastMode;
        bool FailOpen(const std::string& path, const char* mode) override {
            lastMode = mode;
            return path.find("locked") != std::string::npos;
        }
        bool FailRead(const std::string& path) override {
            return path.find("in.cfg") != std::string::npos;
        }
        bool FailWrite(const std::string& path) override {
            return path.find("out") != std::string::npos;
        }
    } faults;
    sim::SetFaultInjector(&faults);

    EXPECT_EQ(osOpenFile("config\\locked.cfg", "wb"), nullptr);
    // The open succeeds and only the read fails. The "t" is dropped before the injector is asked,
    // so "r+t" reaches FailOpen as "r+".
    FILE* f = osOpenFile("config\\in.cfg", "r+t");
    EXPECT_EQ(faults.lastMode, "r+");  // text mode is the default here
    ASSERT_NE(f, nullptr);
    char buf[4];
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 0u);
    std::fclose(f);

    f = osOpenFile("config\\out.cfg", "wb");
    ASSERT_NE(f, nullptr);
    // The error has to show on the stream right after this call, with no flush or close in
    // between.
    std::fwrite("abcd", 1, 4, f);
    EXPECT_NE(std::ferror(f), 0);  // the C library may still count the bytes as taken
    std::fclose(f);
    EXPECT_EQ(ReadFile("Config/out.cfg"), "");

    // "fine.cfg" contains none of the three pieces (it has "ine.cfg", not "in.cfg"), so it is
    // written whole with the injector still set.
    f = osOpenFile("config\\fine.cfg", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fwrite("abcd", 1, 4, f), 4u);
    std::fclose(f);
    // The injector is a local of this test, so the host's pointer to it is cleared before it goes
    // out of scope.
    sim::SetFaultInjector(nullptr);
    EXPECT_EQ(ReadFile("Config/fine.cfg"), "abcd");
}

class LibrariesTest : public kestrex::test::HostTest {
protected:
    // Copies a built library to a path relative to the root, making its folders first. copy_file
    // throws when the target exists, so a name can be installed once per root.
    void Install(const char* from, const std::string& to) {
        fs::create_directories(fs::path(Path(to)).parent_path());
        fs::copy_file(from, Path(to));
    }
};

TEST_F(LibrariesTest, LoadsTheModuleThatTheClassConfigurationNames) {
    // The reader has to skip the ";" line, take the key in any letter case and trim blanks and the
    // carriage return, leaving "TestModule" to be looked up under Modules.
    WriteFile("Config/Vessels/Dummy.cfg",
              "; a vessel class\r\nClassName = Dummy\r\n  mOdUlE =  TestModule \r\n");
    Install(KESTREX_TEST_MODULE, std::string("Modules/TestModule") + sim::kModuleSuffix);
    OBJHANDLE h = Create("d", "Dummy");
    ASSERT_NE(h, nullptr);
    // Neither 42 nor "dummy" stands in the configuration, so they show that the module's own code
    // set up the vessel.
    EXPECT_EQ(oapiGetEmptyMass(h), 42);
    EXPECT_STREQ(Iface("d")->GetAttachmentId(Iface("d")->GetAttachmentHandle(true, 0)), "dummy");
    EXPECT_NE(Create("d2", "Dummy"), nullptr);  // the library is loaded once
    EXPECT_NE(GetModuleHandleA("testmodule.dll"), nullptr);

    WriteFile("Config/Vessels/NoModule.cfg", "ClassName = NoModule\n");
    WriteFile("Config/Vessels/Gone.cfg", "Module = Gone\n");
    // Three ways to fail: a configuration without a Module line, one naming a library that is not
    // there, and a class with no configuration at all. Each error must contain the given piece.
    struct Case {
        const char* cls;
        const char* reason;
    } cases[] = {{"NoModule", "no Module line"}, {"Gone", "Gone"}, {"Unknown", "Unknown"}};
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(world->CreateVessel("x", c.cls, nullptr, nullptr, false, &error), nullptr);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

#if defined(KESTREX_LACKING_MODULE)
// The loader's own words would be a mangled "undefined symbol"; the host names the operation as
// its declaration reads.
TEST_F(LibrariesTest, AModuleNeedingAnOperationTheHostLacksIsRefusedNamingIt) {
    WriteFile("Config/Vessels/Lacking.cfg", "Module = Lacking\n");
    Install(KESTREX_LACKING_MODULE, std::string("Modules/Lacking") + sim::kModuleSuffix);
    std::string error;
    EXPECT_FALSE(world->LoadClass("Lacking", &error));
    EXPECT_EQ(error, "cannot load " + Path(std::string("Modules/Lacking") + sim::kModuleSuffix) +
                         ": it calls oapiGetStationByName(char const*), which this host does not "
                         "provide (entry point _Z20oapiGetStationByNamePKc)");
    // Creating a vessel after the failed LoadClass must fail for the same reason, so a failed load
    // may not count as loaded.
    EXPECT_EQ(world->CreateVessel("x", "Lacking", nullptr, nullptr, false, &error), nullptr);
    EXPECT_NE(error.find("oapiGetStationByName(char const*)"), std::string::npos) << error;
}
#endif

TEST_F(LibrariesTest, PluginsAreFoundOnlyOnceLoadedAndCalledEveryStep) {
    Install(KESTREX_TEST_PLUGIN, std::string("Modules/Plugin/TestPlugin") + sim::kModuleSuffix);
    EXPECT_EQ(GetModuleHandleA("TestPlugin.dll"), nullptr);  // never loaded by looking
    std::string error;
    ASSERT_TRUE(world->LoadPlugins(&error)) << error;
    HMODULE lib = GetModuleHandleA("testplugin.DLL");
    ASSERT_NE(lib, nullptr);
#if !defined(_WIN32)
    // The host's own look-up (Windows has its own): the file name of a path, ".so" for ".dll",
    // and no suffix added.
    EXPECT_EQ(GetModuleHandleA("Modules\\Plugin\\TestPlugin.so"), lib);
    EXPECT_EQ(GetModuleHandleA("TestPlugin"), nullptr);
#endif
    EXPECT_EQ(GetModuleHandleA("Other.dll"), nullptr);
    EXPECT_NE(GetProcAddress(lib, "opcPostStep"), nullptr);
    EXPECT_EQ(GetProcAddress(lib, "noSuchEntry"), nullptr);

    world->Step();
    world->Step();
    // The whole list is compared: one event for each Step and nothing else, with the last number
    // going from 20 to 40.
    EXPECT_EQ(sink.events, (std::vector<std::string>{"plugin step 0 20", "plugin step 0 40"}));
}

TEST_F(LibrariesTest, PluginHearsOfADeletionWhileTheHandleIsValid) {
    Install(KESTREX_TEST_PLUGIN, std::string("Modules/Plugin/TestPlugin") + sim::kModuleSuffix);
    WriteFile("Config/Vessels/Dummy.cfg", "Module = TestModule\n");
    Install(KESTREX_TEST_MODULE, std::string("Modules/TestModule") + sim::kModuleSuffix);
    ASSERT_TRUE(world->LoadPlugins(nullptr));
    Create("d", "Dummy");
    world->DeleteVessel(Find("d"));
    // The plugin's line comes before "deleted d": it is told first, while the handle can still be
    // used to ask for the name.
    EXPECT_EQ(sink.events,
              (std::vector<std::string>{"created d Dummy", "plugin delete d", "deleted d"}));

    // A world taken down hears of every vessel it still holds, last first.
    Create("e", "Dummy");
    Create("f", "Dummy");
    // Drops the events of creating e and f, so that the list below holds only what the teardown
    // reports.
    sink.events.clear();
    // Destroys the world with both vessels alive. The plugin hears of f before e, the reverse of
    // their creation, and no "deleted" events follow as they do after DeleteVessel.
    world.reset();
    EXPECT_EQ(sink.events, (std::vector<std::string>{"plugin delete f", "plugin delete e"}));
}

}  // namespace
