/*
 * Loads JSON text tables and turns a key with arguments into finished text. load fills the shared
 * State; text, optional and format look keys up through entryOf. format hands its text to fill,
 * which replaces the placeholders and leaves plural ones to pluralText; that picks a form by
 * pluralCategory and completes it in fillPluralForm. Before the first load both tables are empty,
 * so text returns the key and format uses the key as its format text.
 */
#include "l10n/strings.h"

#include <QFile>
#include <QMetaType>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

namespace zelmor {

namespace {

using Table = nlohmann::json;

const QString defaultTableFolder = QStringLiteral(":/assets/l10n");

// The tables are immutable and held by shared pointer: load swaps pointers and does not edit a
// table in place.
struct State {
  // Must stay declared before `current`, whose initialiser copies this pointer; members are
  // initialised in declaration order.
  std::shared_ptr<const Table> english = std::make_shared<const Table>(Table::object());
  // The same table object as `english` while the language is "en".
  std::shared_ptr<const Table> current = english;
  // Selects the plural rules in pluralText, so it has to change together with `current`.
  QString code;
  QString tableFolder = defaultTableFolder;
};

State& state() {
  static State instance;
  return instance;
}

// Codes become file names; anything but letters, digits and dashes names no table.
bool isTableName(const QString& code) {
  static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9-]+$"));
  return name.match(code).hasMatch();
}

// Each failure gives an empty table rather than a null pointer, which is why entryOf can
// dereference both tables unchecked.
std::shared_ptr<const Table> readTable(const QString& code) {
  if (!isTableName(code)) return std::make_shared<const Table>(Table::object());
  QFile file(state().tableFolder + QLatin1Char('/') + code + QStringLiteral(".json"));
  if (!file.open(QIODevice::ReadOnly)) return std::make_shared<const Table>(Table::object());
  const QByteArray bytes = file.readAll();
  // The last argument turns exceptions off: malformed text gives a discarded value, which is not
  // an object and so ends as the empty table.
  Table table = Table::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  if (!table.is_object()) return std::make_shared<const Table>(Table::object());
  return std::make_shared<const Table>(std::move(table));
}

// An entry in the current table hides the English one whatever its kind. The pointer refers into a
// table owned by State, so it must not be kept across a load or reset.
const Table* entryOf(const QString& key) {
  const std::string name = key.toStdString();
  for (const auto& table : {state().current, state().english}) {
    const auto found = table->find(name);
    if (found != table->end()) return &*found;
  }
  return nullptr;
}

// The value must be a JSON string, since get_ref throws for other types; callers test is_string
// first.
QString fromJson(const Table& text) {
  return QString::fromStdString(text.get_ref<const std::string&>());
}

bool isNumber(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

// Numbers print in plain decimal: no exponent, no trailing ".0", no group separators.
QString textForm(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
      const double number = value.toDouble();
      if (!std::isfinite(number)) return QString::number(number);
      // Gives just the digits needed to read the same double back: 0.1 prints "0.1" and 3.0 prints
      // "3".
      return QString::number(number, 'f', QLocale::FloatingPointShortest);
    }
    case QMetaType::Bool:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
      return value.toString();
  }
}

// Text is parsed, so " 5 " counts as 5; a missing argument or a text that is no number counts as
// 0.
double countOf(const QVariant& value) {
  if (isNumber(value)) return value.toDouble();
  bool ok = false;
  const double parsed = textForm(value).trimmed().toDouble(&ok);
  return ok ? parsed : 0;
}

// Capture 1 is the optional position, 2 the kind and 3 the plural variable: "%2$@" gives "2" and
// "@", "%#@files@" gives "#@files@" and "files". A sequence outside the pattern, such as "%s",
// stays in the text unchanged.
const QRegularExpression& placeholderPattern() {
  static const QRegularExpression pattern(QStringLiteral(R"(%(?:(\d+)\$)?(#@(\w+)@|l{0,2}d|@|%))"));
  return pattern;
}

