/*
 * Drives the built module through its entry point, one action number at a time, and checks the
 * return codes, the ModuleRecord, the plug-in registry and the console. The working order is
 * action 1 to initialise, action 6 with message 1 to load the resources, action 2 to register the
 * shader, and one action 3 for each initialise. The fixture opens the library and supplies the
 * service table and record for these calls. A last test reads the library's exported symbols with
 * nm, without calling it.
 */
#include "module_test_support.h"

#include <program_launcher.h>

#include <host/plugins/module_glue.h>
#include <host/plugins/plugin_registry.h>

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

using namespace moduletest;
using host::Int32;

namespace {

class EntryPoint : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(builtModule())) << builtModule();
        // A fatal failure here keeps the test body from running, where a call would go through a
        // null entry pointer. TearDown still runs, but makes no call because the record is not
        // registered.
        ASSERT_NE(module.entry, nullptr);
        // Message 1 looks for the resources from this folder, and a record pointing elsewhere gets
        // -1.
        record.folder = builtModule().parent_path();
    }
    void TearDown() override {
        // Leave the module ended, whatever a test did, so the next one starts from scratch.
        while (record.registered)
            module(3, nullptr, nullptr, &record);
        // The registry and the refusal switch belong to the host, not to the fixture, so they
        // would carry over into the next test.
        host::unregisterPlugin(1063226);
        host::testing::refuseRegistrations(false);
    }

    // Members are destroyed in reverse order, so the library closes only after the record is gone.
    OpenedModule module{builtModule()};
    host::ServiceTable services{host::API_VERSION};
    host::ModuleRecord record;
};

} // namespace

TEST_F(EntryPoint, InitialiseChecksTheHostsApiVersion) {
    struct Case {
        Int32 apiVersion;
        // 2026000 is the lowest version accepted: one below gives -3, and one above still gives 1.
        Int32 expected;
    } cases[] = {{2025999, -3}, {0, -3}, {2026000, 1}, {2026001, 1}};
    for (const Case& c : cases) {
        host::ServiceTable table{c.apiVersion};
        EXPECT_EQ(module(1, &table, nullptr, &record), c.expected) << c.apiVersion;
        EXPECT_EQ(record.registered, c.expected == 1);
        if (c.expected == 1) {
            // Ending at once brings the count back to zero, so each row tests a first initialise.
            EXPECT_EQ(module(3, nullptr, nullptr, &record), 1);
        }
    }
}

TEST_F(EntryPoint, InitialiseWithoutServiceTableOrRecordSetsNothingUp) {
    EXPECT_EQ(module(1, nullptr, nullptr, &record), -3);
    EXPECT_FALSE(record.registered);
    EXPECT_EQ(module(1, &services, nullptr, nullptr), -3);
    // Nothing was counted: the next initialise does the whole work.
    EXPECT_EQ(module(1, &services, nullptr, &record), 1);
    EXPECT_TRUE(record.registered);
    EXPECT_FALSE(record.identifier.empty());
}

// The count goes 1, 2, then 1 and 0 with the ends. The extra end leaves it at 0; had it dropped to
// -1, the final initialise would only reach 0 and set nothing up.
TEST_F(EntryPoint, OnlyTheLastEndReleases) {
    ASSERT_EQ(module(1, &services, nullptr, &record), 1);
    ASSERT_EQ(module(6, messageId(1), nullptr, &record), 1);
    ASSERT_EQ(module(1, &services, nullptr, &record), 1);
    EXPECT_EQ(module(3, nullptr, nullptr, &record), 1);
    EXPECT_TRUE(record.registered); // one initialise is still open
    EXPECT_EQ(module(3, nullptr, nullptr, &record), 1);
    EXPECT_FALSE(record.registered);
    // An end without a matching initialise neither goes below zero nor releases anything again.
    EXPECT_EQ(module(3, nullptr, nullptr, &record), 1);
    ASSERT_EQ(module(1, &services, nullptr, &record), 1);
    EXPECT_TRUE(record.registered);
}

