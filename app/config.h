// Config: the three start-up settings (font, size, mouse input), resolved once from the process
// environment and the settings store. Loading never fails: unusable values give the defaults.
#pragma once

#include <QFont>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class QSettings;
class QString;
class QVariant;

namespace plumvane {

struct Config {
    QFont font;            // already at fontSize
    double fontSize = 12;  // points, always within 1...128
    bool mouseInputEnabled = false;
};

using Environment = std::map<std::string, std::string>;

inline constexpr double defaultFontSize = 12;
inline constexpr double minimumFontSize = 1;
inline constexpr double maximumFontSize = 128;

// The environment of this process, as loadConfig reads it.
Environment processEnvironment();

// A present environment variable always wins over the settings key, even when its value is
// unusable. `defaults` is the application's QSettings("plumvane", "plumvane"), or any other store.
Config loadConfig(const Environment& environment, const QSettings& defaults);

// strtod's grammar in the C locale, whatever the process locale, and the whole text must be the
// number: empty text and leading white space are rejected.
std::optional<double> parseNumber(std::string_view text);
// The size from a text, or 12 when the text is not a number within 1...128.
double validatedFontSize(std::optional<std::string_view> text);
// A stored bool the way the platform's defaults read one: true for "true", "yes" (any case) or a
// non-zero number; INI files keep no types, so a bool comes back as text.
bool settingsBool(const QVariant& value);
// The family when it is installed, else "Menlo" when installed, else the system's fixed font;
// always at `size` points with a monospace style hint.
QFont resolveFont(const std::optional<QString>& family, double size);

}  // namespace plumvane