// The argument that a positional placeholder names; nothing for position 0 or one past the list.
QVariant positional(const QRegularExpressionMatch& match, const QVariantList& arguments) {
  bool ok = false;
  // A number too long for 64 bits leaves `ok` false and is treated like a missing argument.
  const qsizetype position = match.captured(1).toLongLong(&ok);
  if (!ok || position < 1 || position > arguments.size()) return {};
  return arguments.at(position - 1);
}

// Past the end it gives an invalid QVariant, which textForm prints as empty text.
QVariant at(const QVariantList& arguments, qsizetype index) {
  return index < arguments.size() ? arguments.at(index) : QVariant();
}

// Fills the sub-format chosen for a plural placeholder: placeholders without a position stand for
// the plural placeholder's own argument, positional ones for the argument they name.
QString fillPluralForm(const QString& form, const QVariant& own, const QVariantList& arguments) {
  QString result;
  qsizetype last = 0;
  auto matches = placeholderPattern().globalMatch(form);
  while (matches.hasNext()) {
    const QRegularExpressionMatch match = matches.next();
    result += form.mid(last, match.capturedStart() - last);
    last = match.capturedEnd();
    if (match.captured(2) == QStringLiteral("%")) {
      result += QLatin1Char('%');
    } else if (match.capturedStart(1) >= 0) {
      result += textForm(positional(match, arguments));
    } else {
      // An unpositioned "%#@name@" inside a form also lands here and prints `own`, so plural forms
      // do not nest.
      result += textForm(own);
    }
  }
  return result + form.mid(last);
}

// Chooses the form by the argument's count, then fills it. For 3 in Russian the category is "few",
// so a "few" text of "%d файла" gives "3 файла". Without a usable form the initial "%d" stays and
// prints the argument alone.
QString pluralText(const QString& variable, const QVariant& own, const QVariantList& arguments,
                   const Table* entry) {
  const Table* forms = nullptr;
  if (entry != nullptr && entry->is_object()) {
    const auto found = entry->find(variable.toStdString());
    if (found != entry->end() && found->is_object()) forms = &*found;
  }
  QString form = QStringLiteral("%d");
  if (forms != nullptr) {
    const std::string category = Strings::pluralCategory(countOf(own), state().code).toStdString();
    // The exact category is tried first; "other" serves entries that lack it.
    for (const std::string& name : {category, std::string("other")}) {
      const auto found = forms->find(name);
      if (found != forms->end() && found->is_string()) {
        form = fromJson(*found);
        break;
      }
    }
  }
  return fillPluralForm(form, own, arguments);
}

// `next` advances only for placeholders without a position, and "%%" uses no argument. With the
// arguments "a" and "b", "%2$@ %@ %%" gives "b a %": the positional one leaves `next` at 0 for the
// "%@".
QString fill(const QString& format, const QVariantList& arguments, const Table* entry) {
  QString result;
  qsizetype last = 0;
  qsizetype next = 0;
  auto matches = placeholderPattern().globalMatch(format);
  while (matches.hasNext()) {
    const QRegularExpressionMatch match = matches.next();
    result += format.mid(last, match.capturedStart() - last);
    last = match.capturedEnd();
    const QString kind = match.captured(2);
    if (kind == QStringLiteral("%")) {
      result += QLatin1Char('%');
      continue;
    }
    const QVariant argument =
        match.capturedStart(1) >= 0 ? positional(match, arguments) : at(arguments, next++);
    if (kind.startsWith(QStringLiteral("#@"))) {
      result += pluralText(match.captured(3), argument, arguments, entry);
    } else {
      result += textForm(argument);
    }
  }
  return result + format.mid(last);
}

}  // namespace

QCoro::Task<> Strings::load(QString code) {
  State& s = state();
  // Has to precede the next line, which shares this table when the code is "en". A table that came
  // out empty is read again at the next load.
  if (s.english->empty()) s.english = readTable(QStringLiteral("en"));
  s.current = code == QStringLiteral("en") ? s.english : readTable(code);
  s.code = code;
  co_return;
}

