// plumvane-dump --png end to end: the driver's image of a byte stream, read back from the file.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>

#include "render/cell_metrics.h"
#include "tests/render/render_fixture.h"

namespace plumvane {
namespace {

class DumpPng : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGuiApplication();
        const char* bin = std::getenv("PLUMVANE_BIN");
        if (!bin) GTEST_SKIP() << "PLUMVANE_BIN is not set (run through ctest)";
        dump = QString::fromLocal8Bit(bin) + "/plumvane-dump";
        ASSERT_TRUE(home.isValid());
        cell = cellMetrics(testFont(12));
    }

    // Runs the driver with the test font and a settings directory of its own (never the user's)
    // and returns its exit status; the image lands in png().
    int run(QStringList arguments) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", home.path());
        environment.insert("PLUMVANE_FONT", "DejaVu Sans Mono");
        environment.insert("PLUMVANE_FONT_SIZE", "12");
        process.setProcessEnvironment(environment);
        arguments << "--png" << png();
        process.start(dump, arguments);
        if (!process.waitForFinished(60000)) return -1;
        errors = process.readAllStandardError().toStdString();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    QString png() const { return home.filePath("frame.png"); }
    static std::uint32_t at(const QImage& image, int x, int y) {
        return image.pixel(x, y) & 0xFFFFFF;
    }

    QString dump;
    QTemporaryDir home;
    CellSize cell;
    std::string errors;
};

TEST_F(DumpPng, TheGridAtItsOwnSizeInEightBitRgb) {
    ASSERT_EQ(run({"--size", "4x2", "--text", "\\e[48;5;196m  \\e[0m\\e[?25l"}), 0) << errors;
    // IHDR: bit depth 8, colour type 2 (RGB without alpha).
    QFile file(png());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(26);
    ASSERT_EQ(header.size(), 26);
    EXPECT_EQ(header.mid(12, 4), "IHDR");
    EXPECT_EQ(header[24], 8);
    EXPECT_EQ(header[25], 2);
    QImage image(png());
    ASSERT_FALSE(image.isNull());
    const int w = static_cast<int>(cell.width), h = static_cast<int>(cell.height);
    ASSERT_EQ(image.size(), QSize(4 * w, 2 * h));
    EXPECT_EQ(at(image, 0, 0), 0xFF0000u);
    EXPECT_EQ(at(image, 2 * w - 1, h - 1), 0xFF0000u);
    EXPECT_EQ(at(image, 2 * w, 0), 0x1E1E1Eu);
    EXPECT_EQ(at(image, 4 * w - 1, 2 * h - 1), 0x1E1E1Eu);
}

TEST_F(DumpPng, ScaleAndLogicalSizeGiveDevicePixels) {
    ASSERT_EQ(run({"--size", "4x2", "--scale", "2", "--text", "\\e[41m \\e[0m"}), 0) << errors;
    const int w = static_cast<int>(cell.width), h = static_cast<int>(cell.height);
    EXPECT_EQ(QImage(png()).size(), QSize(8 * w, 4 * h));
    ASSERT_EQ(run({"--size", "4x2", "--scale", "2", "--png-size", "100x50"}), 0) << errors;
    QImage image(png());
    ASSERT_EQ(image.size(), QSize(200, 100));
    EXPECT_EQ(at(image, 199, 99), 0x1E1E1Eu);  // the margin beyond the grid
}

TEST_F(DumpPng, ScrollAndSelectionReachTheRenderer) {
    // Three lines on two rows: the red one scrolls into the history.
    const QStringList feed = {"--size", "3x2", "--text",
                              "\\e[48;5;196m   \\e[0m\\r\\nab\\r\\ncd\\e[?25l"};
    ASSERT_EQ(run(feed + QStringList{"--scroll", "1", "--select", "0,2-0,2"}), 0) << errors;
    QImage image(png());
    ASSERT_FALSE(image.isNull());
    const int w = static_cast<int>(cell.width);
    EXPECT_EQ(at(image, 0, 0), 0xFF0000u);          // history row on top
    EXPECT_EQ(at(image, 2 * w + 1, 0), 0xC0C0C0u);  // its selected last cell
    ASSERT_EQ(run(feed), 0) << errors;
    EXPECT_EQ(at(QImage(png()), 0, 0), 0x1E1E1Eu);  // at the bottom the grid starts with "ab"
}

TEST_F(DumpPng, MalformedValuesAreUsageErrors) {
    for (const QStringList& arguments :
         {QStringList{"--scale", "0"}, QStringList{"--scale", "x"}, QStringList{"--scroll", "-1"},
          QStringList{"--select", "1,2"}, QStringList{"--png-size", "0x5"}})
        EXPECT_EQ(run(arguments), 2) << arguments.join(' ').toStdString();
}

}  // namespace
}  // namespace plumvane