// Action 4 answers 5, and action 6 accepts message 0 with 1. The remaining rows, with other
// actions or messages, answer -1.
TEST_F(EntryPoint, ActionsAndMessages) {
    ASSERT_EQ(module(1, &services, nullptr, &record), 1);
    struct Case {
        Int32 action;
        Int32 message;
        Int32 expected;
    } cases[] = {
        {4, 0, 5}, {5, 0, -1}, {0, 0, -1}, {7, 0, -1}, {6, 0, 1}, {6, 2, -1}, {6, -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(module(c.action, messageId(c.message), nullptr, &record), c.expected)
            << "action " << c.action << " message " << c.message;
}

TEST_F(EntryPoint, StartRegistersTheShader) {
    ASSERT_EQ(module(1, &services, nullptr, &record), 1);
    ASSERT_EQ(module(6, messageId(1), nullptr, &record), 1);
    ASSERT_EQ(module(2, nullptr, nullptr, &record), 1);
    const host::PluginRecord* plugin = host::findPlugin(1063226);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->name, "Nightdust");
    EXPECT_EQ(plugin->type, 1);
    EXPECT_EQ(plugin->info, 0);
    EXPECT_EQ(plugin->diskLevel, 0);
    EXPECT_EQ(plugin->apiVersion, 2026000);
    EXPECT_EQ(plugin->descriptionName, "XNightdust");
    EXPECT_NE(plugin->allocate, nullptr);
}

TEST_F(EntryPoint, RefusedRegistrationWritesOneConsoleLine) {
    ASSERT_EQ(module(1, &services, nullptr, &record), 1);
    ASSERT_EQ(module(6, messageId(1), nullptr, &record), 1);
    host::testing::refuseRegistrations(true);
    // Capturing starts after the setup calls, so the one line counted below comes from action 2.
    ConsoleCapture console;
    EXPECT_EQ(module(2, nullptr, nullptr, &record), 0);
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_EQ(console.lines[0].text, "An error occurred in loading the Nightdust plugin.");
    EXPECT_EQ(console.lines[0].sourceFile, "main.cpp");
    // Only the sign is checked, so edits that move the reporting line do not break the test.
    EXPECT_GT(console.lines[0].sourceLine, 0);
    EXPECT_EQ(host::findPlugin(1063226), nullptr);
}

TEST_F(EntryPoint, MissingResourceFolderWritesOneConsoleLine) {
    // TearDown watches only the fixture's record, so this one needs its own closing action 3, even
    // though loading the resources failed.
    host::ModuleRecord elsewhere;
    elsewhere.folder = std::filesystem::temp_directory_path() / "nightdust-no-such-folder";
    ASSERT_EQ(module(1, &services, nullptr, &elsewhere), 1);
    ConsoleCapture console;
    EXPECT_EQ(module(6, messageId(1), nullptr, &elsewhere), -1);
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_EQ(console.lines[0].text, "Nightdust: failed to load resource file.");
    EXPECT_EQ(module(3, nullptr, nullptr, &elsewhere), 1);
}

TEST(ModuleExports, OnlyTheEntryPointAndTheHostGlobals) {
    testsupport::Launch launch;
    launch.program = "nm";
    // These options list the dynamic symbols the library defines and leave out those it imports.
    launch.args = {"-D", "--defined-only", builtModule().string()};
    const testsupport::ProgramRun nm = testsupport::launch(launch);
    ASSERT_TRUE(nm.started);
    ASSERT_EQ(nm.status, 0) << nm.err;
    std::set<std::string> symbols;
    std::istringstream lines(nm.out);
    for (std::string text; std::getline(lines, text);) {
        // The name is the last field of a line, so "0000 T c4d_main" gives "c4d_main". Without a
        // space, npos + 1 wraps to 0 and the whole line is taken.
        std::string name = text.substr(text.find_last_of(' ') + 1);
        while (!name.empty() && name.back() == '\r')
            name.pop_back();
        if (name.find('@') != std::string::npos) // version nodes of the export list
            continue;
        symbols.insert(name);
    }
    // Comparing whole sets catches a missing export as well as an additional one.
    EXPECT_EQ(symbols, (std::set<std::string>{"c4d_main", "g_CpuYieldDelegate", "g_maxon"}));
}