QString Strings::text(const QString& key) {
  return optional(key).value_or(key);
}

std::optional<QString> Strings::optional(const QString& key) {
  const Table* entry = entryOf(key);
  if (entry == nullptr || !entry->is_string()) return std::nullopt;
  return fromJson(*entry);
}

QString Strings::format(const QString& key, const QVariantList& arguments) {
  const Table* entry = entryOf(key);
  // With no usable entry the key serves as the format, so placeholders inside the key are still
  // filled.
  QString formatText = key;
  if (entry != nullptr && entry->is_string()) {
    formatText = fromJson(*entry);
  } else if (entry != nullptr && entry->is_object()) {
    // An entry without a "format" text keeps the key as format, yet its plural forms still reach
    // fill.
    const auto found = entry->find("format");
    if (found != entry->end() && found->is_string()) formatText = fromJson(*found);
  } else {
    entry = nullptr;
  }
  return fill(formatText, arguments, entry);
}

QString Strings::pluralCategory(double number, const QString& code) {
  const QString other = QStringLiteral("other");
  const QString one = QStringLiteral("one");
  // Infinity and NaN have no meaningful remainder, so they leave before the arithmetic below.
  if (!std::isfinite(number)) return other;
  const double i = std::trunc(number);
  const bool integral = number == i;
  const auto remainder = [i](double divisor) {
    const double r = std::fmod(i, divisor);
    return r < 0 ? r + divisor : r;
  };
  const double mod10 = remainder(10);
  const double mod100 = remainder(100);
  // Ends in 2 to 4 but not in 12 to 14: 22 and 104 qualify, 12 and 113 do not.
  const bool fewEnding = mod10 >= 2 && mod10 <= 4 && !(mod100 >= 12 && mod100 <= 14);
  const QString language = code.section(QLatin1Char('-'), 0, 0);

  if (language == QStringLiteral("ru")) {
    if (!integral) return other;
    // 21 and 101 are "one"; 11 and 111 fall through to "many".
    if (mod10 == 1 && mod100 != 11) return one;
    return fewEnding ? QStringLiteral("few") : QStringLiteral("many");
  }
  if (language == QStringLiteral("pl")) {
    if (!integral) return other;
    // Here 1 alone is "one": 21, which is "one" in Russian, becomes "many".
    if (i == 1) return one;
    return fewEnding ? QStringLiteral("few") : QStringLiteral("many");
  }
  if (language == QStringLiteral("ar")) {
    if (!integral) return other;
    if (i == 0) return QStringLiteral("zero");
    if (i == 1) return one;
    if (i == 2) return QStringLiteral("two");
    // The last two digits decide from here on: 103 is "few", 111 is "many", and 100 to 102 are
    // "other".
    if (mod100 >= 3 && mod100 <= 10) return QStringLiteral("few");
    if (mod100 >= 11 && mod100 <= 99) return QStringLiteral("many");
    return other;
  }
  if (language == QStringLiteral("fr") || language == QStringLiteral("fa")) {
    // `i` has lost its fraction, so 1.5 is "one" as well, while 2 is "other".
    return i == 0 || i == 1 ? one : other;
  }
  if (language == QStringLiteral("pt")) {
    if (code == QStringLiteral("pt-PT")) return integral && i == 1 ? one : other;
    return i == 0 || i == 1 ? one : other;
  }
  if (language == QStringLiteral("ja") || language == QStringLiteral("ko") ||
      language == QStringLiteral("zh") || language == QStringLiteral("id")) {
    return other;
  }
  // The default rule, used for English and German among others: 1 is "one", while 0 and 1.5 are
  // "other".
  return integral && i == 1 ? one : other;
}

QString Strings::code() {
  return state().code;
}

void Strings::resetForTesting(const QString& tableFolder) {
  State& s = state();
  // A fresh State also restores the default folder, so an empty argument needs no further step.
  s = State();
  if (!tableFolder.isEmpty()) s.tableFolder = tableFolder;
}

}  // namespace zelmor
