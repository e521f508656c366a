#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavrello {

// An output size offered by the batch export pickers: four standard sizes or a custom one.
class Resolution {
public:
    enum class Case { hd540p, hd720p, hd1080p, uhd4K, custom };

    static Resolution hd540p() { return Resolution(Case::hd540p, 960, 540); }
    static Resolution hd720p() { return Resolution(Case::hd720p, 1280, 720); }
    static Resolution hd1080p() { return Resolution(Case::hd1080p, 1920, 1080); }
    static Resolution uhd4K() { return Resolution(Case::uhd4K, 3840, 2160); }
    static Resolution custom(std::int64_t width, std::int64_t height) {
        return Resolution(Case::custom, width, height);
    }
    // The four standard sizes from 540p to 4K; custom is not one of them.
    static const std::vector<Resolution>& allCases();

    Case kind() const { return kind_; }
    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    std::int64_t pixelCount() const { return width_ * height_; }
    // "1920x1080 (1080p)", "480x360 (Custom)".
    QString displayName() const;

    // Standard cases by case alone; custom ones by their sizes too.
    friend bool operator==(const Resolution& a, const Resolution& b) {
        return a.kind_ == b.kind_ && a.width_ == b.width_ && a.height_ == b.height_;
    }
    std::size_t hash() const;

private:
    Resolution(Case kind, std::int64_t width, std::int64_t height)
        : kind_(kind), width_(width), height_(height) {}

    Case kind_;
    std::int64_t width_;
    std::int64_t height_;
};

} // namespace tavrello

template <> struct std::hash<tavrello::Resolution> {
    std::size_t operator()(const tavrello::Resolution& r) const noexcept { return r.hash(); }
};
