/*
 * Records each request before taking the front answer from that kind's own queue, so a test can
 * inspect even a question it did not script.
 */
#include "ScriptedServices.h"

#include <gtest/gtest.h>

namespace tavrello::test {

ExportDesktopServices::PanelAnswer ScriptedServices::chooseFolder(const FolderPanelRequest& request) {
    folderRequests.push_back(request);
    if (folderAnswers.empty()) {
        ADD_FAILURE() << "unexpected folder panel";
        // ADD_FAILURE marks the test as failed without stopping it, so the caller still needs an
        // answer.
        return {};
    }
    PanelAnswer answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
}

ExportDesktopServices::PanelAnswer ScriptedServices::chooseSaveFile(const SavePanelRequest& request) {
    saveRequests.push_back(request);
    if (saveAnswers.empty()) {
        ADD_FAILURE() << "unexpected save panel";
        return {};
    }
    PanelAnswer answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}

int ScriptedServices::runAlert(const Alert& alert) {
    alerts.push_back(alert);
    if (alertAnswers.empty()) {
        ADD_FAILURE() << "unexpected alert " << alert.messageText.toStdString();
        // Cannot be mistaken for 0, the choice the tests script.
        return -1;
    }
    const int answer = alertAnswers.front();
    alertAnswers.pop_front();
    return answer;
}

} // namespace tavrello::test
