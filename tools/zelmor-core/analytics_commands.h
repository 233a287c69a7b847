#pragma once

#include <qcoro/qcorotask.h>
#include <QStringList>
#include <functional>

namespace zelmor::cli {

// The consent and the uploads of analytics and connection reports, as the app drives them.
//   zelmor-core consent        the privacy question answered as the wizard does (consent given,
//                              analytics allowed), then the analytics queue flushed; prints
//                              "analytics id <id>" ("none" without an install id) and "queued <n>"
//                              (events left in the queue)
//   zelmor-core analytics off  analytics switched off, as the settings page does
//   zelmor-core reports flush  uploads "reports.queue" until it is empty or an upload leaves it
//                              as it was, waiting out the spacing; prints "uploads <k>" and
//                              "queued <n>"
// `startLog` opens the app log (false: it could not). Arguments it cannot use: exit code 2.
QCoro::Task<int> consentCommand(QStringList arguments, std::function<bool(const QStringList&)> startLog);
QCoro::Task<int> analyticsCommand(QStringList arguments, std::function<bool(const QStringList&)> startLog);
QCoro::Task<int> reportsCommand(QStringList arguments, std::function<bool(const QStringList&)> startLog);

// Runs the command that `arguments` names, if it is one of these.
bool isAnalyticsCommand(const QStringList& arguments);
QCoro::Task<int> analyticsCommands(QStringList arguments, std::function<bool(const QStringList&)> startLog);

}  // namespace zelmor::cli
