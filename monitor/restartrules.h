#pragma once

// The rules of reconnecting remembered devices at start, apart from the
// device list: which groups of "restartSetting.ini" belong to the running
// edition, the creation record a group gives, and the checks a group must
// pass before its device is created again.
//
// A group is marked when its RESCONNEN reads 1. Marked groups of the
// running edition are restored; marked groups of the other edition are
// kept for it; every other device group ("RES" aside) is removed at start.
// A marked group of the running edition that fails a check is skipped and
// stays in the file (the operator may mend it): its record is refused when
// - the protocol is not "ASCII", "RTU", "TCP" or "HTTP";
// - the device name is not "<model>_<endpoint>" with a model template of
//   that model among the templates held;
// - a serial device ("ASCII", "RTU") has no COM name or a slave address
//   outside 1 to 247;
// - a network device ("HTTP", "TCP") has no dotted IPv4 address.

#include "app/settingsfiles.h"
#include "model/deviceidentity.h"

#include <QString>
#include <QStringList>

namespace RestartRules {

// The group of the file's own options, never a device.
inline const QString kOptionsGroup = QStringLiteral("RES");

// Whether a device of that protocol belongs to the edition: edition 1
// everything but "HTTP", edition 2 "HTTP" only, any other edition all.
bool fitsEdition(const QString& protocol, int edition);

// The creation record of a group of "restartSetting.ini" (read afresh).
EXmlParser::DeviceBaseInfo readGroup(const QString& group);

// The keys and values a created device is remembered by: DEVNAME (the
// device name), BAUDRATED, PROTOCALTYPE, SERIALNUM, ADDRESS, PORT, IPHOST,
// DEVNICKNAME, in this order; empty texts and a negative port are left
// out (no value is stored for them).
ResRecord recordOf(const EXmlParser::DeviceBaseInfo& device);

// Why a record of a marked group is not restored; empty when it may be.
// `templates` are the model templates held (keys of the device map without
// "_").
QString refusal(const EXmlParser::DeviceBaseInfo& record, const QStringList& templates);

// Whether the next start reconnects the device, as far as its group tells:
// marked, with a record that passes the checks above (its model's template
// aside, which a device of this run has).
bool reconnectsAtStart(const QString& device);

// The marked device groups of the edition, in file order.
QStringList markedGroups(int edition);

} // namespace RestartRules
