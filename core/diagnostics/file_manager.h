#pragma once

#include <QString>
#include <functional>

namespace zelmor {

// Shows a file in the desktop's file manager, selected: the freedesktop FileManager1 "ShowItems"
// call on the session bus. Nobody waits for it and a failure is ignored.
class FileManager {
public:
  static void showItem(const QString& path);

  // Receives the paths instead of the bus (nullptr: the bus again).
  static void setShowForTesting(std::function<void(const QString&)> show);
};

}  // namespace zelmor
