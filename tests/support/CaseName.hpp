// Names each case of a parameterised test after the `name` member of its
// parameter, for INSTANTIATE_TEST_SUITE_P:
//   INSTANTIATE_TEST_SUITE_P(Group, SomeTest, ::testing::Values(...), ostreltest::caseName<SomeCase>);
#pragma once
#include <gtest/gtest.h>
#include <string>

namespace ostreltest {

/** The case's `name` member, as the test's name. */
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
	return info.param.name;
}

} // namespace ostreltest
