#pragma once

// The offscreen platform says for every window that it cannot do what only
// a real display does ("This plugin does not support propagateSizeHints()"
// for each window of fixed size, "... raise()" for each of a hundred engine
// windows): nothing that a benchmark measures, and it would bury the
// figures. Every other message goes where it went before.

#include <QString>
#include <QtGlobal>

#include <cstdio>

inline void QuietenOffscreenWarnings()
{
    static QtMessageHandler previous = nullptr;
    previous
        = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
              if (type == QtWarningMsg
                  && text.startsWith(QLatin1String("This plugin does not support ")))
                  return;
              if (previous)
                  previous(type, context, text);
              else
                  std::fprintf(stderr, "%s\n", qPrintable(text));
          });
}
