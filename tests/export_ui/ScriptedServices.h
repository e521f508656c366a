#pragma once

#include "export_ui/ExportDesktopServices.h"

#include <deque>
#include <vector>

namespace tavrello::test {

// Desktop services answered by script: each panel and alert takes the next scripted answer
// and records what it was asked. An unscripted question is a test failure.
class ScriptedServices : public ExportDesktopServices {
public:
    std::deque<PanelAnswer> folderAnswers;
    std::deque<PanelAnswer> saveAnswers;
    std::deque<int> alertAnswers;
    std::optional<QString> documents;

    std::vector<FolderPanelRequest> folderRequests;
    std::vector<SavePanelRequest> saveRequests;
    std::vector<Alert> alerts;
    std::vector<QString> revealed;

    PanelAnswer chooseFolder(const FolderPanelRequest& request) override;
    PanelAnswer chooseSaveFile(const SavePanelRequest& request) override;
    int runAlert(const Alert& alert) override;
    void showInFileManager(const QString& path) override { revealed.push_back(path); }
    std::optional<QString> documentsFolder() override { return documents; }
};

} // namespace tavrello::test
