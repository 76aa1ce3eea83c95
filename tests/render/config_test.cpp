/*
 * Runs the configuration loader on small environments and real INI files, and its number parser on
 * bare text. Each table row becomes a temporary settings file, which is loaded together with the
 * row's environment and compared by size, mouse flag and resolved font. A variable that is set
 * decides its setting alone, even when its value is unusable. Further tests store typed values and
 * switch the process's numeric locale, which the parser must ignore.
 */
#include "app/config.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "tests/render/render_fixture.h"

namespace plumvane {
namespace {

// Must be installed where the tests run, since the rows with namedFamily set expect this exact
// family back.
constexpr char installedFamily[] = "DejaVu Sans Mono";

// The family the chain falls back to on this machine: "Menlo" when installed, else the system's
// fixed font.
QString fallbackFamily() {
    if (QFontDatabase::hasFamily(QStringLiteral("Menlo"))) return QStringLiteral("Menlo");
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

// A settings file written as the user's would be: INI text, so every value comes back typeless.
class SettingsFile {
public:
    // A constructor cannot use the fatal assertions, which return from the function, so a file
    // that cannot be opened is recorded as a plain failure. The QFile is local and closes when the
    // constructor ends, so the text is on disk before open() reads it.
    explicit SettingsFile(const std::string& ini) {
        path_ = dir_.filePath(QStringLiteral("plumvane.conf"));
        QFile file(path_);
        if (!file.open(QIODevice::WriteOnly))
            ADD_FAILURE() << "cannot write " << path_.toStdString();
        file.write(("[General]\n" + ini).c_str());
    }
    std::unique_ptr<QSettings> open() const {
        return std::make_unique<QSettings>(path_, QSettings::IniFormat);
    }

private:
    // Deletes the directory and the file in it when destroyed, so this object must outlive the
    // settings that open() returns.
    QTemporaryDir dir_;
    QString path_;
};

// One row of the table: the two inputs of loadConfig and what must come out. A size of 12 with the
// mouse off and the fallback family is the result when nothing is set.
struct Case {
    std::string name;
    Environment environment;
    std::string ini;  // the settings file's lines
    double size;
    bool mouse;
    bool namedFamily;  // the installed family was chosen, else the fallback
};

// Sizes from 1 to 128 are accepted with both ends included, and anything else gives 12. The hex
// float 0x1Cp-1 is 28 / 2 = 14. A bad variable hides a good stored value: "big" over a stored 18
// gives 12, not 18. The mouse variable turns input on only as "1" in these rows, while the file
// may also say true, YES or 2. QSettings reads "1, 2" as a list, which is not a number.
std::vector<Case> cases() {
    const std::string family = installedFamily;
    return {
        {"NothingSet", {}, "", 12, false, false},
        {"EnvironmentSize", {{"PLUMVANE_FONT_SIZE", "14.5"}}, "", 14.5, false, false},
        {"SizeBelowRange", {{"PLUMVANE_FONT_SIZE", "0.5"}}, "", 12, false, false},
        {"SizeAboveRange", {{"PLUMVANE_FONT_SIZE", "129"}}, "", 12, false, false},
        {"SizeNotANumber", {{"PLUMVANE_FONT_SIZE", "abc"}}, "", 12, false, false},
        {"SizeEmpty", {{"PLUMVANE_FONT_SIZE", ""}}, "", 12, false, false},
        {"SizeTrailingSpace", {{"PLUMVANE_FONT_SIZE", "14 "}}, "", 12, false, false},
        {"SizeLeadingSpace", {{"PLUMVANE_FONT_SIZE", " 14"}}, "", 12, false, false},
        {"SizeNaN", {{"PLUMVANE_FONT_SIZE", "nan"}}, "", 12, false, false},
        {"SizeUpperBound", {{"PLUMVANE_FONT_SIZE", "128"}}, "", 128, false, false},
        {"SizeLowerBound", {{"PLUMVANE_FONT_SIZE", "1"}}, "", 1, false, false},
        {"SizeHexFloat", {{"PLUMVANE_FONT_SIZE", "0x1Cp-1"}}, "", 14, false, false},
        {"UnparsableEnvironmentDoesNotFallBack",
         {{"PLUMVANE_FONT_SIZE", "big"}},
         "fontSize=18\n",
         12,
         false,
         false},
        {"StoredSize", {}, "fontSize=18\n", 18, false, false},
        {"StoredSizeOutOfRange", {}, "fontSize=200\n", 12, false, false},
        {"StoredSizeAsAList", {}, "fontSize=1, 2\n", 12, false, false},
        {"EnvironmentSizeWins", {{"PLUMVANE_FONT_SIZE", "9"}}, "fontSize=18\n", 9, false, false},
        {"MouseOn", {{"PLUMVANE_MOUSE", "1"}}, "mouseInputEnabled=false\n", 12, true, false},
        {"MouseTrueIsOff",
         {{"PLUMVANE_MOUSE", "true"}},
         "mouseInputEnabled=true\n",
         12,
         false,
         false},
        {"MouseYesIsOff",
         {{"PLUMVANE_MOUSE", "yes"}},
         "mouseInputEnabled=true\n",
         12,
         false,
         false},
        {"MouseZeroIsOff", {{"PLUMVANE_MOUSE", "0"}}, "mouseInputEnabled=true\n", 12, false, false},
        {"MouseEmptyIsOff", {{"PLUMVANE_MOUSE", ""}}, "mouseInputEnabled=true\n", 12, false, false},
        {"StoredMouseTrue", {}, "mouseInputEnabled=true\n", 12, true, false},
        {"StoredMouseYes", {}, "mouseInputEnabled=YES\n", 12, true, false},
        {"StoredMouseNumber", {}, "mouseInputEnabled=2\n", 12, true, false},
        {"StoredMouseFalse", {}, "mouseInputEnabled=false\n", 12, false, false},
        {"StoredMouseZero", {}, "mouseInputEnabled=0\n", 12, false, false},
        {"StoredMouseGarbage", {}, "mouseInputEnabled=maybe\n", 12, false, false},
        {"EnvironmentFont", {{"PLUMVANE_FONT", family}}, "", 12, false, true},
        {"StoredFont", {}, "font=" + family + "\nfontSize=16\n", 16, false, true},
        {"UnknownFontFallsBack", {{"PLUMVANE_FONT", "No Such Font 4711"}}, "", 12, false, false},
        {"UnknownEnvironmentFontSkipsTheStoredOne",
         {{"PLUMVANE_FONT", "No Such Font 4711"}},
         "font=" + family + "\n",
         12,
         false,
         false},
        {"EmptyEnvironmentFontSkipsTheStoredOne",
         {{"PLUMVANE_FONT", ""}},
         "font=" + family + "\n",
         12,
         false,
         false},
        {"UnknownStoredFont", {}, "font=No Such Font 4711\nfontSize=20\n", 20, false, false},
    };
}

class ConfigLoading : public ::testing::TestWithParam<Case> {
protected:
    // The loader builds fonts and the checks query the font database, both of which need a GUI
    // application first.
    void SetUp() override { ensureGuiApplication(); }
};

TEST_P(ConfigLoading, SizeMouseAndFont) {
    const Case& c = GetParam();
    SettingsFile file(c.ini);
    // Declared after the file, so it is destroyed first, while its directory still exists.
    auto settings = file.open();
    const Config config = loadConfig(c.environment, *settings);
    EXPECT_EQ(config.fontSize, c.size);
    EXPECT_EQ(config.mouseInputEnabled, c.mouse);
    // The size is held twice, as a number and inside the font, and the two must agree.
    EXPECT_EQ(config.font.pointSizeF(), c.size);
    EXPECT_EQ(config.font.styleHint(), QFont::Monospace);
    EXPECT_EQ(config.font.family(), c.namedFamily ? QString(installedFamily) : fallbackFamily());
    // QFontInfo describes the font the system really matched, not the one asked for, so this
    // catches a family that silently resolved to a proportional face.
    EXPECT_TRUE(QFontInfo(config.font).fixedPitch())
        << QFontInfo(config.font).family().toStdString();
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ConfigLoading, ::testing::ValuesIn(cases()), [](const auto& info) {
    return info.param.name;
});

TEST(ConfigLoadingTypes, NumbersAndBoolsStoredWithTheirTypesAreHonoured) {
    ensureGuiApplication();
    QTemporaryDir dir;
    QSettings settings(dir.filePath("typed.conf"), QSettings::IniFormat);
    // These go in as a double and a bool rather than as text, so the loader must accept both
    // forms.
    settings.setValue("fontSize", 17.5);
    settings.setValue("mouseInputEnabled", true);
    Config config = loadConfig({}, settings);
    EXPECT_EQ(config.fontSize, 17.5);
    EXPECT_TRUE(config.mouseInputEnabled);
    settings.sync();  // and the same after a round trip through the file
    QSettings reread(dir.filePath("typed.conf"), QSettings::IniFormat);
    config = loadConfig({}, reread);
    EXPECT_EQ(config.fontSize, 17.5);
    EXPECT_TRUE(config.mouseInputEnabled);
}

// Signs, exponents, hexadecimal and infinity are accepted as strtod would. Unlike strtod, leading
// white space is refused, and so is anything left after the number. The row with an embedded NUL
// is built with an explicit length of 3; without it the string would end at "12" and parse.
TEST(ConfigNumbers, StrtodGrammarWithTheWholeTextConsumed) {
    struct Case {
        std::string text;
        std::optional<double> value;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"14.5", 14.5},
        {"+12", 12},
        {"1e1", 10},
        {".5", 0.5},
        {"0x10", 16},
        {"inf", inf},
        {"12abc", std::nullopt},
        {"", std::nullopt},
        {"\t12", std::nullopt},
        {"\n12", std::nullopt},
        {"12\n", std::nullopt},
        {"14,5", std::nullopt},
        {std::string("12\0", 3), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseNumber(c.text), c.value) << "\"" << c.text << "\"";
    // NaN is unequal to itself, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(*parseNumber("nan")));
}

TEST(ConfigNumbers, TheProcessLocaleDoesNotChangeTheDecimalPoint) {
    // Copied into a string, because a later setlocale call may overwrite the text that the
    // returned pointer refers to.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    bool switched = false;
    // Locale names differ between systems; the first one that is installed is used, and a failed
    // attempt leaves the locale as it was.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) {
            switched = true;
            break;
        }
    if (!switched) GTEST_SKIP() << "no locale with a decimal comma is installed";
    // Under a decimal comma a locale-dependent strtod would stop at "14" here and would accept
    // "14,5" below.
    EXPECT_EQ(parseNumber("14.5"), 14.5);
    EXPECT_EQ(parseNumber("14,5"), std::nullopt);
    // The locale belongs to the whole process, so later tests would inherit the comma. The checks
    // above are non-fatal so that this line is reached even when they fail.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace plumvane
