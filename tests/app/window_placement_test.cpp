/*
 * Tests where windows are placed: restoring a saved corner, stepping new windows diagonally, and
 * choosing a screen for a point. The functions get the screens as plain rectangles, so no real
 * display is involved. Restoring is checked at two levels, first with values made in memory and
 * then with lines read through QSettings, which can hand back other types than were stored. A
 * value that cannot be used gives an empty optional.
 */
#include "app/window_placement.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <limits>

namespace plumvane {
namespace {

// The second screen lies left of the first, so negative x values from -1920 to -1 are valid
// positions. It is also taller, with rows down to 1079 instead of 1023.
const std::vector<QRect> kScreens = {QRect(0, 0, 1280, 1024), QRect(-1920, 0, 1920, 1080)};

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique.
struct RestoreCase {
    const char* name;
    QVariant stored;
    std::optional<QPoint> expected;
};

class Restore : public testing::TestWithParam<RestoreCase> {};

TEST_P(Restore, UsesOnlyTwoFiniteNumbersOnAScreen) {
    EXPECT_EQ(restoredTopLeft(GetParam().stored, kScreens), GetParam().expected);
}

const double kInfinity = std::numeric_limits<double>::infinity();

// The edges are exact: (1279, 1023) is the last pixel of the first screen, while x = 1280 is
// already outside. Numbers are rounded, so (120.4, 79.6) becomes (120, 80). QVariant would convert
// `true` to 1, and (1, 80) is on a screen, so the bool has to be turned down for its type.
// Infinite, NaN and huge values must be caught before they are converted to int.
INSTANTIATE_TEST_SUITE_P(
    Placement,
    Restore,
    testing::Values(
        RestoreCase{"numbers", QVariantList{120, 80}, QPoint(120, 80)},
        RestoreCase{"texts_as_the_settings_file_returns_them", QStringList{"120", " 80"},
                    QPoint(120, 80)},
        RestoreCase{"fractions_round", QVariantList{120.4, 79.6}, QPoint(120, 80)},
        RestoreCase{"on_a_screen_left_of_the_primary", QVariantList{-1900, 10}, QPoint(-1900, 10)},
        RestoreCase{"last_pixel_of_a_screen", QVariantList{1279, 1023}, QPoint(1279, 1023)},
        RestoreCase{"three_numbers", QVariantList{1, 2, 3}, std::nullopt},
        RestoreCase{"one_number", QVariantList{1}, std::nullopt},
        RestoreCase{"empty_list", QVariantList{}, std::nullopt},
        RestoreCase{"text_element", QVariantList{120, "abc"}, std::nullopt},
        RestoreCase{"text_with_trailing_garbage", QStringList{"120", "80px"}, std::nullopt},
        RestoreCase{"bool_element", QVariantList{true, 80}, std::nullopt},
        RestoreCase{"infinite", QVariantList{kInfinity, 80}, std::nullopt},
        RestoreCase{"infinite_as_text", QStringList{"inf", "80"}, std::nullopt},
        RestoreCase{"not_a_number_as_text", QStringList{"nan", "80"}, std::nullopt},
        RestoreCase{"huge", QVariantList{1e300, 80}, std::nullopt},
        RestoreCase{"right_of_every_screen", QVariantList{1280, 10}, std::nullopt},
        RestoreCase{"below_every_screen", QVariantList{10, 1080}, std::nullopt},
        RestoreCase{"plain_text", QVariant(QStringLiteral("120, 80")), std::nullopt},
        RestoreCase{"missing", QVariant(), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The settings file keeps no types; these are the lines a person or an older run may leave.
struct FileCase {
    const char* line;
    std::optional<QPoint> expected;
};

TEST(Placement, ReadsWhatTheSettingsFileHolds) {
    // QSettings splits an unquoted value at its commas, so "120, 80" arrives as a list of texts
    // and "120" as a single text. This is why restoredTopLeft has to accept numbers written as
    // text.
    const FileCase cases[] = {
        {"lastWindowTopLeft=120, 80", QPoint(120, 80)},
        {"lastWindowTopLeft=120,80", QPoint(120, 80)},
        {"lastWindowTopLeft=120", std::nullopt},
        {"lastWindowTopLeft=120, 80, 5", std::nullopt},
        {"lastWindowTopLeft=120, x", std::nullopt},
        {"lastWindowTopLeft=@Variant(\\0\\0\\0\\t\\0\\0\\0\\x1\\0\\0\\0\\x2\\0\\0\\0\\x78)",
         std::nullopt},
        {"lastWindowTopLeft=", std::nullopt},
    };
    QTemporaryDir dir;
    for (const FileCase& c : cases) {
        const QString path = dir.filePath(QStringLiteral("plumvane.conf"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("[General]\n") + c.line + "\n");
        // Closing writes out the buffered line before QSettings opens the same path.
        file.close();
        QSettings settings(path, QSettings::IniFormat);
        EXPECT_EQ(restoredTopLeft(settings.value("lastWindowTopLeft"), kScreens), c.expected)
            << c.line;
    }
}

TEST(Placement, StoredPositionSurvivesTheSettingsFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plumvane.conf"));
    {
        // The inner scope ends this object's life, and its destructor writes the pending change to
        // the file before a second object reads it. The negative x checks that the sign survives
        // and that the left screen is accepted.
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue("lastWindowTopLeft", storedTopLeft(QPoint(-300, 42)));
    }
    QSettings settings(path, QSettings::IniFormat);
    EXPECT_EQ(restoredTopLeft(settings.value("lastWindowTopLeft"), kScreens), QPoint(-300, 42));
}

TEST(Placement, CascadeStepsDownRightAndWrapsInsideTheScreen) {
    const QRect screen(0, 0, 1000, 800);
    const QSize frame(400, 300);
    struct Case {
        QPoint start;
        QPoint topLeft;
        QPoint next;
    };
    // A frame of 400 by 300 fits while its corner is at most (600, 500). From (590, 50) the next
    // corner would be (614, 74): x is too large and returns to 0, while y keeps its step. The axes
    // wrap separately, and only the next position wraps; the current window still gets the start
    // it asked for if that fits.
    const Case cases[] = {
        {QPoint(0, 0), QPoint(0, 0), QPoint(24, 24)},
        {QPoint(100, 50), QPoint(100, 50), QPoint(124, 74)},
        {QPoint(590, 50), QPoint(590, 50), QPoint(0, 74)},  // the next would leave the right edge
        {QPoint(100, 490), QPoint(100, 490), QPoint(124, 0)},  // ... the bottom edge
        {QPoint(590, 490), QPoint(590, 490), QPoint(0, 0)},    // both
        {QPoint(5000, 50), QPoint(0, 0), QPoint(24, 24)},      // off the screen: its corner
    };
    for (const Case& c : cases) {
        const CascadeStep step = cascade(c.start, frame, screen);
        EXPECT_EQ(step.topLeft, c.topLeft) << c.start.x() << "," << c.start.y();
        EXPECT_EQ(step.next, c.next) << c.start.x() << "," << c.start.y();
    }
}

TEST(Placement, ScreenForAPointPrefersTheScreenHoldingIt) {
    EXPECT_EQ(screenFor(QPoint(-5, 5), kScreens), kScreens[1]);
    // No screen holds this point, so the first in the list is used. With no screens there is
    // nothing to fall back on, and the result is empty.
    EXPECT_EQ(screenFor(QPoint(99999, 5), kScreens), kScreens[0]);
    EXPECT_EQ(screenFor(QPoint(0, 0), {}), std::nullopt);
}

}  // namespace
}  // namespace plumvane
