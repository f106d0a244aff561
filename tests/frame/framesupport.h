#pragma once

// Helpers of the frame tests: a clean registry (the key, enciphered fixture
// files and the log capture come from configsupport.h).

#include "configsupport.h"
#include "frame/frmframework.h"

#include <QStringList>

inline void resetFrameRegistry()
{
    CFrmModuleMgr::instance()->setObjects(FrmObjectMap());
    CFrmModuleMgr::instance()->setMainWindow(nullptr);
}

// The object registered under id, without touching the latest-found entry.
inline QObject* registered(const QString& id)
{
    FrmObjectMap objects;
    CFrmModuleMgr::instance()->getObjects(objects);
    const auto it = objects.find(frameObjectKey(id));
    return it == objects.end() ? nullptr : it->second;
}
