#pragma once

// The offscreen platform warns each time a window of fixed size is shown
// ("This plugin does not support propagateSizeHints()"): nothing that a
// benchmark measures, and it would bury the figures. Every other message
// goes where it went before.

#include <QString>
#include <QtGlobal>

#include <cstdio>

inline void QuietenSizeHintWarnings()
{
    static QtMessageHandler previous = nullptr;
    previous
        = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
              if (type == QtWarningMsg
                  && text == QLatin1String("This plugin does not support propagateSizeHints()"))
                  return;
              if (previous)
                  previous(type, context, text);
              else
                  std::fprintf(stderr, "%s\n", qPrintable(text));
          });
}
