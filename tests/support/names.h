// Table-driven cases carry a Name: gtest prints a case and names its instance by it.
#pragma once

#include <ostream>
#include <string>

namespace ka::support {

// Found by argument-dependent lookup only where a file says `using support::PrintTo;` in the
// namespace of its case type.
template <typename T>
  requires requires(const T& c) { c.Name; }
void PrintTo(const T& ACase, std::ostream* AOut) {
  *AOut << ACase.Name;
}

// The name generator for INSTANTIATE_TEST_SUITE_P.
inline constexpr auto CaseName = [](const auto& AInfo) { return std::string(AInfo.param.Name); };

}  // namespace ka::support
