#pragma once

#include <qcoro/qcorotask.h>
#include <QSet>
#include <QStringList>
#include <QWidget>

class QLineEdit;

namespace zelmor {

class HoverTile;

// The dialog that adds a program to split tunnelling: picked from the programs running when the
// page opened it, or typed as a path and taken with Enter. Adding closes it, also when the path
// is listed already; it can be left without adding through its close button (or Esc).
class AddAppDialog : public QWidget {
  Q_OBJECT

public:
  static constexpr int dialogWidth = 460;

  // Names never offered among the running programs: the system's own and this app's.
  static const QStringList systemProcesses;

  explicit AddAppDialog(const QSet<QString>& running, QWidget* parent = nullptr);

  // Opens the dialog over `context`'s window and completes when it closed.
  static QCoro::Task<> show(QWidget* context, QSet<QString> running);

  // The running names offered, in ascending order.
  QStringList offered() const { return _offered; }
  QList<HoverTile*> runningRows() const { return _rows; }
  QLineEdit* pathField() const { return _path; }

  // Adds the program of that executable file name and path, then closes.
  void addExe(const QString& exe, const QString& path);
  // Enter in the path field: the typed path when its last part names a file, else nothing.
  void takeTypedPath();

signals:
  void closeRequested();

private:
  QStringList _offered;
  QList<HoverTile*> _rows;
  QLineEdit* _path = nullptr;
};

}  // namespace zelmor
