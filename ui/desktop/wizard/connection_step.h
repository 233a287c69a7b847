#pragma once

#include <QList>
#include <QWidget>
#include <optional>

#include "core/config/connection_info.h"

namespace zelmor {

class ExposedRow;
class GlobeDial;
class Mascot;

// The wizard's second step: the unprotected globe with the worried mascot and a "no protection"
// pill on the left; on the right what everyone sees of the device's own connection (address,
// place, provider, "—" for what is missing), read once when the step is made.
class ConnectionStep : public QWidget {
  Q_OBJECT

public:
  static constexpr int globeSize = 200;
  static constexpr int mascotSide = 64;
  static constexpr int columnGap = 18;
  // The mascot's trailing edge lies this far beyond the globe's.
  static constexpr int mascotReach = 10;

  explicit ConnectionStep(const std::optional<ConnectionInfo>& home, QWidget* parent = nullptr);

  const QList<ExposedRow*>& rows() const { return _rows; }
  GlobeDial* globe() const { return _globe; }
  Mascot* mascot() const { return _mascot; }
  QWidget* pill() const { return _pill; }

private:
  QList<ExposedRow*> _rows;
  GlobeDial* _globe = nullptr;
  Mascot* _mascot = nullptr;
  QWidget* _pill = nullptr;
};

}  // namespace zelmor
