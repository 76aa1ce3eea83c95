/*
 * Converts a window corner to and from its settings value and computes where windows open.
 * Restoring parses both elements, rounds them to int and tests the point against the screens; a
 * failure at any step gives none, so the caller needs another starting point.
 */
#include "app/window_placement.h"

#include <QStringList>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace plumvane {

namespace {

// A step the eye follows easily and that keeps the title bar of the window below readable.
constexpr int kCascadeStep = 24;

std::optional<double> numberFromText(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty()) return std::nullopt;
    char* end = nullptr;
    // The settings file is written in the C locale whatever the user's locale is.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t{});
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    // Parsing must reach the end of the text: "12px" stops after "12" and is rejected.
    if (end != bytes.constData() + bytes.size()) return std::nullopt;
    return value;
}

std::optional<double> numberFrom(const QVariant& element) {
    switch (element.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float: return element.toDouble();
        case QMetaType::QString: return numberFromText(element.toString().trimmed());
        default: return std::nullopt;
    }
}

std::optional<int> coordinateFrom(const QVariant& element) {
    const std::optional<double> value = numberFrom(element);
    // strtod also accepts "inf" and "nan", and a NaN would slip through the range comparison
    // below.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    // Beyond the int range no screen can hold the point anyway.
    if (std::fabs(*value) > std::numeric_limits<int>::max() / 2) return std::nullopt;
    // The range check keeps this cast from overflowing. Halves round away from zero: 10.5 becomes
    // 11.
    return static_cast<int>(std::lround(*value));
}

}  // namespace

QVariant storedTopLeft(QPoint topLeft) { return QVariantList{topLeft.x(), topLeft.y()}; }

std::optional<QPoint> restoredTopLeft(const QVariant& stored, const std::vector<QRect>& screens) {
    if (stored.typeId() != QMetaType::QVariantList && stored.typeId() != QMetaType::QStringList) {
        return std::nullopt;
    }
    const QVariantList elements = stored.toList();
    if (elements.size() != 2) return std::nullopt;
    const std::optional<int> x = coordinateFrom(elements[0]);
    const std::optional<int> y = coordinateFrom(elements[1]);
    if (!x || !y) return std::nullopt;
    // On a screen at 0 that is 1920 wide, x = 1919 still hits and 1920 misses.
    const QRect probe(*x, *y, 1, 1);
    for (const QRect& screen : screens) {
        if (screen.intersects(probe)) return QPoint(*x, *y);
    }
    return std::nullopt;
}

std::optional<QRect> screenFor(QPoint point, const std::vector<QRect>& screens) {
    for (const QRect& screen : screens) {
        if (screen.contains(point)) return screen;
    }
    if (screens.empty()) return std::nullopt;
    return screens.front();
}

CascadeStep cascade(QPoint start, QSize frame, const QRect& screen) {
    const QPoint topLeft = screen.contains(start) ? start : screen.topLeft();
    QPoint next = topLeft + QPoint(kCascadeStep, kCascadeStep);
    // Each axis wraps alone. On a 1920 x 1080 screen at the origin, an 800 x 600 frame at (1110,
    // 400) steps to (1134, 424); 1934 exceeds 1920, so x returns to 0, while 1024 fits and y stays
    // 424.
    if (next.x() + frame.width() > screen.x() + screen.width()) next.setX(screen.x());
    if (next.y() + frame.height() > screen.y() + screen.height()) next.setY(screen.y());
    return {topLeft, next};
}

}  // namespace plumvane
