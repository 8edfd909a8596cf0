#pragma once

#include <QPixmap>
#include <QString>

// The main window's pictures, drawn by the program so that it ships no image files.
QPixmap MainPicture(const QSize &size);
QPixmap SmallPicture(const QSize &size);
// The tool-tip of both pictures.
QString PictureCredits();
