/*
 * Checks the error type and the result type that carries it. Errors gain context as they are
 * passed up and keep their code, while a result holds either a value or an error and panics when
 * the wrong one is read.
 */
#include "service/common/error.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "service/common/result.h"

namespace brenvik {
namespace {

TEST(Error, WrapAddsContextAndKeepsTheCode) {
  const Error inner("object already exists", 5010);
  const Error outer = wrap("route to the server", inner);
  EXPECT_EQ(outer.message(), "route to the server: object already exists");
  // The code survives the wrapping, so callers further up can still test for it; an error without
  // a code gains none.
  EXPECT_TRUE(outer.hasCode(5010));
  EXPECT_EQ(wrap("awg config", Error("bad key")).code(), std::nullopt);
  EXPECT_EQ(fmt::format("start: {}", outer), "start: route to the server: object already exists");
}

TEST(Error, SystemErrorsReadLowerCase) {
  const Error error = Error::fromErrno(ENOENT);
  EXPECT_EQ(error.message(), "no such file or directory");
  EXPECT_TRUE(error.hasCode(ENOENT));
}

TEST(Error, NoErrorPrintsNil) {
  EXPECT_EQ(errorText(std::nullopt), "<nil>");
  EXPECT_EQ(errorText(Error("exit status 1")), "exit status 1");
  EXPECT_EQ(Status().text(), "<nil>");
  EXPECT_EQ(Status(Error("x")).text(), "x");
}

TEST(Result, HoldsAValueOrAnError) {
  Result<int> good = 5;
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.value(), 5);
  Result<int> bad = Error("no internet connection");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "no internet connection");
  // The fallback is the way to read a result that may have failed without a panic.
  EXPECT_EQ(bad.valueOr(7), 7);
}

TEST(Result, ReadingAFailedValuePanicsWithItsStack) {
  Result<std::string> bad = Error("boom");
  try {
    (void)bad.value();
    FAIL() << "no panic";
  } catch (const Panic& crash) {
    EXPECT_STREQ(crash.what(), "value of a failed result: boom");
    EXPECT_NE(crash.stack().find(" 0# "), std::string::npos) << crash.stack();
  }
  // The rule holds both ways: asking a good result for its error panics too.
  EXPECT_THROW((void)Result<int>(1).error(), Panic);
}

}  // namespace
}  // namespace brenvik
