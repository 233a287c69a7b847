#pragma once

#include <QWidget>
#include <functional>

namespace zelmor {

class CheckCard;
class LegalText;
class Mascot;

// The wizard's first step: the waving mascot beside the privacy heading, the card of the data
// consent, the card of the terms with the legal line, and a hint. The ticks are the wizard's: a
// card's toggle asks it, and it sets the card.
class ConsentStep : public QWidget {
  Q_OBJECT

public:
  static constexpr int mascotSide = 72;

  ConsentStep(bool dataConsent, bool termsAccepted, std::function<void()> toggleData,
              std::function<void()> toggleTerms, QWidget* parent = nullptr);

  CheckCard* dataCard() const { return _data; }
  CheckCard* termsCard() const { return _terms; }
  LegalText* legalText() const { return _legal; }
  Mascot* mascot() const { return _mascot; }

private:
  CheckCard* _data;
  CheckCard* _terms;
  LegalText* _legal;
  Mascot* _mascot;
};

}  // namespace zelmor
