// zelmor-gallery: renders the app's drawings and controls to PNG files, offscreen, so a person
// can look at every state in both themes.
//
//   zelmor-gallery <folder> [<group>...]
//       writes each group's sheets in both themes as <folder>/<group>/<name>-<light|dark>.png
//       (the palette group: light.png, dark.png and system.png); all groups when none is named
//   zelmor-gallery frame <drawing> <file.png> [key=value...]
//       writes one frame on a transparent canvas; keys: theme=light|dark, still=0|1 (reduced
//       motion), scale=<device pixel ratio>, t=<seconds> (else settled), and the drawing's own
//
// Exit codes: 0 done, 1 a file could not be written, 2 a usage error.
#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>
#include <vector>

#include "tools/zelmor-gallery/control_drawings.h"
#include "tools/zelmor-gallery/dialog_drawings.h"
#include "tools/zelmor-gallery/drawing_renderer.h"
#include "tools/zelmor-gallery/frame_options.h"
#include "tools/zelmor-gallery/globe_drawings.h"
#include "tools/zelmor-gallery/home_drawings.h"
#include "tools/zelmor-gallery/kit_drawings.h"
#include "tools/zelmor-gallery/look_drawings.h"
#include "tools/zelmor-gallery/mascot_drawings.h"
#include "tools/zelmor-gallery/page_drawings.h"
#include "tools/zelmor-gallery/palette_sheet.h"
#include "tools/zelmor-gallery/settings_drawings.h"
#include "tools/zelmor-gallery/sheet.h"
#include "tools/zelmor-gallery/shell_drawings.h"
#include "tools/zelmor-gallery/update_drawings.h"
#include "tools/zelmor-gallery/wizard_drawings.h"
#include "ui/app_theme.h"
#include "ui/appearance.h"
#include "ui/desktop/system/portal_appearance.h"
#include "ui/fonts.h"
#include "ui/zelmor_theme.h"

namespace {

using zelmor::AppTheme;
using namespace zelmor::gallery;

// One group of the gallery: its drawings, and whether each is a whole view written as one frame at
// its own size rather than a sheet of frames. The palette group draws itself.
struct Group {
  QString name;
  const QList<Drawing>& (*drawings)();
  bool views = false;
};

const QList<Drawing>& none() {
  static const QList<Drawing> drawings;
  return drawings;
}

const std::vector<Group>& allGroups() {
  static const std::vector<Group> list = {
      {QStringLiteral("palette"), &none},
      {QStringLiteral("controls"), &ControlDrawings::all},
      {QStringLiteral("mascot"), &MascotDrawings::all},
      {QStringLiteral("globe"), &GlobeDrawings::globe},
      {QStringLiteral("dial"), &GlobeDrawings::dial},
      {QStringLiteral("looks"), &LookDrawings::all},
      {QStringLiteral("update"), &UpdateDrawings::all},
      {QStringLiteral("kit"), &KitDrawings::all},
      {QStringLiteral("home"), &HomeDrawings::page, true},
      {QStringLiteral("flyout"), &HomeDrawings::flyout, true},
      {QStringLiteral("shell"), &ShellDrawings::all, true},
      {QStringLiteral("wizard"), &WizardDrawings::all},
      {QStringLiteral("dialogs"), &DialogDrawings::dialogs, true},
      {QStringLiteral("command-palette"), &DialogDrawings::palette, true},
      {QStringLiteral("servers"), &PageDrawings::servers, true},
      {QStringLiteral("exclusions"), &PageDrawings::exclusions, true},
      {QStringLiteral("settings"), &SettingsDrawings::settings, true},
      {QStringLiteral("dashboard"), &SettingsDrawings::dashboard, true},
      {QStringLiteral("support"), &SettingsDrawings::support, true},
  };
  return list;
}

const QStringList groups = [] {
  QStringList names;
  for (const Group& group : allGroups())
    names << group.name;
  return names;
}();

const Group& groupNamed(const QString& name) {
  for (const Group& group : allGroups())
    if (group.name == name) return group;
  return allGroups().front();
}

bool isViewGroup(const QString& group) {
  return groupNamed(group).views;
}

const QList<Drawing>& drawingsOf(const QString& group) {
  return groupNamed(group).drawings();
}

int usage(const QString& problem) {
  QTextStream err(stderr);
  if (!problem.isEmpty()) err << "zelmor-gallery: " << problem << "\n";
  err << "usage: zelmor-gallery <folder> [" << groups.join(QLatin1Char('|')) << "...]\n"
      << "       zelmor-gallery frame <drawing> <file.png> [theme=light|dark] [still=0|1] [scale=<ratio>]"
         " [t=<seconds>] [key=value...]\n";
  return 2;
}

void useTheme(AppTheme::Choice choice) {
  QCoro::waitFor(AppTheme::choose(choice));
  const zelmor::ZelmorTheme theme = zelmor::zelmorTheme();
  QApplication::setPalette(theme.palette);
  QApplication::setFont(theme.font);
}

bool save(const QImage& image, const QString& path) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !image.save(path, "PNG")) {
    QTextStream(stderr) << "zelmor-gallery: cannot write " << path << "\n";
    return false;
  }
  return true;
}

