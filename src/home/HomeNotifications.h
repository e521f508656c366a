#pragma once

namespace tavrello {

// The notifications with which the sidebar switches the home screen's page.
namespace HomeNotification {
inline constexpr const char* switchToTemplatesTab = "SwitchToTemplatesTab";
inline constexpr const char* switchToRecentTab = "SwitchToRecentTab";
inline constexpr const char* switchToAllProjectsTab = "SwitchToAllProjectsTab";
} // namespace HomeNotification

} // namespace tavrello
