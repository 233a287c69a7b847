/*
 * Builds the whole page in the constructor from the connection it is given and keeps no copy of
 * it, so the rows hold the values of that moment. The left column stacks a stage, with the globe
 * and the mascot at fixed places, above the pill. The right column turns the connection into three
 * rows, and a missing connection still gives all three, each with a dash.
 */
#include "ui/desktop/wizard/connection_step.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "ui/desktop/kit/d_card.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/wizard/exposed_row.h"
#include "ui/desktop/wizard/no_protection_pill.h"
#include "ui/desktop/wizard/step_heading.h"
#include "ui/desktop/kit/wrapped_text.h"
#include "ui/widgets/globe_dial.h"
#include "ui/widgets/mascot.h"

namespace zelmor {

namespace {

// Room around the globe for what it paints past its square.
constexpr int globeMargin = 12;

// An absent value and an empty one look the same to the user: both become the dash.
QString shown(const std::optional<QString>& value) {
  return value && !value->isEmpty() ? *value : QStringLiteral("—");
}

}  // namespace

ConnectionStep::ConnectionStep(const std::optional<ConnectionInfo>& home, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  // The stage already has 12 empty pixels at its edge, so 18 - 12 = 6 are left for the layout to
  // add.
  row->setSpacing(columnGap - globeMargin);

  auto* left = new QVBoxLayout;
  left->setSpacing(0);
  auto* stage = new QWidget(this);
  stage->setFixedSize(globeSize + mascotReach + 2 * globeMargin, globeSize + 2 * globeMargin);
  _globe = new GlobeDial(globeSize, HeroState::disconnected, std::nullopt, stage);
  _globe->move(globeMargin, globeMargin);
  _mascot = new Mascot(MascotMood::worried, true, stage);
  _mascot->setFixedSize(mascotSide, mascotSide);
  // x = 12 + 200 + 10 - 64 = 158 and y = 12 + 200 - 64 = 148: the mascot ends 10 past the globe's
  // right edge and level with its bottom. Made after the globe in the same parent, it lies on top.
  _mascot->move(globeMargin + globeSize + mascotReach - mascotSide, globeMargin + globeSize - mascotSide);
  left->addStretch(1);
  left->addWidget(stage, 0, Qt::AlignHCenter);
  // The stage's bottom margin gives 12 of the 16 pixels between globe and pill.
  left->addSpacing(16 - globeMargin);
  _pill = new NoProtectionPill(L10n::desktopWizardNoProtection(), this);
  left->addWidget(_pill, 0, Qt::AlignHCenter);
  left->addStretch(1);
  row->addLayout(left);

  auto* right = new QVBoxLayout;
  right->setSpacing(0);
  right->addStretch(1);
  right->addWidget(
      new StepHeading(L10n::desktopWizardExposedTitle(), L10n::desktopWizardExposedSubtitle(), this));
  right->addSpacing(16);
  auto* list = new QWidget;
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(8);
  const std::optional<QString> address =
      home && !home->ip.isEmpty() ? std::optional<QString>(home->ip) : std::nullopt;
  const std::pair<QString, QString> facts[] = {
      {QStringLiteral("public"), L10n::iPAddress()},
      {QStringLiteral("place"), L10n::iPLocation()},
      {QStringLiteral("settings_input_antenna"), L10n::iPProvider()},
  };
  // Matched with facts by index, so both arrays must keep the same order.
  const QString values[] = {shown(address), shown(home ? home->place() : std::nullopt),
                            shown(home ? home->isp : std::nullopt)};
  for (int i = 0; i < 3; ++i) {
    auto* fact = new ExposedRow(facts[i].first, facts[i].second, values[i], list);
    _rows.append(fact);
    rows->addWidget(fact);
  }
  right->addWidget(new DCard(list, QMargins(10, 10, 10, 10), {}, {}, this));
  right->addSpacing(10);
  TextStyle note = DS::caption();
  note.size = 11;
  right->addWidget(new WrappedText(L10n::desktopWizardExposedNote(), note, this));
  right->addStretch(1);
  row->addLayout(right, 1);
}

}  // namespace zelmor