const Drawing* drawingNamed(const QString& name) {
  for (const QString& group : groups) {
    if (group == QStringLiteral("palette")) continue;
    for (const Drawing& drawing : drawingsOf(group)) {
      if (drawing.name == name) return &drawing;
    }
  }
  return nullptr;
}

int writeGroups(const QString& folder, QStringList wanted) {
  if (wanted.isEmpty()) wanted = groups;
  for (const QString& group : wanted) {
    if (!groups.contains(group)) return usage(QStringLiteral("no group ") + group);
  }
  bool ok = true;
  for (const QString& group : wanted) {
    const QString base = folder + QLatin1Char('/') + group + QLatin1Char('/');
    if (group == QStringLiteral("palette")) {
      for (const auto& [choice, name] :
           {std::pair{AppTheme::Choice::light, "light"}, std::pair{AppTheme::Choice::dark, "dark"},
            std::pair{AppTheme::Choice::system, "system"}}) {
        useTheme(choice);
        ok = save(PaletteSheet::render(), base + QLatin1String(name) + QStringLiteral(".png")) && ok;
      }
      continue;
    }
    for (const auto& [choice, name] :
         {std::pair{AppTheme::Choice::light, "light"}, std::pair{AppTheme::Choice::dark, "dark"}}) {
      useTheme(choice);
      for (const Drawing& drawing : drawingsOf(group)) {
        QStringList errors;
        FrameOptions frame;
        frame.theme = choice;
        frame.t = 3;
        const QImage sheet =
            isViewGroup(group) ? DrawingRenderer::render(drawing, frame) : Sheet::render(drawing, 1, &errors);
        if (sheet.isNull()) errors << frame.errors();
        if (sheet.isNull()) {
          QTextStream(stderr) << "zelmor-gallery: " << drawing.name << ": "
                              << errors.join(QStringLiteral("; ")) << "\n";
          ok = false;
          continue;
        }
        ok = save(sheet,
                  base + drawing.name + QLatin1Char('-') + QLatin1String(name) + QStringLiteral(".png")) &&
             ok;
      }
    }
  }
  return ok ? 0 : 1;
}

int writeFrame(const Drawing& drawing, const QString& path, FrameOptions options) {
  useTheme(options.theme);
  const QImage frame = DrawingRenderer::render(drawing, options);
  if (frame.isNull()) return usage(options.errors().join(QStringLiteral("; ")));
  return save(frame, path) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Never a window on a screen, whatever the session has.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QStringList arguments;
  for (int i = 1; i < argc; ++i)
    arguments.append(QString::fromLocal8Bit(argv[i]));
  if (arguments.isEmpty()) return usage({});
  // An option such as --help is no folder to write into.
  if (arguments.first().startsWith(QLatin1Char('-'))) return usage({});

  const bool frameMode = arguments.first() == QStringLiteral("frame");
  FrameOptions options;
  if (frameMode) {
    if (arguments.size() < 3) return usage(QStringLiteral("frame needs a drawing and a file"));
    if (!options.parse(arguments.mid(3))) return usage(options.errors().join(QStringLiteral("; ")));
    // Both before the application exists: the scale sets the device pixel ratio of every window,
    // and the appearance layer reads the motion setting when it is made.
    if (options.scale != 1) qputenv("QT_SCALE_FACTOR", QByteArray::number(options.scale));
    qputenv("ZELMOR_REDUCE_MOTION", options.still ? "1" : "0");
  } else {
    // Sheets show motion as it runs.
    qputenv("ZELMOR_REDUCE_MOTION", "0");
  }

  QApplication app(argc, argv);
  zelmor::Fonts::install();
  zelmor::PortalAppearance appearance;
  zelmor::Appearance::install(&appearance);

  int result = 0;
  if (frameMode) {
    const Drawing* drawing = drawingNamed(arguments.at(1));
    result = drawing ? writeFrame(*drawing, arguments.at(2), options)
                     : usage(QStringLiteral("no drawing ") + arguments.at(1));
  } else {
    result = writeGroups(arguments.first(), arguments.mid(1));
  }
  zelmor::Appearance::install(nullptr);
  return result;
}
