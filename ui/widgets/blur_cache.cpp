/*
 * Keeps one process-wide table of images and a counter that goes up on every request. A hit stamps
 * its entry with the counter; a miss makes the image and stores it with the same stamp, so the
 * smallest stamp marks the entry unused for longest.
 */
#include "ui/widgets/blur_cache.h"

#include <QHash>
#include <QHashFunctions>
#include <algorithm>

namespace zelmor {

namespace {

struct Entry {
  QImage image;
  quint64 lastUse = 0;
};

struct Cache {
  QHash<BlurCache::Key, Entry> entries;
  quint64 uses = 0;
};

Cache& cache() {
  static Cache instance;
  return instance;
}

}  // namespace

size_t qHash(const BlurCache::Key& key, size_t seed) {
  return qHashMulti(seed, key.state, key.size.width(), key.size.height(), key.devicePixelRatio, key.dark);
}

QImage BlurCache::image(const Key& key, const std::function<QImage()>& make) {
  Cache& c = cache();
  ++c.uses;
  if (const auto it = c.entries.find(key); it != c.entries.end()) {
    it->lastUse = c.uses;
    return it->image;
  }
  // At 64 entries one is dropped before the new one goes in; a hit returns earlier and evicts
  // nothing.
  if (c.entries.size() >= capacity) {
    const auto oldest =
        std::min_element(c.entries.begin(), c.entries.end(),
                         [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
    c.entries.erase(oldest);
  }
  QImage made = make();
  c.entries.insert(key, Entry{made, c.uses});
  return made;
}

qsizetype BlurCache::size() {
  return cache().entries.size();
}

void BlurCache::clear() {
  cache().entries.clear();
}

}  // namespace zelmor
