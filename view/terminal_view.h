// TerminalView: the on-screen half of one terminal. It owns the TerminalScreen, feeds it the
// shell's output, sizes it from its own bounds, draws it with the shared renderer, and turns keys,
// mouse, wheel and clipboard traffic into bytes for the shell or into selections. The encoders it
// uses are pure functions (key_encoding.h, mouse_input.h, paste.h); this class is the glue.
//
// Split by concern: terminal_view.cpp (life cycle, output, layout, drawing),
// terminal_view_keys.cpp, terminal_view_mouse.cpp (mouse reports and the wheel),
// terminal_view_selection.cpp (selection, copy, paste).
#pragma once

#include <QClipboard>
#include <QOpenGLWidget>
#include <QPointF>
#include <QRect>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>

#include "core/terminal_screen.h"
#include "render/frame_composition.h"
#include "render/renderer_client.h"
#include "view/frame_pacer.h"
#include "view/mouse_input.h"

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace plumvane {

class ShellSession;
class TerminalRenderer;
class TerminalScrollView;

// The edit actions whose menu items the view enables.
enum class ViewAction { none, copy, paste, other };

class TerminalView : public QOpenGLWidget, public RendererClient {
    Q_OBJECT
public:
    // `frame` is the view's initial size (the content area of a new window); the screen starts
    // with the grid that fits it. Normally built by TerminalScrollView.
    TerminalView(QRect frame,
                 std::shared_ptr<TerminalRenderer> renderer,
                 QWidget* parent = nullptr);
    ~TerminalView() override;

    // ---- Fields, in the documented order ----
    std::shared_ptr<TerminalRenderer> renderer;
    TerminalScreen screen;
    std::optional<Selection> selection;  // absolute rows, lower bound first
    std::optional<Position> selectionAnchor;
    QPointF dragOrigin;
    bool dragging = false;
    std::set<std::uint8_t> reportedMouseButtons;
    std::optional<Position> lastMousePosition;  // visible-grid cell of the last report
    ScrollAmount scrollRemainder;               // trackpad travel not yet reported, in points
    bool mouseInputEnabled = false;
    std::weak_ptr<ShellSession> shell;

    // ---- Output and layout ----
    void receiveOutput(std::span<const std::uint8_t> bytes);
    void updateGridSize(bool force);
    // The visible-grid cell under a point in widget coordinates, clamped into the grid.
    Position cellAt(QPointF point) const;
    bool isDisplayed() const;
    void requestRedraw();
    void setMouseInputEnabled(bool enabled);

    // The enclosing scroll view, when the view has one.
    TerminalScrollView* scrollView() const;
    // Rows scrolled back into the history (0 without a scroll view).
    std::int64_t scrolledBackRows() const;

    // ---- Menu commands ----
    // Whether a menu item with this action is enabled: Copy while there is a selection, Paste
    // while the clipboard holds text, everything else always.
    bool validateUserInterfaceItem(ViewAction action) const;

public slots:
    void copy();
    void paste();

signals:
    // The selection appeared, changed or went away (Copy's enabled state follows it).
    void selectionChanged();

protected:
    // RendererClient
    void fontDidChange() override;

    // QOpenGLWidget
    void resizeGL(int w, int h) override;
    void paintGL() override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Keys (terminal_view_keys.cpp)
    bool overridesShortcut(QKeyEvent* event) const;
    void send(std::string_view bytes);

    // Mouse reports (terminal_view_mouse.cpp)
    std::optional<Position> reportPosition(QPointF point) const;
    bool sendMouseReport(TerminalScreen::MouseEvent event,
                         Position position,
                         Qt::KeyboardModifiers modifiers);
    enum class ButtonPhase { down, up, dragged };
    void reportButtonEvent(ButtonPhase phase,
                           Qt::MouseButton button,
                           QPointF point,
                           Qt::KeyboardModifiers modifiers);
    void reportMotion(QMouseEvent* event);
    void scrollWheel(QWheelEvent* event);
    bool reportWheel(QWheelEvent* event);
    void releaseReportedButtons();
    void clearScrollRemainders();
    void mouseTrackingDidChange();

    // Selection (terminal_view_selection.cpp)
    Position absolutePosition(QPointF point) const;
    void selectionMouseDown(QPointF point, Qt::KeyboardModifiers modifiers, int clickCount);
    void selectionMouseDragged(QPointF point);
    void selectionMouseUp();
    void autoScrollStep();
    void clearSelection();
    void setSelection(std::optional<Selection> range);
    void pasteText(const QString& text);
    void pasteFrom(QClipboard::Mode mode);

    ClickCounter clicks;
    // Angle units of notched wheels not yet turned into reports: Qt reports fine-resolution
    // wheels in fractions of the 120 units of one notch.
    ScrollAmount wheelRemainder;
    // While a selection drag holds the pointer above or below the view, the history keeps
    // scrolling without further motion, as on every Linux terminal.
    QTimer autoScrollTimer;
    QPointF lastDragPoint;
    // Frames at most once per display refresh, fewer while they are expensive (frame_pacer.h).
    FramePacer pacer{[this] { drawFrame(); }};
    void drawFrame();
};

}  // namespace plumvane
