// Test main for core test binaries: one QCoreApplication for the whole run, and any Qt warning,
// critical message or fatal error fails the test that caused it.
#include <gtest/gtest.h>

#include <QCoreApplication>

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
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication application(argc, argv);
  previousHandler = qInstallMessageHandler(failOnQtWarning);
  return RUN_ALL_TESTS();
}
