// The colours a rendition gives its cells: shared by the screen and by the readings of coloured
// output that keep a rendition of their own while they run.
#pragma once

#include <bit>
#include <cstdint>
#include <utility>

#include "core/cell.h"

namespace plumvane {

// Bold shows as the bright variant of the eight basic colours only; inverse swaps after
// brightening, so bold inverse text gets the bright colour as its background.
// Worked out for every coloured run, whose bold and inverse come in no predictable order, so it
// is done on the bits without a branch: an indexed colour's bits are its index.
inline std::pair<Color, Color> effectiveColours(Color foreground,
                                                Color background,
                                                bool bold,
                                                bool inverse) {
    static_assert(Color::indexed(7).bits() == 7);
    std::uint32_t front = foreground.bits();
    const std::uint32_t back = background.bits();
    front += static_cast<std::uint32_t>(bold && front < 8) * 8;
    const std::uint32_t swap = (front ^ back) & (0u - static_cast<std::uint32_t>(inverse));
    return {std::bit_cast<Color>(front ^ swap), std::bit_cast<Color>(back ^ swap)};
}

}  // namespace plumvane
