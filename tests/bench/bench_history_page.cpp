// The history record page's share of a download of many records: n history
// replies go through ModbusDataParser::dispatchReply, each answering the
// record the decoder (or, first, the page) asked for on the bus, as the
// serial link hands them over without wire time. The page is shown
// offscreen. Two runs per size: the page's own device (the decoder stores
// each record, the page adds its row) and another device (the decoder
// alone; the page ignores the signal), so the page's part is the
// difference.
//
// Printed: milliseconds per record at 1000 and 10000 records, both runs,
// and the ratio of the per-record cost of decoder and page together at
// 10000 to that at 1000. The target: at most 1.5, that is a download costs
// O(1) per record (the decoder appends to the stored list in place, the
// page adds only its new rows); exit code 1 when it is missed.
//
//   bench_history_page [--runs N]   (N downloads per size, the median counts; 3)

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "decode/downloadflags.h"
#include "decode/modbusdataparser.h"
#include "model/deviceinfomgr.h"
#include "records/historyrecordwgt.h"

#include "pagesupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVector>

#include <algorithm>
#include <cstdio>

namespace {

const QString kPageDevice = QStringLiteral("KV31(10-20kVA)_COM7_1");
const QString kOtherDevice = QStringLiteral("KV31(10-20kVA)_COM7_2");

void freshDevice(const QString& name)
{
    EXmlParser::DeviceProfile p;
    p.baseInfo.Name = name;
    p.baseInfo.DeviceModelType = QStringLiteral("KV");
    p.baseInfo.DeviceTriphaseType = QStringLiteral("31");
    AppContext::instance().setDeviceProfile(name, p);
}

// One whole download of `total` records of `device`; milliseconds.
double download(const QString& device, int total)
{
    AppContext& ctx = AppContext::instance();
    freshDevice(device);
    downloadFlags().reset();
    QList<int> queue{1};
    QObject context;
    QObject::connect(ctx.messageBus(), &CMessageBus::sigHistoryRecordDownload, &context,
                     [&queue, device](const QString& d, int n) {
                         if (d == device)
                             queue << n;
                     });
    downloadFlags().start(RecordKind::History, device);
    QElapsedTimer clock;
    clock.start();
    while (!queue.isEmpty()) {
        const int n = queue.takeFirst();
        ModbusProtocal::ModbTaskStruct reply;
        reply.funcCode = 102;
        reply.deviceName = device;
        reply.startReg = static_cast<quint16>(n);
        reply.data = QByteArray::fromHex("0010000000000000");
        reply.data[0] = static_cast<char>(n % 8);
        reply.data.append(static_cast<char>(total >> 8)).append(static_cast<char>(total & 0xFF));
        reply.dataLen = 10;
        ctx.modbusDataParser()->dispatchReply(reply);
    }
    QCoreApplication::processEvents();
    const double ms = clock.nsecsElapsed() / 1e6;
    EXmlParser::DeviceProfile p;
    ctx.getDeviceProfile(device, p);
    if (p.historyDownload.records.size() != total)
        std::fprintf(stderr, "%s: %d records stored, %d expected\n", qPrintable(device),
                     int(p.historyDownload.records.size()), total);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    useSettingsFolder(dir.path(), 1);
    installLanguageFile(0);
    DeviceInfoMgr* loader = AppContext::instance().deviceInfoMgr();
    loader->loadHistoryLog(QStringLiteral(UPS_BIN_DIR) + "/Config/HistoryLog.xml", true);
    loader->loadHistoryLog(QStringLiteral(UPS_BIN_DIR) + "/Config/KV11HistoryLog.xml", false);
    setPromptHandler([](const QString&, const QString& text, QWidget*) {
        std::fprintf(stderr, "prompt: %s\n", qPrintable(text));
    });

    int runs = 3;
    const QStringList arguments = QCoreApplication::arguments();
    const int at = arguments.indexOf(QStringLiteral("--runs"));
    if (at > 0 && at + 1 < arguments.size())
        runs = qMax(1, arguments.at(at + 1).toInt());

    HistoryRecordWgt page;
    page.show();
    std::printf("history download, ms per record (decoder and page; decoder alone; page's part), median of %d\n",
                runs);
    QMap<int, double> together;
    for (int total : {1000, 10000}) {
        QVector<double> withPage;
        QVector<double> alone;
        int rows = 0;
        for (int run = 0; run < runs; ++run) {
            freshDevice(kPageDevice);
            page.setDeviceJson(QJsonObject{{QStringLiteral("DeviceName"), kOtherDevice}});
            page.setDeviceJson(QJsonObject{{QStringLiteral("DeviceName"), kPageDevice}});
            page.slotDownloadBtnClick(); // sets the flags, asks for record 1
            withPage << download(kPageDevice, total) / total;
            rows = page.table()->rowCount();
            alone << download(kOtherDevice, total) / total;
        }
        const auto median = [](QVector<double> values) {
            std::sort(values.begin(), values.end());
            return values.at(values.size() / 2);
        };
        together.insert(total, median(withPage));
        std::printf("%6d records: %.4f ms  %.4f ms  %.4f ms  (table rows %d)\n", total, median(withPage),
                    median(alone), median(withPage) - median(alone), rows);
    }
    const double ratio = together.value(10000) / together.value(1000);
    const double target = 1.5;
    std::printf("decoder and page per record, 10000 against 1000 records: %.2f   target: at most %.1f   %s\n", ratio,
                target, ratio <= target ? "met" : "MISSED");
    return ratio <= target ? 0 : 1;
}
