/*
 * Built with ENABLE_LOG defined, this checks that each log macro call evaluates its message once
 * and writes one line to stderr, followed by the node's name in parentheses when a node is given.
 */
#include "platform/node.h"
#include "ui/logger.h"

#include <gtest/gtest.h>

#include <string>

namespace zarnavo::ui {
namespace {

#ifndef ENABLE_LOG
#error "this test is built with ENABLE_LOG"
#endif

TEST(LoggerEnabled, ACallWritesItsMessageToTheDebugLog)
{
    int counter = 0;
    platform::Node reel("Reel_0_1");
    ::testing::internal::CaptureStderr();
    ZARNAVO_LOG(++counter);
    ZARNAVO_LOG(std::string("stop at ") + std::to_string(17));
    ZARNAVO_LOG_CONTEXT("landed", &reel);
    ZARNAVO_LOG_CONTEXT(2.5, nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "1\nstop at 17\nlanded (Reel_0_1)\n2.5\n");
    EXPECT_EQ(counter, 1);
}

}  // namespace
}  // namespace zarnavo::ui
