#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "tools/zelmor-gallery/frame_options.h"

namespace zelmor::gallery {

// One drawing or control of the gallery: how to make it from its options, what to do to it once
// it is shown (a press, say), and the frames its sheet in a group shows.
struct Drawing {
  QString name;
  std::function<std::unique_ptr<QWidget>(FrameOptions&)> make;
  std::function<void(QWidget&)> act;  // optional
  // The sheet's frames: a caption and the drawing's keys (a "t" key picks a moment).
  QList<QPair<QString, QMap<QString, QString>>> sheet;
};

}  // namespace zelmor::gallery
