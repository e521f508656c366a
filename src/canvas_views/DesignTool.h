#pragma once

#include <QHashFunctions>
#include <QString>

namespace tavrello {

// The canvas tool the editor holds; the editor starts with select.
enum class DesignTool { select, text, rectangle, ellipse, hand };

// Tooltip and accessibility hint of the tool's button ("Selection Tool: …"). The hand has a text
// too, although no button shows it.
QString designToolHelpText(DesignTool tool);
// The one-line explanation under way while the tool is active; empty for the hand.
QString designToolStatusText(DesignTool tool);

// Only the case takes part in hashing.
inline size_t qHash(DesignTool tool, size_t seed = 0) noexcept {
    return ::qHash(static_cast<unsigned>(tool), seed);
}

} // namespace tavrello
