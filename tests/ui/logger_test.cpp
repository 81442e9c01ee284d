/*
 * Built without ENABLE_LOG, this checks that the log macros drop their arguments unevaluated: the
 * increments inside them do not run, the counter stays at 0 and nothing reaches stderr.
 */
#include "ui/logger.h"

#include <gtest/gtest.h>

#include <string>

namespace zarnavo::ui {
namespace {

#ifdef ENABLE_LOG
#error "this test checks the build without ENABLE_LOG"
#endif

TEST(Logger, WithoutEnableLogACallEvaluatesNothingAndWritesNothing)
{
    int counter = 0;
    const std::string text = "unused otherwise";
    ::testing::internal::CaptureStderr();
    ZARNAVO_LOG(++counter);
    ZARNAVO_LOG(text + std::to_string(++counter));
    ZARNAVO_LOG_CONTEXT(++counter, nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(Logger::ENABLE_LOGS, "ENABLE_LOG");
}

}  // namespace
}  // namespace zarnavo::ui
