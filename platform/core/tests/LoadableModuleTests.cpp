#include "platform/core/LoadableModule.h"

#include <gtest/gtest.h>

namespace {

struct Table {
    int value;
};

} // namespace

// A module that cannot be had leaves its callers without a table, on every call, never with
// a crash.
TEST(LoadableModule, GivesNoTableForAMissingFileOrAMissingEntryFunction)
{
    const struct Case {
        const char* what;
        const char* file;
        const char* entry;
    } cases[] = {
        {"missing file", "/nonexistent/libno_such_module.so", "entry"},
        {"not a shared object", "/proc/self/status", "entry"},
        {"no such entry function", "libm.so.6", "no_such_entry_function"},
    };
    for (const Case& testCase : cases) {
        platform::LoadableModule module(testCase.file, testCase.entry);
        EXPECT_EQ(module.table<Table>(), nullptr) << testCase.what;
        EXPECT_EQ(module.table<Table>(), nullptr) << testCase.what << ", asked again";
    }
}
