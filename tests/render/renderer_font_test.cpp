/*
 * Changes a renderer's font size and checks what follows: new cell metrics, a relayout of the
 * registered views and an emptied glyph atlas. The fixture registers one fake view that stores the
 * cell size at each relayout, so the length of its list counts relayouts and its values show what
 * had been measured by then. No frame is drawn; the atlas is filled through prepareAtlas and
 * glyphOffset alone.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <memory>

#include "render/cell_metrics.h"
#include "render/renderer_client.h"
#include "render/terminal_renderer.h"
#include "tests/render/render_fixture.h"

namespace plumvane {
namespace {

// Stands in for a terminal view: records the relayouts it is asked for and the cell size then.
class FakeView : public QObject, public RendererClient {
public:
    explicit FakeView(TerminalRenderer& renderer) : renderer_(renderer) {}
    // Reads the size during the callback, so a renderer that notified before measuring would leave
    // the old size here.
    void fontDidChange() override { cellSizes.push_back(renderer_.cellSize()); }
    std::vector<CellSize> cellSizes;

private:
    TerminalRenderer& renderer_;
};

class RendererFont : public ::testing::Test {
protected:
    void SetUp() override {
        renderer = makeRenderer(testFont(12));
        // A failed assertion in SetUp makes gtest skip the test body, so the tests can use
        // renderer without a null check.
        ASSERT_TRUE(renderer);
        view = std::make_unique<FakeView>(*renderer);
        renderer->addTerminal(view.get());
    }
    double size() const { return renderer->font().pointSizeF(); }

    std::shared_ptr<TerminalRenderer> renderer;
    // Declared after renderer so that it is destroyed first, since the view holds a reference to
    // it.
    std::unique_ptr<FakeView> view;
};

TEST_F(RendererFont, StartsFromTheLaunchFontWithItsMetrics) {
    EXPECT_EQ(renderer->launchFont(), renderer->font());
    EXPECT_EQ(renderer->cellSize(), cellMetrics(testFont(12)));
    // Creating the renderer does not prepare the atlas, so there is no scale yet and not even the
    // space has a bitmap.
    EXPECT_FALSE(renderer->glyphAtlas().glyphScale());
    EXPECT_TRUE(renderer->glyphAtlas().coverage().empty());
    EXPECT_FALSE(renderer->hasAtlas());
}

TEST_F(RendererFont, SizeStepsRemeasureRelayoutAndRebuildTheAtlas) {
    ASSERT_TRUE(renderer->prepareAtlas(1));
    // Makes two glyphs with the space, so the count of one after the size step proves a rebuild.
    renderer->glyphOffset("A");
    renderer->adjustFontSize(+1);
    EXPECT_EQ(size(), 13);
    EXPECT_EQ(renderer->cellSize(), cellMetrics(testFont(13)));
    ASSERT_EQ(view->cellSizes.size(), 1u);
    EXPECT_EQ(view->cellSizes[0], renderer->cellSize());  // measured before the relayout
    EXPECT_FALSE(renderer->glyphAtlas().glyphScale());
    ASSERT_TRUE(renderer->prepareAtlas(1));
    EXPECT_EQ(renderer->glyphAtlas().glyphs().size(), 1u);

    renderer->adjustFontSize(-1);
    renderer->adjustFontSize(-1);
    EXPECT_EQ(size(), 11);
    // The size went 12, 13, 12, 11, with one relayout for each step.
    EXPECT_EQ(view->cellSizes.size(), 3u);
}

TEST_F(RendererFont, SizesStayWithinOneAnd128Points) {
    struct Case {
        double from;
        int step;
        double expected;
    };
    // A step that would leave the range is refused, not cut to the limit: 1.5 - 1 = 0.5 is below
    // 1, so the size stays 1.5 and does not become 1.
    const Case cases[] = {{128, +1, 128}, {127, +1, 128}, {1, -1, 1}, {2, -1, 1}, {1.5, -1, 1.5}};
    for (const Case& c : cases) {
        QFont font = renderer->font();
        font.setPointSizeF(c.from);
        renderer->setFont(font);
        // setFont can cause a relayout of its own, so the count is taken after it.
        const auto relayouts = view->cellSizes.size();
        renderer->adjustFontSize(c.step);
        EXPECT_EQ(size(), c.expected) << c.from << " " << c.step;
        EXPECT_EQ(view->cellSizes.size(), relayouts + (c.expected != c.from ? 1 : 0));
    }
}

TEST_F(RendererFont, ResetReturnsToTheLaunchSizeOnlyWhenItDiffers) {
    renderer->resetFontSize();
    EXPECT_TRUE(view->cellSizes.empty());
    renderer->adjustFontSize(+1);
    renderer->adjustFontSize(+1);
    renderer->resetFontSize();
    EXPECT_EQ(size(), 12);
    EXPECT_EQ(renderer->cellSize(), cellMetrics(testFont(12)));
    // Two steps up and the reset from 14 to 12 make three; the first reset, already at 12, added
    // none.
    EXPECT_EQ(view->cellSizes.size(), 3u);
}

TEST_F(RendererFont, AnotherFaceOfTheSameSizeIsIgnored) {
    QFont other(QStringLiteral("DejaVu Serif"));
    other.setPointSizeF(12);
    // The point size decides whether setFont acts, so a different family at 12 points changes
    // neither the font nor the layout.
    renderer->setFont(other);
    EXPECT_EQ(renderer->font(), testFont(12));
    EXPECT_TRUE(view->cellSizes.empty());
}

TEST_F(RendererFont, TerminalsAreHeldWeaklyAndOnce) {
    // SetUp has already added this view; the total of two below shows that the repeat made no
    // second entry.
    renderer->addTerminal(view.get());
    auto second = std::make_unique<FakeView>(*renderer);
    renderer->addTerminal(second.get());
    EXPECT_EQ(renderer->terminals().size(), 2u);
    // The view is destroyed without being removed first, and the list must drop it by itself.
    second.reset();
    EXPECT_EQ(renderer->terminals(), std::vector<QObject*>{view.get()});
    renderer->adjustFontSize(+1);  // reaches only the live view, once
    EXPECT_EQ(view->cellSizes.size(), 1u);
}

}  // namespace
}  // namespace plumvane
