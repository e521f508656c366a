#pragma once

#include <QLoggingCategory>

namespace tavrello {

// The export dialogs' log channels.
Q_DECLARE_LOGGING_CATEGORY(lcExportModal)
Q_DECLARE_LOGGING_CATEGORY(lcExportProgressView)
Q_DECLARE_LOGGING_CATEGORY(lcExportManager)
Q_DECLARE_LOGGING_CATEGORY(lcBatchExport)

} // namespace tavrello
