/*
 * Maps blocks of memory for frame pixels straight from the system, and wraps them as a QImage or
 * as an FFmpeg buffer. Both wrappers carry a callback that ends in release, so a block lasts as
 * long as its last user. A block does not record its length: release must get the byte count that
 * allocate got, because it works out the mapped size from it again.
 */
#include "FrameMemory.h"

#include <sys/mman.h>

namespace tavrello::FrameMemory {

namespace {

constexpr std::size_t hugePage = std::size_t(2) << 20;

struct ImageBlock {
    std::uint8_t* data;
    std::size_t bytes;
};

void releaseImageBlock(void* info) {
    auto* block = static_cast<ImageBlock*>(info);
    release(block->data, block->bytes);
    delete block;
}

// The opaque pointer holds the byte count itself, not an address, so nothing extra has to be
// allocated or freed.
void releaseBuffer(void* opaque, std::uint8_t* data) {
    release(data, reinterpret_cast<std::uintptr_t>(opaque));
}

} // namespace

std::size_t blockSize(std::size_t bytes) {
    return (bytes + hugePage - 1) / hugePage * hugePage;
}

std::uint8_t* allocate(std::size_t bytes) {
    if (bytes == 0)
        return nullptr;
    const std::size_t size = blockSize(bytes);
    // Mapped one huge page larger, then trimmed to a block that starts on a boundary.
    void* mapped = mmap(nullptr, size + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + hugePage - 1) / hugePage * hugePage;
    if (aligned > start)
        munmap(mapped, aligned - start);
    // A 6 MB block mapped at 3 MB ends at 11 MB: aligned is 4 MB, so 1 MB goes in front and 1 MB
    // behind.
    if (const std::size_t tail = start + size + hugePage - (aligned + size); tail > 0)
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    auto* block = reinterpret_cast<std::uint8_t*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(block, size, MADV_HUGEPAGE); // a hint: without huge pages the block works as well
#endif
    return block;
}

void release(std::uint8_t* block, std::size_t bytes) {
    if (block)
        munmap(block, blockSize(bytes));
}

QImage image(int width, int height) {
    if (width <= 0 || height <= 0)
        return {};
    const qsizetype bytesPerLine = qsizetype(width) * 4;
    const std::size_t bytes = std::size_t(bytesPerLine) * std::size_t(height);
    std::uint8_t* data = allocate(bytes);
    if (!data)
        return {};
    auto* block = new ImageBlock{data, bytes};
    QImage result(data, width, height, bytesPerLine, QImage::Format_ARGB32_Premultiplied, releaseImageBlock,
                  block);
    // A null image does not hold the block, so nothing else would give it back.
    if (result.isNull())
        releaseImageBlock(block);
    return result;
}

AVBufferRef* buffer(size_t size) {
    std::uint8_t* data = allocate(size);
    if (!data)
        return nullptr;
    AVBufferRef* ref =
        av_buffer_create(data, size, releaseBuffer, reinterpret_cast<void*>(std::uintptr_t(size)), 0);
    if (!ref)
        release(data, size);
    return ref;
}

} // namespace tavrello::FrameMemory
