#pragma once

#include "ui/desktop/home/state_card.h"

namespace zelmor {

class StyledText;

// The card while no tunnel is up: the address is visible, and the device's own address and city
// from the last sync without a tunnel.
class ExposedCard : public StateCard {
  Q_OBJECT

public:
  explicit ExposedCard(QWidget* parent = nullptr);

  StateCardKind kind() const override { return StateCardKind::exposed; }
  void refresh() override;
  QString details() const;

private:
  StyledText* _title = nullptr;
  StyledText* _details = nullptr;
};

}  // namespace zelmor
