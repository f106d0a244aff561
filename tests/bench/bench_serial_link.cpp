// Throughput of the serial link: 40-register reads (4/81/40) against the UPS
// simulator on a pseudo-terminal, RTU and ASCII, with the simulator's wire
// time at 9600 and 115200 baud and without it. Prints the requests per
// second and their ratio to what the line allows: min(20/s, the wire
// limit), where 20/s is one write every 50 ms and the wire limit is one
// request and its reply on the line at that speed (11 bits a character, 3.5
// characters of silence on each side of each frame). Target: a ratio of at
// least 0.95 in every case. Exit code 1 when a case misses it.
//
//   bench_serial_link [seconds per case, default 4]

#include "app/appcontext.h"
#include "app/serialportaccessmanager.h"
#include "host/comportmap.h"
#include "link/extendserialport.h"
#include "link/imodbustaskmgr.h"
#include "link/modbusasciiortuconn.h"
#include "link/modbusprotocalparser.h"
#include "upssimulator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidgetItem>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

const QString kDevice = QStringLiteral("KV31(10-20kVA)_07001");
constexpr double kTarget = 0.95;
constexpr double kWriteLimit = 1000.0 / ModbusASCIIOrRTUConn::kSendInterval; // 20/s

// The link with every accepted reply counted (and still decoded).
class CountingLink : public ModbusASCIIOrRTUConn
{
public:
    std::function<void()> onReply;

protected:
    void handOverReply(ModbusProtocal::ModbTaskStruct& reply) override
    {
        ModbusASCIIOrRTUConn::handOverReply(reply);
        if (reply.resultCode == ModbusProtocal::ResultOk && reply.funcCode == 4 && onReply)
            onReply();
    }
};

struct Case {
    bool ascii;
    int wireBaud; // 0: no wire time
};

struct Result {
    double rate = 0;
    double wireLimit = 0; // 0: none
    int replies = 0;
};

Result run(const Case& c, const QString& folder, SerialPortAccessManager& registry, double seconds)
{
    Result result;
    UpsSimulator sim(folder);
    QStringList args{QStringLiteral("--frozen"), QStringLiteral("--slave"),
                     QStringLiteral("addr=1,model=KV31(10-20kVA),framing=%1").arg(c.ascii ? "ascii" : "rtu")};
    if (c.wireBaud > 0)
        args << QStringLiteral("--wire-baud") << QString::number(c.wireBaud);
    if (!sim.start(args) || !ComPortMap::mapPort(7, sim.linkPath())) {
        std::fprintf(stderr, "bench_serial_link: the simulator did not start\n");
        return result;
    }

    const QString baud = QString::number(c.wireBaud > 0 ? c.wireBaud : 9600);
    QListWidgetItem item;
    item.setData(200, kDevice);
    item.setData(201, baud);
    item.setData(202, c.ascii ? QStringLiteral("ASCII") : QStringLiteral("RTU"));
    item.setData(203, QStringLiteral("COM7"));
    if (!registry.openPort(&item)) {
        std::fprintf(stderr, "bench_serial_link: the port did not open\n");
        return result;
    }
    IModbusTaskMgr builder;
    builder.setProtocolId(c.ascii ? ModbusProtocal::ProtocolAscii : ModbusProtocal::ProtocolRtu);
    builder.setDeviceName(kDevice);
    builder.setSlaveAddress(QStringLiteral("1"));
    builder.setBaudRate(baud);
    builder.setSerialPort(registry.portByName(QStringLiteral("COM7")));
    const ModbusProtocal::ModbTaskStruct request = *builder.createMainStatusTask();

    QByteArray frame;
    ModbusProtocalParser::buildRequestFrame(request, frame);
    const int replyBytes = 3 + 2 * request.regCount + (c.ascii ? 1 : 2); // address ... checksum
    const int replyLength = c.ascii ? 1 + 2 * replyBytes + 2 : replyBytes;
    if (c.wireBaud > 0)
        result.wireLimit = c.wireBaud / (11.0 * (frame.size() + replyLength + 4 * 3.5));

    CountingLink link;
    QElapsedTimer clock;
    QList<qint64> times;
    QEventLoop loop;
    link.onReply = [&] {
        times << clock.nsecsElapsed();
        if (clock.elapsed() >= seconds * 1000)
            loop.quit();
        else
            link.addTask(request, true); // keep two waiting
    };
    clock.start();
    for (int i = 0; i < 3; ++i)
        link.addTask(request, true);
    QTimer::singleShot(int(seconds * 1000) + 3000, &loop, &QEventLoop::quit);
    loop.exec();

    link.clearPeriodicTasks();
    registry.closePort(QStringLiteral("COM7"));
    sim.stop();
    result.replies = times.size();
    if (times.size() >= 2)
        result.rate = (times.size() - 1) * 1e9 / double(times.last() - times.first());
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? qMax(1.0, QString::fromLocal8Bit(argv[1]).toDouble()) : 4.0;
    QTemporaryDir dir;
    ComPortMap::setFilePath(dir.path() + QStringLiteral("/comPorts.ini"));

    EXmlParser::DeviceProfile profile;
    profile.baseInfo.Name = kDevice;
    profile.baseInfo.comPort = QStringLiteral("COM7");
    AppContext::instance().setDeviceProfile(kDevice, profile);
    SerialPortAccessManager registry;
    registry.addDevice(profile.baseInfo);

    std::printf("Serial link, 40-register reads (4/81/40) against tools/upssim, %.0f s per case\n", seconds);
    std::printf("%-6s %-12s %12s %14s %14s %8s  %s\n", "frame", "wire", "requests/s", "wire limit/s",
                "allowed/s", "ratio", "target");
    bool met = true;
    for (const Case& c : {Case{false, 9600}, Case{false, 115200}, Case{false, 0}, Case{true, 9600},
                          Case{true, 115200}, Case{true, 0}}) {
        const Result r = run(c, dir.path(), registry, seconds);
        const double allowed = r.wireLimit > 0 ? qMin(kWriteLimit, r.wireLimit) : kWriteLimit;
        const double ratio = r.rate / allowed;
        met = met && ratio >= kTarget;
        std::printf("%-6s %-12s %12.2f %14s %14.2f %8.3f  >= %.2f %s\n", c.ascii ? "ASCII" : "RTU",
                    c.wireBaud > 0 ? qPrintable(QStringLiteral("%1 baud").arg(c.wireBaud)) : "none", r.rate,
                    r.wireLimit > 0 ? qPrintable(QString::number(r.wireLimit, 'f', 2)) : "-", allowed, ratio,
                    kTarget, ratio >= kTarget ? "met" : "MISSED");
        std::fflush(stdout);
    }
    AppContext::instance().shutdown();
    return met ? 0 : 1;
}
