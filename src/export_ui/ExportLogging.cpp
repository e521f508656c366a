#include "ExportLogging.h"

namespace tavrello {

Q_LOGGING_CATEGORY(lcExportModal, "com.app.Tavrello.ExportModal", QtInfoMsg)
Q_LOGGING_CATEGORY(lcExportProgressView, "com.app.Tavrello.ExportProgressView", QtInfoMsg)
Q_LOGGING_CATEGORY(lcExportManager, "com.app.Tavrello.ExportManager", QtInfoMsg)
// The batch export sheets' log lines; "default", where they were, is where Qt's own warnings go.
Q_LOGGING_CATEGORY(lcBatchExport, "com.app.Tavrello.BatchExport", QtInfoMsg)

} // namespace tavrello
