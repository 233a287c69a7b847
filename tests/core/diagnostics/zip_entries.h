/*
 * Reads a whole ZIP archive into memory so that a test can check its names, order, contents and
 * compression. read() copies the entries in index order and closes the archive; entry() and
 * names() then work on that copy alone.
 */
#pragma once

#include <zip.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace zelmor::testing {

// The entries of a ZIP file in their order, read back with libzip.
struct ZipEntries {
  std::vector<std::pair<QString, QByteArray>> entries;
  // And-ed with each entry in turn, so one entry with another method makes it false for good; it
  // stays true when no entry was read.
  bool allDeflated = true;

  // The first entry of that name wins, and an unknown name gives an empty array, just as an empty
  // entry does.
  QByteArray entry(const QString& name) const {
    for (const auto& [entryName, content] : entries)
      if (entryName == name) return content;
    return {};
  }
  QStringList names() const {
    QStringList list;
    for (const auto& entry : entries)
      list << entry.first;
    return list;
  }

  static ZipEntries read(const QString& path) {
    ZipEntries result;
    int error = 0;
    zip_t* archive = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &error);
    if (!archive) return result;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const auto index = static_cast<zip_uint64_t>(i);
      zip_stat_t stat;
      zip_stat_index(archive, index, 0, &stat);
      result.allDeflated &= stat.comp_method == ZIP_CM_DEFLATE;
      QByteArray content(static_cast<qsizetype>(stat.size), '\0');
      if (zip_file_t* file = zip_fopen_index(archive, index, 0)) {
        zip_fread(file, content.data(), stat.size);
        zip_fclose(file);
      }
      result.entries.emplace_back(QString::fromUtf8(zip_get_name(archive, index, ZIP_FL_ENC_RAW)), content);
    }
    zip_close(archive);
    return result;
  }
};

}  // namespace zelmor::testing
