#include "ExportLogging.h"

namespace tavrello {

Q_LOGGING_CATEGORY(lcExportModal, "com.app.Tavrello.ExportModal", QtInfoMsg)
Q_LOGGING_CATEGORY(lcExportProgressView, "com.app.Tavrello.ExportProgressView", QtInfoMsg)
Q_LOGGING_CATEGORY(lcExportManager, "com.app.Tavrello.ExportManager", QtInfoMsg)

} // namespace tavrello
