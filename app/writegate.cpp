/*
 * Decides from the selected device and the text getUpsLockState returns whether a maintenance page
 * may write to its device. verdict only reads that state, while pass also logs each refusal and,
 * for a locked device, shows the prompt box.
 */
#include "app/writegate.h"

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/prompt.h"
#include "app/textdictionary.h"

#include <QDebug>

namespace UpsWriteGate {

Verdict verdict(const QString& pageDevice)
{
    if (pageDevice.isEmpty() || !AppContext::instance().isCurrentDevice(pageDevice))
        return Verdict::Closed;
    // Only the exact texts "1" and "2" count, so an empty state or any other text makes the
    // verdict Closed.
    const QString state = getUpsLockState(pageDevice);
    if (state == QLatin1String("1"))
        return Verdict::Open;
    if (state == QLatin1String("2"))
        return Verdict::Locked;
    return Verdict::Closed;
}

bool pass(const QString& pageDevice, QWidget* parent, bool promptWhenLocked)
{
    switch (verdict(pageDevice)) {
    case Verdict::Open:
        return true;
    case Verdict::Locked:
        qInfo().noquote() << "---> write refused, UPS locked:" << pageDevice;
        if (promptWhenLocked)
            showPromptBox(dictText("UPS解锁"), parent);
        return false;
    case Verdict::Closed:
        qInfo().noquote() << "---> write refused, device not selected or without lock state:" << pageDevice
                          << "selected:" << AppContext::instance().currentDeviceName();
        return false;
    }
    // Reached only if the verdict is none of the three enumerators.
    return false;
}

} // namespace UpsWriteGate
