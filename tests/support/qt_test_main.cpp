// Test main for the Qt test binaries: one offscreen QApplication for the whole run, and any Qt
// warning, critical message or fatal error fails the test that caused it. The user's config folder
// is a private one for the run, so nothing a test starts (the desktop root's autostart entry, say)
// writes into the real one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>

namespace {

QtMessageHandler previousHandler = nullptr;

void failOnQtWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (previousHandler) previousHandler(type, context, message);
  if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
    ADD_FAILURE() << "Qt warning: " << message.toStdString();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  ::testing::InitGoogleTest(&argc, argv);
  const QTemporaryDir config;
  if (!config.isValid()) return 1;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  QApplication application(argc, argv);
  previousHandler = qInstallMessageHandler(failOnQtWarning);
  return RUN_ALL_TESTS();
}
