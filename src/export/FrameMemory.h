#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/buffer.h>
}

namespace tavrello {

// Memory for whole movie frames, which an export keeps for its whole run and goes over every
// frame (drawn, converted, copied into the encoder). Each block is mapped on its own, on 2 MB
// boundaries, and asks the kernel for transparent huge pages (granted where they are enabled
// for advised memory, as on Debian): a 1080p frame then faults in four pages instead of two
// thousand, and the passes over it miss the TLB less. x264 keeps its own frames the same way.
// Elsewhere the blocks are plain anonymous memory.
namespace FrameMemory {

// The bytes a block of size bytes takes: whole 2 MB pages.
std::size_t blockSize(std::size_t bytes);
// A zero-filled block of at least bytes, or null when out of memory.
std::uint8_t* allocate(std::size_t bytes);
// Gives back a block from allocate(bytes).
void release(std::uint8_t* block, std::size_t bytes);

// A premultiplied ARGB32 image of the size on its own block; a null image when out of memory.
QImage image(int width, int height);
// A buffer for av_buffer_pool_init (a pool of encoder frames): size bytes on its own block.
AVBufferRef* buffer(size_t size);

} // namespace FrameMemory

} // namespace tavrello
