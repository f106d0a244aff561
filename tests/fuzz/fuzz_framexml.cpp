// The readers of the frame files (menus, docks, tool bars) over arbitrary
// XML text, as it comes out of the cipher.

#include "frame/dockwgtxmlvisitor.h"
#include "frame/framexml.h"
#include "frame/menubarxmlvisitor.h"
#include "frame/toolbarxmlvisitor.h"

#include <QDomDocument>

#include <cstddef>
#include <cstdint>

namespace {

// Drops every Qt message, so warnings raised over random text do not flood the fuzzer's output.
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// Counts every action and separator, plus one for each submenu and its own contents, recursively:
// a menu with 2 actions, 1 separator and a submenu of 3 actions gives 2+1+1+3 = 7.
int countMenu(const MenuRecord& record)
{
    int n = record.actions.size() + record.separators.size();
    for (const MenuRecord& sub : record.subMenus)
        n += 1 + countMenu(sub);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static initializer installs the handler once per process, not once per input.
    static const bool installed = (qInstallMessageHandler(quiet), true);
    (void)installed;

    QDomDocument document;
    // Only a document that parseFrameXml accepts reaches the visitors; anything else ends the run.
    if (!parseFrameXml(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)), document))
        return 0;
    const QDomElement root = document.documentElement();

    CMenuBarXmlVisitor menus;
    menus.visit(root);
    int total = 0;
    for (const MenuRecord& record : menus.menus())
        total += countMenu(record);

    CDockWgtXmlVisitor docks;
    docks.visit(root);
    QMap<QString, DockRecord> records;
    docks.records(records);
    // QString::toInt gives 0 for text that is not a number, so such widths and heights add nothing
    // to the total.
    for (const DockRecord& r : records)
        total += r.maxW.toInt() + r.minW.toInt() + r.minH.toInt();

    CToolBarXmlVisitor toolBars;
    toolBars.visit(root);
    for (const ToolbarRecord& r : toolBars.toolBars())
        total += r.buttons.size();
    // Storing into a volatile keeps the total, and so the visitors' results, from being treated as
    // unused.
    static volatile int sink = 0;
    sink = total;
    return 0;
}
