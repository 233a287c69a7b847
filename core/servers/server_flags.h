#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

#include "core/runtime/change_counter.h"
#include "core/servers/server.h"

namespace zelmor {

// The flag images of servers whose country has no flag among the app's assets: from memory, else
// from a cache folder on disk, else from the configuration API. `loaded` rises for every image
// stored, so views redraw when one arrives. A flag path is the server's `flag`: a path on the
// configuration API, with or without a leading "/". Static members over one hidden instance;
// event-loop thread only.
class ServerFlags {
public:
  // The image when it is in memory; otherwise starts loading it and gives none.
  static std::optional<QByteArray> image(const QString& path);
  // Starts loading the flag of every server whose flag does not ship and is not in memory.
  static void prefetch(const std::vector<ServerPtr>& servers);
  static ChangeCounter& loaded();

  // The cache file's name for a flag path: no leading or trailing "/", and every UTF-16 unit that
  // is not a letter, a number, "." or "=" turned into "_".
  static QString fileName(const QString& path);
  // Whether the bytes begin as a PNG, JPEG or WEBP image does.
  static bool isImage(const QByteArray& bytes);
  // "<temp>/ServerFlags": the user's own cache folder.
  static QString folder();

  // Larger answers and files are no flag.
  static constexpr qsizetype maxImageBytes = 1024 * 1024;

  // Paths whose disk read has been started; whose disk read ended without an image; being
  // downloaded.
  static QSet<QString> _triedDisk();
  static QSet<QString> _diskDone();
  static QSet<QString> _inFlight();

  static void resetForTesting();
  // Holds the bytes in memory for the path as a finished download does, `loaded` included.
  static void storeForTesting(const QString& path, QByteArray bytes);

private:
  static void _startLoading(const QString& path);
  static QCoro::Task<> _fromDisk(QString path);
  static QCoro::Task<> _fetch(QString path);
  static void _store(const QString& path, QByteArray bytes);
};

}  // namespace zelmor
