// Icons of picture files read on first use: the same pictures as QIcon(path).

#include "pagesupport.h"
#include "pipesupport.h"
#include "widgets/fileicon.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

class TestFileIcon : public QObject
{
    Q_OBJECT
private slots:
    // Registers the program resources once before any test, since the :/eZEV pictures come from
    // them.
    void initTestCase() { initProgramResources(); }

    void looksAsTheFileIcon_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("side");
        // The icon mode is stored as an int and turned back into QIcon::Mode where it is used.
        QTest::addColumn<int>("mode");
        QTest::newRow("menu icon, normal") << ":/eZEV/Refresh.png" << 16 << int(QIcon::Normal);
        QTest::newRow("title icon, 30 px") << ":/eZEV/Table.png" << 30 << int(QIcon::Normal);
        QTest::newRow("disabled") << ":/eZEV/Refresh.png" << 16 << int(QIcon::Disabled);
        QTest::newRow("selected") << ":/eZEV/Table.png" << 24 << int(QIcon::Selected);
    }

    // The lazily read icon must match QIcon(path) in four ways: actual size, available sizes, the
    // pixmap for the mode, and what paint() draws into a transparent square of the same side.
    void looksAsTheFileIcon()
    {
        QFETCH(QString, path);
        QFETCH(int, side);
        QFETCH(int, mode);
        const QIcon lazy = fileIcon(path);
        const QIcon eager(path);
        QVERIFY(!lazy.isNull());
        const QSize size(side, side);
        QCOMPARE(lazy.actualSize(size), eager.actualSize(size));
        QCOMPARE(lazy.availableSizes(), eager.availableSizes());
        const QImage a = lazy.pixmap(size, QIcon::Mode(mode)).toImage();
        const QImage b = eager.pixmap(size, QIcon::Mode(mode)).toImage();
        QVERIFY(!a.isNull());
        QCOMPARE(a, b);

        QImage painted(size, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        QPainter painter(&painted);
        lazy.paint(&painter, QRect(QPoint(), size), Qt::AlignCenter, QIcon::Mode(mode));
        painter.end();
        QImage expected(size, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter reference(&expected);
        eager.paint(&reference, QRect(QPoint(), size), Qt::AlignCenter, QIcon::Mode(mode));
        reference.end();
        QCOMPARE(painted, expected);
    }

    void readsTheFileOnFirstUse()
    {
        QTemporaryDir dir;
        // QTemporaryDir deletes the folder and everything in it when the test ends.
        const QString path = dir.filePath(QStringLiteral("late.png"));
        QImage picture(8, 8, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(path));
        const QIcon icon = fileIcon(path);
        // The picture changes after the icon was made: the icon shows the
        // file as it is when first used.
        picture.fill(Qt::blue);
        QVERIFY(picture.save(path));
        // Blue shows that the file is read when the first pixmap is asked for, not when fileIcon
        // is called.
        QCOMPARE(icon.pixmap(8, 8).toImage().pixelColor(4, 4), QColor(Qt::blue));
        QVERIFY(!icon.isNull());
    }

    void missingFileIsNull()
    {
        // A missing resource and an empty path both give a null icon and a null pixmap.
        QVERIFY(fileIcon(QStringLiteral(":/eZEV/NoSuchPicture.png")).isNull());
        QVERIFY(fileIcon(QString()).isNull());
        QVERIFY(fileIcon(QStringLiteral(":/eZEV/NoSuchPicture.png")).pixmap(16, 16).isNull());
    }

    // A menu file may name a picture by its path: what lies there is read
    // only when it is a plain file, without waiting, and must be a picture.
    void filePathWithoutAReadablePictureGivesNone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "pipe";
        QTest::newRow("folder") << "folder";
        QTest::newRow("not a picture") << "text";
    }

    // Each row puts something other than a readable picture under a .png name: a named pipe, a
    // folder or a text file. Opening a pipe for reading can wait for a writer, so the pixmap
    // request must pass returnsAtOnceHere.
    void filePathWithoutAReadablePictureGivesNone()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("menu.png"));
        if (kind == "pipe")
            QVERIFY(makePipe(path));
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        else
            QVERIFY(writeWholeFile(path, "not a picture"));
        const QIcon icon = fileIcon(path);
        QPixmap shown;
        QVERIFY(returnsAtOnceHere([&] { shown = icon.pixmap(16, 16); }, path));
        QVERIFY(shown.isNull());
        // After the failed read the icon also reports itself as null.
        QVERIFY(icon.isNull());
    }

    void filePathOfAPicture()
    {
        QTemporaryDir dir;
        // Its name does not say what it holds: the bytes do.
        const QString path = dir.filePath(QStringLiteral("menu.icon"));
        QImage picture(12, 12, QImage::Format_ARGB32);
        picture.fill(Qt::green);
        // The format is given explicitly because the .icon suffix does not name one for
        // QImage::save.
        QVERIFY(picture.save(path, "PNG"));
        const QIcon icon = fileIcon(path);
        // The icon's one available size is the file's own 12 × 12.
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(12, 12)});
        QCOMPARE(icon.pixmap(12, 12).toImage().pixelColor(6, 6), QColor(Qt::green));
    }

    void copiesKeepThePicture()
    {
        const QIcon icon = fileIcon(QStringLiteral(":/eZEV/Table.png"));
        QIcon copy = icon;
        // detach gives the copy its own data, and the picture must still come out as QIcon(path)
        // draws it.
        copy.detach();
        QCOMPARE(copy.pixmap(20, 20).toImage(), QIcon(QStringLiteral(":/eZEV/Table.png")).pixmap(20, 20).toImage());
    }
};

QTEST_MAIN(TestFileIcon)
#include "tst_fileicon.moc"
