// What the tests add to the program's precompiled Qt
// headers (qt_precompiled.h): the test library and the other Qt headers
// they include.
#pragma once

#include "qt_precompiled.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QChildEvent>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QMap>
#include <QtCore/QMetaType>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QScopeGuard>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QAccessible>
#include <QtGui/QEnterEvent>
#include <QtGui/QImage>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QListView>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
