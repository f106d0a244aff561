// The flow chart's items, pipes and scene offscreen, from run information
// and live states made here: the symbols and their title boxes, pictures
// that fail to load, hovering and dragging, the pipes' phase, paths and
// colours as rendered pixels, both layouts, the value tables and their
// refreshes, the rules applied to the pipes, and clearing.

#include "app/devicepolling.h"
#include "flowchart/flowchartitems.h"
#include "flowchart/graphicsscenemgr.h"
#include "flowchart/pipelineitem.h"
#include "model/devicelistrole.h"

#include "configsupport.h"
#include "flowchartsupport.h"
#include "pagesupport.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QHeaderView>
#include <QPointer>
#include <QTableWidget>
#include <QtTest>

using namespace EXmlParser;

namespace {

// Looks up the module symbol with that id and hands it to the scene manager's static accessor, so
// the tests can read a module's value rows.
QTableWidget* tableOf(const GraphicsSceneMgr& scene, int symbolId)
{
    return GraphicsSceneMgr::tableOf(scene.moduleOfId(symbolId));
}

// Plain components have no title box, so they yield an empty string; this is why the expected
// title lists hold "" at the component positions.
QString titleOf(const COverlay* item)
{
    const auto* module = qobject_cast<const ModelGraphicItem*>(item);
    return module ? module->titleItem()->title() : QString();
}

// Flattens a painter path into its element points in order, so a straight pipe compares as two
// points and an elbow as four.
QList<QPointF> pathPoints(const QPainterPath& path)
{
    QList<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points << QPointF(path.elementAt(i));
    return points;
}

// Whether each pixel of the stretch is green.
QVector<bool> greenMask(const QImage& image, QPoint a, QPoint b)
{
    // Takes the pixels along the stretch in the order pixelsAlong returns them, with true wherever
    // classifyPixel counts the pixel as green.
    QVector<bool> mask;
    for (QRgb pixel : pixelsAlong(image, a, b))
        mask << (classifyPixel(QColor(pixel)).green == 1);
    return mask;
}

// Compares the common length position by position, then counts the surplus tail of the longer mask
// as mismatches too. For example, masks of 181 and 179 entries that differ at 3 shared positions
// give 3 + 2 = 5.
int mismatches(const QVector<bool>& x, const QVector<bool>& y)
{
    int count = 0;
    for (int i = 0; i < qMin(x.size(), y.size()); ++i)
        count += x.at(i) != y.at(i) ? 1 : 0;
    return count + qAbs(x.size() - y.size());
}

// One straight pipe between two symbols at scene (0, 0) and (300, 0).
struct OnePipe {
    // Declared first so it is destroyed last. Once the constructor adds the items, the scene owns
    // them and deletes them when it is destroyed.
    QGraphicsScene scene;
    ComponentGraphicItem* from = new ComponentGraphicItem(QStringLiteral(":/SVG/RectifySvg.svg"));
    ComponentGraphicItem* to = new ComponentGraphicItem(QStringLiteral(":/SVG/InverterSvg.svg"));
    // The pipe has no path until both ends are in a scene and updatePosition runs (pipeBasics
    // checks this), so it stays empty until the constructor finishes.
    PipeLineItem* pipe = new PipeLineItem(from, to);
    OnePipe()
    {
        // Symbol rects are 50 wide and centred on their positions, so the two symbols cover x
        // -25..25 and 275..325, and the bare pipe shows between x 25 and 275.
        to->setPos(300, 0);
        scene.addItem(from);
        scene.addItem(to);
        scene.addItem(pipe);
        // Lays the straight path from (0, 0) to (300, 0) only after all three items are in the
        // scene.
        pipe->updatePosition();
    }
    // The 400×100 area starts at scene point (-50, -50), so scene point (x, 0) lands on image
    // point (x + 50, 50). The at() helper relies on this offset.
    QImage render() { return renderScene(&scene, QRectF(-50, -50, 400, 100)); }
    // Scene x of the stretch between the symbols -> image point.
    static QPoint at(int x) { return QPoint(x + 50, 50); }
};

} // namespace

