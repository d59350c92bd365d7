#include "platform_noise.h"

#include <QtGlobal>
#include <cstdio>

namespace zentavo::host {

namespace {

QtMessageHandler previousHandler = nullptr;

void filterMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && isPlatformNoise(message))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fputs(qPrintable(qFormatLogMessage(type, context, message) + '\n'), stderr);
}

} // namespace

bool isPlatformNoise(const QString& message) {
    return message == QLatin1String("This plugin does not support raise()") ||
           message == QLatin1String("This plugin does not support propagateSizeHints()") ||
           message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set, "));
}

void dropPlatformNoise() {
    previousHandler = qInstallMessageHandler(filterMessage);
}

} // namespace zentavo::host
