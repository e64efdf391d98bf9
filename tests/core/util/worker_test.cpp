// SPDX-License-Identifier: GPL-3.0-or-later

#include "util/worker.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "support/wait.h"

using namespace dolab;

// A job runs on a thread of its own; its value or its exception reaches the awaiting side.
TEST(BlockingJobs, DeliversValuesAndExceptionsFromTheirOwnThreads) {
    BlockingJobs jobs;
    const auto job = [] { return std::this_thread::get_id(); };
    EXPECT_NE(test::waitFor(jobs.run(job)), std::this_thread::get_id());
    const auto failing = [] { throw std::invalid_argument("no such port"); };
    try {
        test::waitFor(jobs.run(failing));
        ADD_FAILURE() << "the exception was lost";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "no such port");
    }
    EXPECT_TRUE(jobs.shutDown(30000));
    EXPECT_EQ(jobs.running(), 0);
}
