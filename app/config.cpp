#include "app/config.h"

#include <locale.h>
#include <unistd.h>
#include <QFontDatabase>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <clocale>
#include <cmath>
#include <cstdlib>

namespace plumvane {

namespace {

// The C locale as a value: strtod_l ignores the process's LC_NUMERIC, so "14.5" parses the same
// under a locale whose decimal separator is a comma.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::optional<std::string> lookup(const Environment& environment, const char* name) {
    if (auto found = environment.find(name); found != environment.end()) return found->second;
    return std::nullopt;
}

std::optional<std::string> settingsText(const QSettings& defaults, const char* key) {
    QVariant value = defaults.value(QString::fromLatin1(key));
    if (!value.isValid()) return std::nullopt;
    // A number stored there (by a non-INI store) is read in its text form.
    return value.toString().toStdString();
}

QFont sized(QFont font, double size) {
    font.setPointSizeF(size);
    font.setWeight(QFont::Normal);
    // Without the hint an unmatched family resolves to a proportional face.
    font.setStyleHint(QFont::Monospace);
    return font;
}

}  // namespace

Environment processEnvironment() {
    Environment environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        environment.emplace(std::string(text.substr(0, equals)),
                            std::string(text.substr(equals + 1)));
    }
    return environment;
}

std::optional<double> parseNumber(std::string_view text) {
    if (text.empty() || isCSpace(text.front()) || !cLocale()) return std::nullopt;
    std::string copy(text);  // strtod needs a terminated string
    char* end = nullptr;
    double value = strtod_l(copy.c_str(), &end, cLocale());
    // An embedded NUL also stops the parse short of the end.
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

double validatedFontSize(std::optional<std::string_view> text) {
    if (!text) return defaultFontSize;
    auto size = parseNumber(*text);
    // NaN fails both comparisons; out-of-range sizes are replaced, not clamped.
    if (!size || !(*size >= minimumFontSize && *size <= maximumFontSize)) return defaultFontSize;
    return *size;
}

bool settingsBool(const QVariant& value) {
    if (!value.isValid()) return false;
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    QString text = value.toString();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
        text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0)
        return true;
    auto number = parseNumber(text.toStdString());
    return number && *number != 0 && !std::isnan(*number);
}

QFont resolveFont(const std::optional<QString>& family, double size) {
    if (family && !family->isEmpty() && QFontDatabase::hasFamily(*family))
        return sized(QFont(*family), size);
    const QString menlo = QStringLiteral("Menlo");
    if (QFontDatabase::hasFamily(menlo)) return sized(QFont(menlo), size);
    return sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), size);
}

Config loadConfig(const Environment& environment, const QSettings& defaults) {
    Config config;
    if (auto mouse = lookup(environment, "PLUMVANE_MOUSE"))
        config.mouseInputEnabled = *mouse == "1";
    else
        config.mouseInputEnabled =
            settingsBool(defaults.value(QStringLiteral("mouseInputEnabled")));

    auto sizeText = lookup(environment, "PLUMVANE_FONT_SIZE");
    if (!sizeText) sizeText = settingsText(defaults, "fontSize");
    config.fontSize = validatedFontSize(sizeText);

    std::optional<QString> family;
    if (auto name = lookup(environment, "PLUMVANE_FONT"))
        family = QString::fromLocal8Bit(name->data(), static_cast<qsizetype>(name->size()));
    else if (auto stored = settingsText(defaults, "font"))
        family = QString::fromStdString(*stored);
    config.font = resolveFont(family, config.fontSize);
    return config;
}

}  // namespace plumvane
