#pragma once

#include "document/DocumentDialogs.h"

#include <vector>

namespace tavrello::test {

// Answers the save panel with a prepared URL (or cancels) and records alerts.
class FakeDialogs : public DocumentDialogs {
public:
    std::optional<QUrl> answer;
    std::vector<SavePanelRequest> requests;
    std::vector<std::pair<QString, AppError>> alerts;

    std::optional<QUrl> askSaveURL(const SavePanelRequest& request) override {
        requests.push_back(request);
        return answer;
    }
    void showError(const QString& title, const AppError& error) override {
        alerts.emplace_back(title, error);
    }
};

} // namespace tavrello::test
