// Runs one test of this test binary in a process of its own, as a later run of a program would.
#pragma once

#include <string>
#include <vector>

/** Runs this binary with --gtest_filter=Filter and the extra "NAME=value" variables; its exit code, or -1. */
int RunThisTestBinary(const std::string& Filter, const std::vector<std::string>& ExtraEnvironment);