// Each slot builds its own scene or scene manager, so no items carry over between slots. The only
// shared state is the global currentDevicePolling, which init resets.
class TestFlowChartScene : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The ":/SVG/..." pictures and the title dictionary both depend on these two calls.
        // Without them every symbol would render empty and every title would be unknown.
        initProgramResources();
        QVERIFY(installLanguageFile(1));
    }
    // init runs before every slot, so a slot that changes the polling flag, such as pipePixels,
    // does not affect the next one.
    void init() { currentDevicePolling = true; }

    void symbolItems()
    {
        QGraphicsScene scene;
        auto* component = new ComponentGraphicItem(QStringLiteral(":/SVG/RectifySvg.svg"));
        scene.addItem(component);
        // A component is a 50×50 square centred on its position, and its bounding rect adds
        // nothing for the 3-wide white pen.
        QCOMPARE(component->rect(), QRectF(-25, -25, 50, 50));
        QCOMPARE(component->boundingRect(), QRectF(-25, -25, 50, 50));
        QCOMPARE(component->pen().color(), QColor(255, 255, 255));
        QCOMPARE(component->pen().widthF(), 3.0);
        QVERIFY(component->hasPicture());
        QVERIFY(!component->valueTable());

        // The module is created as a child of the component, and its title item is in turn a child
        // of the module.
        auto* module = new ModelGraphicItem(QStringLiteral(":/SVG/ElectricitySvg.svg"), QStringLiteral("输出"),
                                            component);
        // With the module's top edge at y -40, the title is placed at (0, -55). A title rect 30
        // high then fills y -70..-40, directly above the module, and is one unit wider than the
        // module on each side.
        module->setRect(QRectF(-50, -40, 100, 90));
        TitleGraphicItem* title = module->titleItem();
        QCOMPARE(title->parentItem(), module);
        QCOMPARE(title->pos(), QPointF(0, -55));
        // The title spans x -51..51 and y -70..-40 of the module.
        QCOMPARE(title->mapRectToParent(title->rect()), QRectF(-51, -70, 102, 30));
        for (QGraphicsItem* item : QList<QGraphicsItem*>{component, module, title}) {
            QCOMPARE(item->zValue(), FlowChartRules::kSymbolZ);
            // The flags are compared exactly, so ItemIsMovable must be absent: the symbols can be
            // selected but not dragged.
            QCOMPARE(item->flags(), QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemSendsGeometryChanges);
            QVERIFY(item->acceptHoverEvents());
        }
        // The shape covers the module's own rect (-50..50, -40..50), so (49, 49) is inside. The
        // point (0, -45) lies in the title box above the top edge and must be outside.
        QVERIFY(module->shape().contains(QPointF(49, 49)));
        QVERIFY(!module->shape().contains(QPointF(0, -45)));
    }

    void pictureThatDoesNotLoad()
    {
        QGraphicsScene scene;
        // ignoreMessage has to be registered before the call that logs. The check also fails if
        // the item never logs the load failure at debug level.
        QTest::ignoreMessage(QtDebugMsg, ":/SVG/NoSuchSvg.svg加载失败");
        auto* missing = new ComponentGraphicItem(QStringLiteral(":/SVG/NoSuchSvg.svg"));
        scene.addItem(missing);
        QVERIFY(!missing->hasPicture());

        // A drawn picture, then a path that does not exist: the old picture
        // is gone.
        auto* component = new ComponentGraphicItem(QStringLiteral(":/SVG/MaintainSwitchOpenSvg.svg"));
        component->setPos(200, 0);
        scene.addItem(component);
        // A 60×60 area centred on the component at (200, 0).
        const QRectF area(170, -30, 60, 60);
        const QImage before = renderScene(&scene, area);
        // Rendering an empty stretch of the scene shows that this area is not blank, so the later
        // match with a plain white image really means the old picture is gone.
        QVERIFY(before != renderScene(&scene, QRectF(-300, -30, 60, 60))); // something drawn
        QTest::ignoreMessage(QtDebugMsg, "/no/such/picture.svg加载失败");
        component->loadSvg(QStringLiteral("/no/such/picture.svg"));
        QVERIFY(!component->hasPicture());
        // renderScene paints a white background, so an item that draws nothing renders as this
        // white image.
        QImage empty(before.size(), QImage::Format_ARGB32);
        empty.fill(Qt::white);
        QCOMPARE(renderScene(&scene, area), empty);

        // Swapped back: drawn again.
        component->loadSvg(QStringLiteral(":/SVG/MaintainSwitchOpenSvg.svg"));
        // Reloading the same path restores the picture pixel for pixel. A different picture file
        // changes the rendering.
        QCOMPARE(renderScene(&scene, area), before);
        component->loadSvg(QStringLiteral(":/SVG/MaintainSwitchCloseSvg.svg"));
        QVERIFY(renderScene(&scene, area) != before);
    }

    // A title the dictionary lacks is drawn as no title at all.
    void titleTexts()
    {
        // Each call builds a new scene with one module and renders only the band y -75..-35, which
        // holds the title box above the module's top edge at -40.
        const auto draw = [](const QString& title) {
            QGraphicsScene scene;
            auto* module = new ModelGraphicItem(QStringLiteral(":/SVG/BatterySVG.svg"), title);
            module->setRect(QRectF(-50, -40, 100, 90));
            scene.addItem(module);
            return renderScene(&scene, QRectF(-60, -75, 120, 40));
        };
        // The empty title is the baseline. An unknown title must match it exactly, while a
        // dictionary title must add pixels.
        const QImage none = draw(QString());
        QCOMPARE(draw(QStringLiteral("不在词典里的标题")), none);
        QVERIFY(draw(QStringLiteral("电池")) != none);
    }

    void hoverAndDrag()
    {
        // Hovering, where a scene passes it on (the chart's own scene
        // swallows mouse moves, so its items are never hovered).
        QGraphicsScene plain(-200, -100, 400, 200);
        // The two symbols sit at x -100 and 100, so the pipe between them crosses the scene
        // origin.
        auto* symbol = new ComponentGraphicItem(QStringLiteral(":/SVG/RectifySvg.svg"));
        symbol->setPos(-100, 0);
        auto* end = new ComponentGraphicItem(QStringLiteral(":/SVG/InverterSvg.svg"));
        end->setPos(100, 0);
        plain.addItem(symbol);
        plain.addItem(end);
        auto* pipe = new PipeLineItem(symbol, end);
        plain.addItem(pipe);
        pipe->updatePosition();
        // A non-default cursor is set first, so the later comparison proves that hovering reset it
        // to the arrow.
        symbol->setCursor(Qt::WaitCursor);
        QGraphicsView view(&plain);
        view.resize(420, 220);
        view.show();
        // The view must be exposed before synthetic mouse moves reach its viewport.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::mouseMove(view.viewport(), view.mapFromScene(QPointF(-100, 0)));
        // QTRY_ polls the event loop, because hover events arrive after the mouse move has been
        // processed.
        QTRY_COMPARE(symbol->cursor().shape(), Qt::ArrowCursor);
        // Scene point (0, 0) is midway along the pipe, so the pipe takes the hover and shows the
        // pointing hand.
        QTest::mouseMove(view.viewport(), view.mapFromScene(QPointF(0, 0)));
        QTRY_COMPARE(pipe->cursor().shape(), Qt::PointingHandCursor);
        // Scene point (0, 80) is well outside the pipe's hover band, so leaving the pipe restores
        // the arrow.
        QTest::mouseMove(view.viewport(), view.mapFromScene(QPointF(0, 80)));
        QTRY_COMPARE(pipe->cursor().shape(), Qt::ArrowCursor);

        // Pressing and dragging on the chart moves and selects nothing.
        GraphicsSceneMgr scene;
        // The symbol positions are recorded in symbolItems() order, and the same order is compared
        // after the events.
        scene.buildSmallLayout(runInfoOf("1=230", "13=220", "50=432"), QStringLiteral("KV31(10-20kVA)"));
        QList<QPointF> positions;
        for (COverlay* item : scene.symbolItems())
            positions << item->scenePos();
        // Sends synthetic scene mouse events straight to the scene, without a view. The buttons
        // argument gives the button state during the event, so the release carries NoButton.
        const auto send = [&scene](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QGraphicsSceneMouseEvent event(type);
            event.setScenePos(at);
            event.setButton(Qt::LeftButton);
            event.setButtons(buttons);
            QApplication::sendEvent(&scene, &event);
        };
        // (-140, 40) is the rectifier's scene position in both layouts (bigLayout checks it), so
        // every event below lands on a symbol.
        const QPointF rectifier(-140, 40);
        // Press, a drag of 80 right and 60 down, release, double-click and wheel cover everything
        // a user could do to move or select an item.
        send(QEvent::GraphicsSceneMousePress, rectifier, Qt::LeftButton);
        send(QEvent::GraphicsSceneMouseMove, rectifier + QPointF(80, 60), Qt::LeftButton);
        send(QEvent::GraphicsSceneMouseRelease, rectifier + QPointF(80, 60), Qt::NoButton);
        send(QEvent::GraphicsSceneMouseDoubleClick, rectifier, Qt::LeftButton);
        QGraphicsSceneWheelEvent wheel(QEvent::GraphicsSceneWheel);
        wheel.setScenePos(rectifier);
        wheel.setDelta(120);
        QApplication::sendEvent(&scene, &wheel);
        for (int i = 0; i < positions.size(); ++i)
            QCOMPARE(scene.symbolItems().at(i)->scenePos(), positions.at(i));
        QVERIFY(scene.selectedItems().isEmpty());
        // No item may keep the mouse grab after the press and release.
        QVERIFY(!scene.mouseGrabberItem());
    }

    void pipeBasics()
    {
        OnePipe one;
        PipeLineItem* pipe = one.pipe;
        QCOMPARE(pipe->zValue(), FlowChartRules::kPipeZ);
        QVERIFY(!pipe->isActive());
        // A new pipe is inactive, green and at phase 0.
        QCOMPARE(pipe->flowColor(), QColor(Qt::green));
        QCOMPARE(pipe->phase(), 0);
        QVERIFY(!(pipe->flags() & QGraphicsItem::ItemIsMovable));
        QVERIFY(pipe->flags() & QGraphicsItem::ItemIsFocusable);
        QCOMPARE(pathPoints(pipe->path()), QList<QPointF>({{0, 0}, {300, 0}}));
        // Hover takes a band 5 wide, narrower than the 15 drawn.
        QVERIFY(pipe->shape().contains(QPointF(150, 2)));
        QVERIFY(!pipe->shape().contains(QPointF(150, 5)));
        // The bounding rect must cover the full 15 drawn, otherwise painting outside it would
        // leave stale pixels on repaint.
        QVERIFY(pipe->boundingRect().height() >= 15);

        // 501 steps from 0: 1, 2, ..., 500, then 0.
        for (int i = 1; i <= 500; ++i) {
            // Each stepFlow advances the phase by exactly one.
            pipe->stepFlow();
            QCOMPARE(pipe->phase(), i);
        }
        // The 501st step wraps from 500 to 0, so the phase stays in 0..500.
        pipe->stepFlow();
        QCOMPARE(pipe->phase(), 0);

        // Not in a scene: no path.
        ComponentGraphicItem a(QStringLiteral(":/SVG/RectifySvg.svg"));
        // Both items live on the stack and are never added to a scene, so neither path call has
        // anything to lay out.
        ComponentGraphicItem b(QStringLiteral(":/SVG/RectifySvg.svg"));
        b.setPos(50, 50);
        // Declared after a and b, so it is destroyed before the items it points to.
        PipeLineItem loose(&a, &b);
        loose.updatePosition();
        QVERIFY(loose.path().isEmpty());
        loose.updateElbowPath(100);
        QVERIFY(loose.path().isEmpty());

        // setStartItem does not lay the path again; updatePosition does.
        ComponentGraphicItem* other = new ComponentGraphicItem(QStringLiteral(":/SVG/RectifySvg.svg"));
        // Added to the pipe's scene so the new start has a scene position. The scene then owns it.
        other->setPos(0, 100);
        one.scene.addItem(other);
        pipe->setStartItem(other);
        // The path still starts at the old start item, (0, 0), until the path is laid again.
        QCOMPARE(pathPoints(pipe->path()).first(), QPointF(0, 0));
        pipe->updatePosition();
        // Even with the ends at different heights, updatePosition lays a two-point straight path
        // from (0, 100) to (300, 0).
        QCOMPARE(pathPoints(pipe->path()), QList<QPointF>({{0, 100}, {300, 0}}));
    }

    void elbowPath()
    {
        QGraphicsScene scene;
        auto* from = new ComponentGraphicItem(QStringLiteral(":/SVG/BypassSwitchSvg.svg"));
        from->setPos(-40, -110);
        auto* to = new ComponentGraphicItem(QStringLiteral(":/SVG/InverterSvg.svg"));
        to->setPos(60, 40);
        scene.addItem(from);
        scene.addItem(to);
        auto* pipe = new PipeLineItem(from, to);
        scene.addItem(pipe);
        // The argument is a horizontal run from the start. From (-40, -110) the path goes right
        // 250 to x 210, down to the end's y of 40, then left to the end at (60, 40).
        pipe->updateElbowPath(250);
        QCOMPARE(pathPoints(pipe->path()), QList<QPointF>({{-40, -110}, {210, -110}, {210, 40}, {60, 40}}));
    }

    void pipePixels_data()
    {
        // Each row gives the pipe's active flag, the polling flag, whether the pipe was made red
        // and cycled off and on first, and whether green and red pixels are expected.
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("polling");
        QTest::addColumn<bool>("redOffOn");
        QTest::addColumn<bool>("green");
        QTest::addColumn<bool>("red");
        QTest::newRow("idle") << false << true << false << false << false;
        QTest::newRow("active, polled") << true << true << false << true << false;
        QTest::newRow("active, not polled: grey only") << true << false << false << false << false;
        QTest::newRow("red, switched off and on again") << true << true << true << false << true;
    }
    void pipePixels()
    {
        QFETCH(bool, active);
        QFETCH(bool, polling);
        QFETCH(bool, redOffOn);
        QFETCH(bool, green);
        QFETCH(bool, red);
        OnePipe one;
        // The pipe is made red while active, then switched off, before the row's own setState.
        // This lets the last row show that red survives an off-and-on cycle.
        if (redOffOn) {
            one.pipe->setState(true, 1);
            one.pipe->setColor(Qt::red);
            one.pipe->setState(false, 1);
        }
        one.pipe->setState(active, 1);
        // The flag is set after setState and before rendering, so the "not polled" row shows that
        // polling affects the drawing, not the pipe's state.
        currentDevicePolling = polling;
        // x 40..260 stays clear of the symbols at 0 and 300, whose rects end at x 25 and begin at
        // x 275.
        const PipeColours c = coloursAlong(one.render(), OnePipe::at(40), OnePipe::at(260));
        // Dashes leave gaps: the grey shows between them.
        QVERIFY2(c.grey > 40, qPrintable(QString::number(c.grey)));
        // 40 pixels is the threshold for "present". The exact zero checks below make sure an
        // absent colour does not appear even faintly.
        QCOMPARE(c.green > 40, green);
        QCOMPARE(c.red > 40, red);
        if (!green)
            QCOMPARE(c.green, 0);
        if (!red)
            QCOMPARE(c.red, 0);
        // A few other colours are tolerated at the anti-aliased dash edges.
        QVERIFY(c.other < 10);
    }

    // Each step moves the dashes 6 pixels: forward towards the end item,
    // backward towards the start item.
    void dashesMove_data()
    {
        // The direction is passed as setState's second argument: 1 runs the dashes forward, 0
        // backward.
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("shift");
        QTest::newRow("forward") << 1 << 6;
        QTest::newRow("backward") << 0 << -6;
    }
    void dashesMove()
    {
        QFETCH(int, direction);
        QFETCH(int, shift);
        OnePipe one;
        one.pipe->setState(true, direction);
        // Seven steps first, so the comparison starts from a phase other than zero.
        for (int i = 0; i < 7; ++i)
            one.pipe->stepFlow();
        const QImage before = one.render();
        one.pipe->stepFlow();
        const QImage after = one.render();
        const QVector<bool> was = greenMask(before, OnePipe::at(60), OnePipe::at(240));
        // If the dashes moved by the shift, the window shifted by the same amount sees the pattern
        // the unshifted window saw before. For example, forward compares before-pixels at x
        // 60..240 with after-pixels at x 66..246.
        const QVector<bool> now = greenMask(after, OnePipe::at(60 + shift), OnePipe::at(240 + shift));
        // The window must hold both dash and gap, otherwise a solid or empty line would match any
        // shift trivially.
        QVERIFY(was.contains(true) && was.contains(false));
        // Up to 4 differences are allowed for edge pixels.
        QVERIFY2(mismatches(was, now) <= 4, qPrintable(QString::number(mismatches(was, now))));
        // The unshifted window must differ by more than 20 positions, which proves the pattern
        // actually moved.
        QVERIFY(mismatches(was, greenMask(after, OnePipe::at(60), OnePipe::at(240))) > 20);
    }

    void bigLayout()
    {
        GraphicsSceneMgr scene;
        // The scene rect is fixed at 3000×3000 around the origin before anything is built, and
        // there is no rectifier until a layout exists.
        QCOMPARE(scene.sceneRect(), QRectF(-1500, -1500, 3000, 3000));
        QVERIFY(!scene.rectifierItem());
        // The groups passed to runInfoOf feed, in order, the tables of modules 1, 0, 2 and 3. The
        // value tests below show this.
        scene.buildBigLayout(runInfoOf("1=230 2=231 3=232", "13=220", "50=432", "20=229"));
        // Eight symbols and nine pipe kinds. The big layout has no kind 1.
        QCOMPARE(scene.symbolItems().size(), 8);
        QCOMPARE(pipeKinds(&scene), QList<int>({0, 2, 3, 4, 5, 6, 7, 8, 9}));
        const QList<COverlay*>& items = scene.symbolItems();
        QCOMPARE(items.at(0), static_cast<COverlay*>(scene.rectifierItem()));
        QCOMPARE(items.at(0)->scenePos(), QPointF(-140, 40));
        // Only the rectifier is top-level. Every other symbol is its child, so the scene positions
        // below include the rectifier's offset.
        QVERIFY(!items.at(0)->parentItem());
        for (int i = 1; i < items.size(); ++i)
            QCOMPARE(items.at(i)->parentItem(), static_cast<QGraphicsItem*>(scene.rectifierItem()));
        QStringList titles;
        QList<int> ids;
        for (COverlay* item : items) {
            titles << titleOf(item);
            ids << item->symbolId();
        }
        QCOMPARE(titles, QStringList({"", "输出", "旁路", "主路", "电池", "", "", ""}));
        // Every plain component carries id 4. Only the four modules carry distinct ids 0..3, and
        // moduleOfId looks them up by these.
        QCOMPARE(ids, QList<int>({4, 0, 3, 1, 2, 4, 4, 4}));
        QCOMPARE(items.at(1)->scenePos(), QPointF(360, 40)); // output module
        // The bypass switch at (-40, -110) is where the kind 9 elbow starts, matching the
        // elbowPath case with a run of 250.
        QCOMPARE(items.at(6)->scenePos(), QPointF(-40, -110)); // bypass switch
        QCOMPARE(items.at(5), static_cast<COverlay*>(scene.maintenanceSwitchItem()));
        QCOMPARE(scene.maintenanceSwitchItem()->scenePos(), QPointF(-40, -210));
        QCOMPARE(scene.maintenanceSwitchItem()->svgPath(), QStringLiteral(":/SVG/MaintainSwitchOpenSvg.svg"));
        // The modules' title boxes span x -51..51 and y -70..-40 of the module.
        const TitleGraphicItem* title = qobject_cast<ModelGraphicItem*>(items.at(1))->titleItem();
        QCOMPARE(title->mapRectToItem(items.at(1), title->rect()), QRectF(-51, -70, 102, 30));
        QCOMPARE(items.at(1)->rect(), QRectF(-50, -40, 100, 90));
        // The kind 9 elbow passes (210, -110) and (210, 40).
        QCOMPARE(pathPoints(scene.pipeOfKind(9)->path()),
                 QList<QPointF>({{-40, -110}, {210, -110}, {210, 40}, {60, 40}}));
        // Kind 6 goes from (-340, -110) to the maintenance switch at (-40, -210), turning midway
        // at x -190 (-340 + 150).
        QCOMPARE(pathPoints(scene.pipeOfKind(6)->path()),
                 QList<QPointF>({{-340, -110}, {-190, -110}, {-190, -210}, {-40, -210}}));
        // Kind 0 runs straight from (-340, 40) to the rectifier at (-140, 40).
        QCOMPARE(pathPoints(scene.pipeOfKind(0)->path()), QList<QPointF>({{-340, 40}, {-140, 40}}));
        // Right after a build, every pipe has the same code, because no live state has been
        // applied yet.
        QCOMPARE(describePipes(&scene), QStringLiteral("0=IG>_ 2=IG>_ 3=IG>_ 4=IG>_ 5=IG>_ 6=IG>_ 7=IG>_ 8=IG>_ 9=IG>_"));
        QVERIFY(!scene.pipeOfKind(1));
    }

    void smallLayout_data()
    {
        // Each key is a model name, an underscore and a device part. The five listed models take
        // one input title. Any other model, or a card name this call does not map, takes the other
        // title.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("inputTitle");
        for (const char* model : {"KVC11/KPC11(1-3kVA)", "KV11(6-20kVA)", "KVX31/11(6-20kVA)", "KV31(10-20kVA)",
                                  "KV11(1-3kVA)"})
            QTest::newRow(model) << QString(model) + "_07001" << "输入";
        QTest::newRow("other model") << "ZND31(5-20kVA)_07001"
                                     << "主路";
        QTest::newRow("unmapped card name") << "SNMP(KV11)_192.168.1.7"
                                            << "主路";
        // A key without the underscore part still matches its model.
        QTest::newRow("no device part") << "KV11(1-3kVA)"
                                        << "输入";
    }
    void smallLayout()
    {
        QFETCH(QString, key);
        QFETCH(QString, inputTitle);
        GraphicsSceneMgr scene;
        scene.buildSmallLayout(runInfoOf("1=230", "13=220", "50=432"), key);
        // The small layout has six symbols and pipe kinds 1, 7 and 9 in place of 5, 6 and 8. It
        // has no maintenance switch and no module with id 3.
        QCOMPARE(scene.symbolItems().size(), 6);
        QCOMPARE(pipeKinds(&scene), QList<int>({0, 2, 3, 4, 1, 7, 9}));
        QStringList titles;
        for (COverlay* item : scene.symbolItems())
            titles << titleOf(item);
        QCOMPARE(titles, QStringList({"", "输出", inputTitle, "电池", "", ""}));
        QVERIFY(!scene.maintenanceSwitchItem());
        QVERIFY(!scene.moduleOfId(3));
        // Kind 1 runs right 100 from (-340, 40) to x -240, up to y -110, and on to the bypass
        // switch at (-40, -110).
        QCOMPARE(pathPoints(scene.pipeOfKind(1)->path()),
                 QList<QPointF>({{-340, 40}, {-240, 40}, {-240, -110}, {-40, -110}}));
    }

    void valueTables()
    {
        GraphicsSceneMgr scene;
        // The mains group holds five items, the battery group is an empty string and the bypass
        // group is a null QString.
        scene.buildBigLayout(runInfoOf("1=230 2=231 3=232 4=5 7=50", "13=220", "", QString()));
        COverlay* mains = scene.moduleOfId(1);
        QVERIFY(mains->valueTable());
        QCOMPARE(mains->valueTable()->parentItem(), static_cast<QGraphicsItem*>(mains));
        // The table sits at the module rect's top-left corner, (-50, -40), so at 100×90 it covers
        // the module rect exactly.
        QCOMPARE(mains->valueTable()->pos(), QPointF(-50, -40));
        QTableWidget* table = tableOf(scene, 1);
        QCOMPARE(table->size(), QSize(100, 90));
        QCOMPARE(table->minimumSize(), QSize(100, 90));
        QCOMPARE(table->columnCount(), 1);
        QVERIFY(table->horizontalHeader()->isHidden());
        QVERIFY(table->verticalHeader()->isHidden());
        QCOMPARE(table->focusPolicy(), Qt::NoFocus);
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(table->styleSheet().contains("font:12px"));
        // Five voltage items: three rows keyed by the first three.
        QCOMPARE(tableKeys(table), QStringList({"1", "2", "3"}));
        // A build only creates keyed rows. Texts appear only after a refresh.
        QCOMPARE(tableTexts(table), QStringList({"", "", ""}));
        // 132 is Qt::AlignHCenter (4) | Qt::AlignVCenter (128).
        QCOMPARE(table->item(0, 0)->data(Qt::TextAlignmentRole).toInt(), 132);
        QCOMPARE(table->item(0, 0)->data(ItemKeyRole).toString(), QStringLiteral("1"));
        // Without a voltage group: no rows, and refreshes change nothing.
        QCOMPARE(tableOf(scene, 2)->rowCount(), 0);
        QCOMPARE(tableOf(scene, 3)->rowCount(), 0);
        // Refreshing with a model key but still no battery group adds no rows.
        scene.refreshBigTables(runInfoOf("1=230", "13=220", ""), QStringLiteral("KV33(40-200kVA)"));
        QCOMPARE(tableOf(scene, 2)->rowCount(), 0);
    }

    // Small layout, run mode 2 (three-phase in, single-phase out).
    void smallTablesBindSinglePhaseRows()
    {
        GraphicsSceneMgr scene;
        // The last argument is the run mode. Output items 14 and 15 are zero, while 16 and 19
        // carry values.
        const DeviceRunInfo info =
            runInfoOf("1=230.1 2=230.2 3=230.3 4=7 7=50", "13=220.5 14=0 15=0 16=8.25 19=49.98", "50=432 56=100",
                      QString(), 2);
        scene.buildSmallLayout(info, QStringLiteral("KV31(10-20kVA)_07001"));
        scene.refreshSmallTables(info, QStringLiteral("KV31(10-20kVA)_07001"));
        // The rows keep the keys 13, 14 and 15, but in run mode 2 they show items 13, 16 and 19
        // (220.5 V, 8.25 A, 49.98 Hz).
        QCOMPARE(tableKeys(tableOf(scene, 0)), QStringList({"13", "14", "15"}));
        QCOMPARE(tableTexts(tableOf(scene, 0)), QStringList({"220.5 V", "8.25 A", "49.98 Hz"}));
        QCOMPARE(tableTexts(tableOf(scene, 1)), QStringList({"230.1 V", "230.2 V", "230.3 V"}));
        QCOMPARE(tableTexts(tableOf(scene, 2)), QStringList({"432 V", "100 %"}));
        // These units come from the refresh just run, one for each battery row.
        QCOMPARE(scene.unitList(), QStringList({" V", " %"}));

        // Run mode 0 on the small layout: single-phase both ways.
        DeviceRunInfo single = info;
        // In run mode 0 the input table switches to voltage, current and frequency: items 1, 4 (7
        // A) and 7 (50 Hz).
        single.runMode = 0;
        scene.refreshSmallTables(single, QStringLiteral("KV31(10-20kVA)_07001"));
        QCOMPARE(tableTexts(tableOf(scene, 1)), QStringList({"230.1 V", "7 A", "50 Hz"}));

        // Another model: its battery rows in V.
        GraphicsSceneMgr other;
        // The same run info under another model key shows the second battery row in V instead of
        // %.
        other.buildSmallLayout(info, QStringLiteral("KV33(40-200kVA)_07001"));
        other.refreshSmallTables(info, QStringLiteral("KV33(40-200kVA)_07001"));
        QCOMPARE(tableTexts(tableOf(other, 2)), QStringList({"432 V", "100 V"}));
    }

    void bigTablesHideSinglePhaseRows()
    {
        GraphicsSceneMgr scene;
        DeviceRunInfo info = runInfoOf("1=230 2=231 3=232", "25=220 26=221 27=222", "50=432 56=100",
                                       "20=229 21=228 22=227", 3);
        scene.buildBigLayout(info);
        scene.refreshBigTables(info, QStringLiteral("KV33(40-200kVA)_07001"));
        // In run mode 3 the second and third rows get "|hide" keys and empty texts, so only the
        // first phase shows.
        QCOMPARE(tableKeys(tableOf(scene, 1)), QStringList({"1", "2|hide", "3|hide"}));
        QCOMPARE(tableTexts(tableOf(scene, 1)), QStringList({"230 V", "", ""}));
        QCOMPARE(tableTexts(tableOf(scene, 0)), QStringList({"220 V", "", ""}));
        QCOMPARE(tableTexts(tableOf(scene, 3)), QStringList({"229 V", "", ""}));
        QCOMPARE(tableTexts(tableOf(scene, 2)), QStringList({"432 V", "100 V"}));

        info.runMode = 1;
        // Run mode 1 unhides the input rows and shows all three phases on input and output.
        scene.refreshBigTables(info, QStringLiteral("KV33(40-200kVA)_07001"));
        QCOMPARE(tableKeys(tableOf(scene, 1)), QStringList({"1", "2", "3"}));
        QCOMPARE(tableTexts(tableOf(scene, 1)), QStringList({"230 V", "231 V", "232 V"}));
        QCOMPARE(tableTexts(tableOf(scene, 0)), QStringList({"220 V", "221 V", "222 V"}));

        // Run mode 4: single-phase mains, three-phase output.
        info.runMode = 4;
        scene.refreshBigTables(info, QStringLiteral("KV33(40-200kVA)_07001"));
        QCOMPARE(tableTexts(tableOf(scene, 1)), QStringList({"230 V", "", ""}));
        QCOMPARE(tableTexts(tableOf(scene, 0)), QStringList({"220 V", "221 V", "222 V"}));
    }

    // "ZND31(5-20kVA)": bound output and bypass rows, a battery in V and %;
    // a third battery row shows its value without a unit.
    void znd31Tables()
    {
        GraphicsSceneMgr scene;
        // The output carries items 31 and 46, the battery 51 is negative, and the bypass group
        // reuses keys 1, 4 and 7.
        DeviceRunInfo info = runInfoOf("1=230", "25=220 26=221 27=222 31=50 46=38", "50=216 51=-216 56=100",
                                       "1=230 2=231 3=232 4=5 7=49.9", 2);
        scene.buildBigLayout(info);
        scene.refreshBigTables(info, QStringLiteral("ZND31(5-20kVA)_192.168.1.7"));
        // Under this model the output rows show items 25, 31 and 46 as V, Hz and %, and the bypass
        // table shows 1, 4 and 7 as V, A and Hz.
        QCOMPARE(tableTexts(tableOf(scene, 0)), QStringList({"220 V", "50 Hz", "38 %"}));
        QCOMPARE(tableTexts(tableOf(scene, 3)), QStringList({"230 V", "5 A", "49.9 Hz"}));
        // Item 51 shows with the % unit, and item 56 shows in a third row with no unit.
        QCOMPARE(tableTexts(tableOf(scene, 2)), QStringList({"216 V", "-216 %", "100"}));
        QCOMPARE(scene.unitList(), QStringList({" V", " %"}));
    }

    void cardTables()
    {
        GraphicsSceneMgr scene;
        // Card keys: input 10011..10013, output 10023..10025, battery 10035..10036.
        DeviceRunInfo info = runInfoOf("10011=230 10012=5 10013=50", "10023=220 10024=50 10025=38", "10035=54 10036=99");
        scene.buildSmallLayout(info, QStringLiteral("SNMP(QLC1)_10.0.0.5"));
        // refreshCardTables takes only the run info, not a model key.
        scene.refreshCardTables(info);
        // As checked here, the third input row has no space before its unit.
        QCOMPARE(tableTexts(tableOf(scene, 1)), QStringList({"230 V", "5 A", "50Hz"}));
        QCOMPARE(tableTexts(tableOf(scene, 0)), QStringList({"220 V", "50 Hz", "38 %"}));
        QCOMPARE(tableTexts(tableOf(scene, 2)), QStringList({"54 V", "99 %"}));
    }

    void rulesOnTheScene()
    {
        GraphicsSceneMgr scene;
        scene.buildBigLayout(runInfoOf("1=230", "13=220", "50=432", "20=229"));
        DeviceLiveState state;
        // mainStatus84 "1" swaps the maintenance switch to the closed picture, and "0" swaps it
        // back to the open one.
        state.mainStatus84 = QStringLiteral("1");
        state.liveValue1 = QStringLiteral("230");
        state.mainStatus81 = QStringLiteral("2");
        state.mainStatus109 = QStringLiteral("2");
        state.mainStatus82 = QStringLiteral("1");
        scene.updateBigModelStates(state);
        QCOMPARE(scene.maintenanceSwitchItem()->svgPath(), QStringLiteral(":/SVG/MaintainSwitchCloseSvg.svg"));
        // Kinds 6 and 8 turn red under this state.
        QCOMPARE(describePipes(&scene), QStringLiteral("0=AG>^ 2=IG>_ 3=AG>_ 4=IG>_ 5=IG>_ 6=AR>^ 7=IG>_ 8=AR>^ 9=IG>_"));
        state.mainStatus84 = QStringLiteral("0");
        scene.updateBigModelStates(state);
        QCOMPARE(scene.maintenanceSwitchItem()->svgPath(), QStringLiteral(":/SVG/MaintainSwitchOpenSvg.svg"));
        // Switched off, kind 6 keeps its red.
        QCOMPARE(pipeCode(scene.pipeOfKind(6)), QStringLiteral("IR>_"));
        QCOMPARE(scene.pipeOfKind(6)->flowColor(), QColor(Qt::red));

        // The small layout has no maintenance switch: nothing to swap.
        GraphicsSceneMgr small;
        // updateBigModelStates on a layout without a maintenance switch leaves it absent and
        // changes nothing else checked here.
        small.buildSmallLayout(runInfoOf("1=230", "13=220", "50=432"), QStringLiteral("KV31(10-20kVA)"));
        state.mainStatus84 = QStringLiteral("1");
        small.updateBigModelStates(state);
        QVERIFY(!small.maintenanceSwitchItem());
        // The state is reset so that only the three status fields below drive the rule.
        state = DeviceLiveState();
        state.mainStatus81 = QStringLiteral("1");
        state.mainStatus109 = QStringLiteral("2");
        state.mainStatus82 = QStringLiteral("1");
        small.updatePipeStates(state);
        QCOMPARE(describePipes(&small), QStringLiteral("0=AG>^ 2=AG>^ 3=AG>_ 4=AG>^ 1=IG>_ 7=IG>_ 9=IG>_"));
        small.updateCardStates31(state); // text 4 is 2: inverter, battery 1
        // The card rule changes only kind 3 here.
        QCOMPARE(describePipes(&small), QStringLiteral("0=AG>^ 2=AG>^ 3=IG>_ 4=AG>^ 1=IG>_ 7=IG>_ 9=IG>_"));
        // An empty live state under updateCardStates33 leaves every pipe inactive.
        small.updateCardStates33(DeviceLiveState());
        QCOMPARE(describePipes(&small), QStringLiteral("0=IG>_ 2=IG>_ 3=IG>_ 4=IG>_ 1=IG>_ 7=IG>_ 9=IG>_"));

        // The debounce memory outlives the layouts.
        state.settingFlag = true;
        // settingFlag raises debounceOn in the manager's rule memory. The memory stays through
        // clearItems, clear and a new build.
        scene.updateBigModelStates(state);
        QVERIFY(scene.bigRuleMemory().debounceOn);
        scene.clearItems();
        scene.clear();
        scene.buildSmallLayout(runInfoOf("1=230", "13=220", "50=432"), QStringLiteral("KV31(10-20kVA)"));
        QVERIFY(scene.bigRuleMemory().debounceOn);
    }

    void stepAllPipes()
    {
        GraphicsSceneMgr scene;
        // With nothing laid out, the call changes nothing.
        scene.stepAllPipes(); // nothing laid out
        scene.buildSmallLayout(runInfoOf("1=230", "13=220", "50=432"), QStringLiteral("KV31(10-20kVA)"));
        for (int i = 0; i < 3; ++i)
            scene.stepAllPipes();
        // Three calls advance every pipe from phase 0 to 3.
        for (const PipeLineItem* pipe : scene.pipeItems())
            QCOMPARE(pipe->phase(), 3);
    }

    void clearing()
    {
        GraphicsSceneMgr scene;
        // Clearing an empty manager leaves it unchanged.
        scene.clearItems(); // empty: nothing happens
        scene.buildBigLayout(runInfoOf("1=230", "13=220", "50=432", "20=229"));
        // QPointer turns null when its object is deleted. After clearItems, the module and its
        // table widget must both be gone, not just detached.
        QPointer<QGraphicsObject> module = scene.moduleOfId(0);
        QPointer<QWidget> table = tableOf(scene, 0);
        QVERIFY(module && table);
        scene.clearItems();
        QVERIFY(!module);
        QVERIFY(!table);
        QVERIFY(scene.symbolItems().isEmpty());
        QVERIFY(scene.pipeItems().isEmpty());
        QVERIFY(!scene.rectifierItem());
        QVERIFY(!scene.maintenanceSwitchItem());
        // No item of any kind, not even a proxy or title, is left in the scene.
        QVERIFY(scene.items().isEmpty());
        scene.clearItems(); // twice: harmless
        scene.clear();
        QVERIFY(scene.items().isEmpty());
    }
};

QTEST_MAIN(TestFlowChartScene)
#include "tst_flowchartscene.moc"
