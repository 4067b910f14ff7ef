#pragma once
// global_set_up: a global test environment's start-up steps, a failure among them made the program's failure.

#include <gtest/gtest.h>

#include <exception>
#include <utility>

namespace kq::test {

// GoogleTest catches an exception from an environment's SetUp only around the whole run: the summary and
// the environments' TearDown never come. Here it becomes a fatal failure instead, which skips every test
// and fails the program. The environment's TearDown undoes only the steps that finished.
template <class F>
void global_set_up(F&& steps) {
    try {
        std::forward<F>(steps)();
    } catch (const std::exception& e) {
        GTEST_FAIL() << "global set-up: " << e.what();
    }
}

} // namespace kq::test
