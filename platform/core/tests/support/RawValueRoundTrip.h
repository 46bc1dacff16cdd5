#pragma once

// Checks an enumeration against its table of raw values: every case in declaration order, each
// case's raw value, each raw value read back to its case, and raw values that read as no case.

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

template <class Enumeration, class Raw> struct RawValueTable {
    // In declaration order.
    std::vector<std::pair<Enumeration, Raw>> cases;
    std::vector<Raw> rejected;
};

template <class Enumeration, class Raw, class AllCases, class ToRaw, class FromRaw>
void expectRawValueRoundTrip(const RawValueTable<Enumeration, Raw>& table, const AllCases& allCases,
                             ToRaw toRaw, FromRaw fromRaw)
{
    ASSERT_EQ(std::size(allCases), table.cases.size());
    auto declared = std::begin(allCases);
    for (const auto& [value, raw] : table.cases) {
        SCOPED_TRACE(testing::PrintToString(raw));
        EXPECT_EQ(*declared++, value) << "all cases list the declaration order";
        EXPECT_EQ(toRaw(value), raw);
        EXPECT_EQ(fromRaw(raw), value);
    }
    for (const Raw& raw : table.rejected) {
        SCOPED_TRACE(testing::PrintToString(raw));
        EXPECT_FALSE(fromRaw(raw).has_value());
    }
}
