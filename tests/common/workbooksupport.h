#pragma once

// A workbook as openpyxl reads it (tests/common/readworkbook.py run by
// /usr/bin/python3): sheet names and order, the active sheet, and per
// sheet its cells with value, type, fill, border, font and alignment, its
// merged ranges and column widths.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

class WorkbookDump
{
public:
    // Reads the file; false (with the reader's message in error()) when
    // openpyxl cannot read it.
    bool load(const QString& path)
    {
        QProcess reader;
        reader.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(UPS_SOURCE_ROOT "/tests/common/readworkbook.py"), path});
        if (!reader.waitForFinished(60000) || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
            m_error = QString::fromUtf8(reader.readAllStandardError());
            return false;
        }
        m_root = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
        return !m_root.isEmpty();
    }

    QString error() const { return m_error; }

    QStringList sheets() const
    {
        QStringList names;
        for (const auto& v : m_root.value(QStringLiteral("sheets")).toArray())
            names << v.toString();
        return names;
    }
    int activeSheet() const { return m_root.value(QStringLiteral("active")).toInt(-1); }
    QJsonObject sheet(int index) const
    {
        return m_root.value(QStringLiteral("data")).toArray().at(index).toObject();
    }
    int maxRow(int index) const { return sheet(index).value(QStringLiteral("max_row")).toInt(); }
    QStringList merged(int index) const
    {
        QStringList ranges;
        for (const auto& v : sheet(index).value(QStringLiteral("merged")).toArray())
            ranges << v.toString();
        return ranges;
    }
    double width(int index, const QString& column) const
    {
        return sheet(index).value(QStringLiteral("widths")).toObject().value(column).toDouble();
    }
    QJsonObject cells(int index) const { return sheet(index).value(QStringLiteral("cells")).toObject(); }
    // One cell ("A1"): {"v", "t", "fill", "border", "size", "bold", "h", "vc"};
    // empty when the cell has neither value nor style.
    QJsonObject cell(int index, const QString& address) const
    {
        return cells(index).value(address).toObject();
    }
    // The cell's value as text (a number shows as JSON writes it).
    QString text(int index, const QString& address) const
    {
        const QJsonValue v = cell(index, address).value(QStringLiteral("v"));
        return v.isString() ? v.toString() : v.toVariant().toString();
    }
    bool isText(int index, const QString& address) const
    {
        return cell(index, address).value(QStringLiteral("t")).toString() == QLatin1String("s");
    }

private:
    QJsonObject m_root;
    QString m_error;
};
