// Any bytes as a fault-data CSV file: the import must read only what is
// there, give every channel one sample per row read, and what it read must
// export to a file that reads back to the same samples and debug values.
#include "faultwave/faultdatafile.h"

#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FaultDataImport read;
    if (!parseFaultDataFile(QByteArray(reinterpret_cast<const char*>(data), int(size)), read))
        return 0;
    check(read.rowsRead > 0 && read.debug.size() <= read.rowsRead);
    check(read.kind.isEmpty() || read.kind == QLatin1String("Rectify") || read.kind == QLatin1String("Inverter"));
    int channel = 1;
    for (auto it = read.wave.cbegin(); it != read.wave.cend(); ++it, ++channel)
        check(it.key() == channel && it.value().size() == read.rowsRead);

    // Exported under as many names as channels, it reads back the same.
    if (read.names.size() != read.wave.size())
        return 0;
    FaultDataContent content;
    content.time = read.time;
    content.id = read.id;
    content.kind = read.kind;
    content.names = read.names;
    content.wave = read.wave;
    content.debug = read.debug;
    FaultDataImport again;
    check(parseFaultDataFile(faultDataFileBytes(content), again));
    check(again.debug == read.debug && again.wave.size() == read.wave.size());
    for (auto it = read.wave.cbegin(); it != read.wave.cend(); ++it) {
        const QList<FaultSample>& back = again.wave.value(it.key());
        check(back.size() == it.value().size());
        for (int k = 0; k < back.size(); ++k)
            check(back.at(k).raw == it.value().at(k).raw);
    }
    return 0;
}
