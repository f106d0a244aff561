/*
 * Registers the profile records with Qt's meta-type system under the names that queued signals
 * spell, so their arguments can be copied between threads.
 */
#include "model/deviceprofile.h"

#include <QMetaType>

namespace EXmlParser {

void registerRecordMetaTypes()
{
    qRegisterMetaType<DeviceBaseInfo>("EXmlParser::DeviceBaseInfo");
    qRegisterMetaType<FaultWaveInfo>("EXmlParser::FaultWaveInfo");
    qRegisterMetaType<FaultDebugInfo>("EXmlParser::FaultDebugInfo");
    qRegisterMetaType<DeviceScodeData>("EXmlParser::DeviceScodeData");
    qRegisterMetaType<DeviceScodeDataListType>("EXmlParser::DeviceScodeDataListType");
    qRegisterMetaType<WriteReginfo>("EXmlParser::WriteReginfo");
    qRegisterMetaType<WriteReginfoListType>("EXmlParser::WriteReginfoListType");
    qRegisterMetaType<DeviceProfile>("EXmlParser::DeviceProfile");
    // The same type again under its bare name, so a signal whose signature leaves out the
    // namespace also finds it.
    qRegisterMetaType<DeviceProfile>("DeviceProfile");
}

} // namespace EXmlParser
