/*
 * Checks which requests the blur cache answers from memory and which make a new image, by counting
 * the calls of the maker function. The cache is shared by the whole process, so the fixture clears
 * it before and after each test.
 */
#include "ui/widgets/blur_cache.h"

#include <gtest/gtest.h>

namespace {

using zelmor::BlurCache;

class BlurCacheTest : public ::testing::Test {
protected:
  void SetUp() override { BlurCache::clear(); }
  void TearDown() override { BlurCache::clear(); }

  // The maker runs only on a miss. It fills the image with the running count, so images from
  // different calls differ and an equal one must have come from the cache.
  QImage get(const BlurCache::Key& key) {
    return BlurCache::image(key, [&] {
      ++made;
      QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
      image.fill(static_cast<uint>(made));
      return image;
    });
  }

  int made = 0;
};

TEST_F(BlurCacheTest, KeepsAnImagePerStateSizeRatioAndTheme) {
  const BlurCache::Key key{QStringLiteral("circle"), QSize(68, 68), 1, false};
  const QImage first = get(key);
  EXPECT_EQ(get(key), first);
  EXPECT_EQ(made, 1);
  for (const BlurCache::Key& other : {BlurCache::Key{QStringLiteral("square"), QSize(68, 68), 1, false},
                                      BlurCache::Key{QStringLiteral("circle"), QSize(68, 69), 1, false},
                                      BlurCache::Key{QStringLiteral("circle"), QSize(68, 68), 2, false},
                                      BlurCache::Key{QStringLiteral("circle"), QSize(68, 68), 1, true}}) {
    get(other);
  }
  // One image for the first key and one for each of the four that differ from it in a single
  // field.
  EXPECT_EQ(made, 5);
  EXPECT_EQ(BlurCache::size(), 5);
}

// With keys 0 to capacity - 1 stored, reading key 0 again leaves key 1 the oldest, so adding one
// more key drops 1 and not 0.
TEST_F(BlurCacheTest, DropsTheLeastRecentlyUsedWhenFull) {
  const auto key = [](int i) { return BlurCache::Key{QString::number(i), QSize(1, 1), 1, false}; };
  for (int i = 0; i < BlurCache::capacity; ++i)
    get(key(i));
  get(key(0));  // used again: now the newest
  get(key(BlurCache::capacity));
  EXPECT_EQ(BlurCache::size(), BlurCache::capacity);
  const int before = made;
  get(key(0));
  EXPECT_EQ(made, before) << "kept";
  get(key(1));
  EXPECT_EQ(made, before + 1) << "dropped, made again";
}

}  // namespace
