#include "tools/zelmor-gallery/wizard_drawings.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>

#include "core/config/region.h"
#include "core/desktop_settings.h"
#include "core/funnel.h"
#include "core/platform/preferences.h"
#include "core/runtime/tasks.h"
#include "l10n/strings.h"
#include "ui/desktop/system/desktop_window.h"
#include "ui/desktop/wizard/setup_wizard.h"

namespace zelmor::gallery {

namespace {

using Keys = QMap<QString, QString>;

struct Scene {
  const char* name;
  bool consented;  // the privacy question was answered in an earlier run
  std::function<void(SetupWizard&)> drive;
};

void press(SetupWizard& wizard) {
  spawn(wizard.next());
}

const QList<Scene>& scenes() {
  static const QList<Scene> list = {
      {"consent-unticked", false, [](SetupWizard&) {}},
      {"consent-ticked", false,
       [](SetupWizard& wizard) {
         wizard.toggleData();
         wizard.toggleTerms();
       }},
      {"connection", true, [](SetupWizard&) {}},
      {"goal-none", true, [](SetupWizard& wizard) { press(wizard); }},
      {"goal-selected", true,
       [](SetupWizard& wizard) {
         press(wizard);
         wizard.pickGoal(VpnGoal::streaming);
       }},
      {"permission-waiting", true,
       [](SetupWizard& wizard) {
         press(wizard);
         wizard.pickGoal(VpnGoal::wifi);
         press(wizard);
         press(wizard);
       }},
      {"done", true,
       [](SetupWizard& wizard) {
         press(wizard);
         wizard.pickGoal(VpnGoal::wifi);
         press(wizard);
         press(wizard);
         // The permission wait, run out on the gallery's clock by the frames before the picture.
       }},
  };
  return list;
}

// A preference store of the gallery's own for one drawing: the first-run answers, fresh.
void useStores(bool consented, const QString& file) {
  Preferences::resetForTesting(file);
  if (consented) Preferences::setBool(QStringLiteral("privacyAnswered"), true);
  Funnel::resetForTesting();
  Funnel::load();
  DesktopSettings::resetForTesting();
  DesktopSettings::load();
  ConnectionInfo home;
  home.ip = QStringLiteral("198.51.100.4");
  home.city = QStringLiteral("Berlin");
  home.country = QStringLiteral("Germany");
  home.countryCode = QStringLiteral("DE");
  home.isp = QStringLiteral("Example Telecom");
  Region::setHomeInfo(home);
}

QList<Drawing> makeAll() {
  if (Strings::code().isEmpty()) QCoro::waitFor(Strings::load(QStringLiteral("en")));
  QList<Drawing> drawings;
  for (const Scene& scene : scenes()) {
    // The wait of the permission step is 1200 ms: the waiting picture is taken halfway, the done
    // one once the wait and the step's fade are over.
    const QString name = QLatin1String(scene.name);
    const QString t =
        name == QStringLiteral("permission-waiting") ? QStringLiteral("0.6") : QStringLiteral("1.6");
    drawings.append(Drawing{
        name,
        [scene](FrameOptions& options) -> std::unique_ptr<QWidget> {
          (void)options;
          const QString file = QDir::temp().filePath(
              QStringLiteral("zelmor-gallery-wizard-%1.json").arg(QCoreApplication::applicationPid()));
          useStores(scene.consented, file);
          auto wizard = std::make_unique<SetupWizard>([] {}, [](bool) -> QCoro::Task<> { co_return; });
          wizard->resize(DesktopWindow::wizardSize);
          scene.drive(*wizard);
          QFile::remove(file);
          return wizard;
        },
        {},
        {{name, Keys{{QStringLiteral("t"), t}}}},
    });
  }
  return drawings;
}

}  // namespace

const QList<Drawing>& WizardDrawings::all() {
  static const QList<Drawing> drawings = makeAll();
  return drawings;
}

}  // namespace zelmor::gallery
