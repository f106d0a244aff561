// The operation log's handler in a process of its own, for the tests that
// look at what a whole run of it writes and says on standard error: it
// installs the handler, sends each argument as a message (two threads
// taking turns), and exits 0.

#include "app/oplog.h"

#include <QDebug>
#include <QThread>

int main(int argc, char** argv)
{
    qInstallMessageHandler(operateLogMessageHandler);
    for (int i = 1; i < argc; ++i) {
        if (i % 2 == 0) {
            QThread* other = QThread::create([message = argv[i]] { qDebug("%s", message); });
            other->start();
            other->wait();
            delete other;
        } else {
            qDebug("%s", argv[i]);
        }
    }
    return 0;
}
