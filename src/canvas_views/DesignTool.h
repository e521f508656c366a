#pragma once

namespace tavrello {

// The canvas tool the editor holds; the editor starts with select.
enum class DesignTool { select, text, rectangle, ellipse, hand };

} // namespace tavrello
