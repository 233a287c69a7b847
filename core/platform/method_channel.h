#pragma once

#include <QString>
#include <QVariant>
#include <functional>

namespace zelmor {

// The answer to one method call on a channel.
struct MethodResult {
  enum class Kind { answered, noHandler, platformError };
  Kind kind = Kind::noHandler;
  QVariant value;  // when answered; a null QVariant is a null answer
  QString error;   // when platformError

  static MethodResult answer(QVariant value) { return {Kind::answered, std::move(value), {}}; }
  static MethodResult failure(QString error) { return {Kind::platformError, {}, std::move(error)}; }
};

// A named channel to native code. Nothing native answers on this platform, so every call on a
// channel without a handler reports `noHandler`, which callers treat as "no answer". Tests can
// install a handler to play the native side.
class MethodChannel {
public:
  using Handler = std::function<MethodResult(const QString& method, const QVariant& arguments)>;

  explicit MethodChannel(QString name) : _name(std::move(name)) {}
  const QString& name() const { return _name; }

  MethodResult invoke(const QString& method, const QVariant& arguments = {}) const;

  // The app's own channel, "zelmor/vpn".
  static MethodChannel vpn() { return MethodChannel(QStringLiteral("zelmor/vpn")); }

  // Installs (or, with an empty handler, removes) the native side of a channel.
  static void setHandlerForTesting(const QString& channel, Handler handler);

private:
  QString _name;
};

}  // namespace zelmor
