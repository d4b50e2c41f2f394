/*
 * Each call to record adds one try, and one survival if `survived` is true, to a tally kept per
 * kind under a mutex, and prints a line at once. A gtest environment, registered when this file's
 * statics are set up, prints the totals sorted by kind at global tear-down. The tally is allocated
 * once and never freed.
 */
#include "FaultTally.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

namespace faults {
namespace {

struct Totals {
    std::mutex lock;
    std::map<std::string, std::pair<int, int>> byKind;  // tried, survived
};

Totals& totals()
{
    static Totals* t = new Totals;  // still there for the environment's tear-down
    return *t;
}

class PrintTotals : public ::testing::Environment {
public:
    void TearDown() override
    {
        std::lock_guard<std::mutex> guard(totals().lock);
        for (const auto& [kind, counts] : totals().byKind)
            std::printf("[faults] %s: tried %d, survived %d\n", kind.c_str(), counts.first, counts.second);
        std::fflush(stdout);
    }
};

// Registered before the shared main runs the tests.
const bool registered = (::testing::AddGlobalTestEnvironment(new PrintTotals), true);

}  // namespace

void record(const std::string& kind, const std::string& what, bool survived)
{
    std::lock_guard<std::mutex> guard(totals().lock);
    // A kind seen for the first time gets a new pair starting at 0 tried, 0 survived, so no prior
    // registration of kinds is needed.
    auto& counts = totals().byKind[kind];
    ++counts.first;
    if (survived)
        ++counts.second;
    std::printf("[fault] %s / %s: %s\n", kind.c_str(), what.c_str(), survived ? "survived" : "NOT SURVIVED");
    std::fflush(stdout);
}

}  // namespace faults
