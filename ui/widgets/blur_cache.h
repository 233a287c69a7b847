#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

namespace zelmor {

// Blurred images (shadows, glows) are costly to make and are the same on every frame: they are
// kept by what they depend on, the state they show, their size, the device pixel ratio and the
// theme, and the least recently used go first once the cache is full.
class BlurCache {
public:
  struct Key {
    QString state;  // what is drawn, in the caller's words (shape, colour, blur)
    QSize size;     // in logical pixels
    qreal devicePixelRatio = 1;
    bool dark = false;

    bool operator==(const Key& other) const = default;
  };

  static constexpr qsizetype capacity = 64;

  // The image kept for `key`, made by `make` when there is none.
  static QImage image(const Key& key, const std::function<QImage()>& make);
  static qsizetype size();
  static void clear();
};

size_t qHash(const BlurCache::Key& key, size_t seed = 0);

}  // namespace zelmor
