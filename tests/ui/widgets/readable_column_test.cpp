/*
 * Lays out ReadableColumn at window widths around its 620 cap and compares the child's rectangle
 * with the expected one. Its height is checked against that of a word-wrapped label asked
 * directly, since text needs more height in a narrower column.
 */
#include "ui/widgets/readable_column.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "tests/ui/test_window.h"

namespace {

using zelmor::ReadableColumn;

class ReadableColumnTest : public ::testing::TestWithParam<std::pair<int, QRect>> {};

TEST_P(ReadableColumnTest, CentresTheChildWithItsWidthCappedAt620) {
  const auto [width, expected] = GetParam();
  auto* child = new QWidget;
  child->setMinimumHeight(50);
  auto* column = new ReadableColumn(child);
  zelmor::testing::TestWindow window(column);
  window.resize(width, 50);
  window.show();
  EXPECT_EQ(child->geometry(), expected);
  EXPECT_EQ(column->width(), width);
}

// At 1000 the spare 380 is split into 190 on each side; at 621 the single spare pixel is too
// little to shift the child; from 620 down the child takes the full width.
INSTANTIATE_TEST_SUITE_P(Widths, ReadableColumnTest,
                         ::testing::Values(std::pair{1000, QRect(190, 0, 620, 50)},
                                           std::pair{621, QRect(0, 0, 620, 50)},
                                           std::pair{620, QRect(0, 0, 620, 50)},
                                           std::pair{300, QRect(0, 0, 300, 50)}),
                         [](const auto& info) { return "width" + std::to_string(info.param.first); });

TEST(ReadableColumn, IsAsHighAsItsChildAtTheCappedWidth) {
  auto* label =
      new QLabel(QString(400, QLatin1Char('x')).replace(QLatin1String("xxxxx"), QLatin1String("word ")));
  label->setWordWrap(true);
  ReadableColumn column(label);
  ASSERT_TRUE(column.hasHeightForWidth());
  // Past the cap the child is asked for its height at 620, not at 2000.
  EXPECT_EQ(column.heightForWidth(2000), label->heightForWidth(620));
  EXPECT_EQ(column.heightForWidth(300), label->heightForWidth(300));
  EXPECT_GT(column.heightForWidth(300), column.heightForWidth(2000));
  EXPECT_LE(column.sizeHint().width(), 620);
}

}  // namespace
