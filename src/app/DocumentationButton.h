#pragma once

#include "document/AppStateManager.h"

#include <QToolButton>

namespace tavrello {

// A small help button that opens one help text in the help overlay. Compact: the icon alone in a
// 28 x 28 square; otherwise the icon with the text's title.
class DocumentationButton : public QToolButton {
    Q_OBJECT
public:
    DocumentationButton(DocumentationType documentationType, bool compact, AppStateManager& appState,
                        QWidget* parent = nullptr);

private:
    DocumentationType documentationType_;
    AppStateManager& appState_;
};

} // namespace tavrello
