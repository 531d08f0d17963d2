// Country names: the fixed table, case-insensitive lookup, the not-found path and the QML singleton.

#include "CountryNameProvider.h"

#include <ALog/Testing/LogCapture.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

using ALog::Testing::LogCapture;

class CountryNameProviderTest : public QObject
{
    Q_OBJECT

private slots:
    // Capture is installed once and cleared before each case, so each case sees only its own log
    // lines.
    void initTestCase() { LogCapture::install(); }
    void init() { LogCapture::clear(); }

    void lookup_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("loggedLineEnd"); // empty: nothing logged
        QTest::newRow("lower case") << "us" << "United States" << "";
        QTest::newRow("mixed case") << "Us" << "United States" << "";
        QTest::newRow("upper case") << "US" << "United States" << "";
        QTest::newRow("GB") << "GB" << "United Kingdom" << "";
        QTest::newRow("KP") << "KP" << "Korea KP" << "";
        QTest::newRow("AX, last in the table") << "AX" << "Aland Islands" << "";
        QTest::newRow("AF, first in the table") << "af" << "Afghanistan" << "";
        QTest::newRow("name with comma") << "BQ" << "Bonaire, Sint Eustatius and Saba" << "";
        // An empty code comes back empty and, unlike an unknown code, logs nothing.
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("unknown comes back as given") << "XX" << "XX" << "Country name not found for iso2 code: XX";
        QTest::newRow("CG is not in the table") << "cg" << "cg" << "Country name not found for iso2 code: cg";
        // A longer text is not matched by its first two letters; it comes back unchanged with an
        // error line.
        QTest::newRow("longer text") << "USA" << "USA" << "Country name not found for iso2 code: USA";
    }

    void lookup()
    {
        QFETCH(QString, code);
        QFETCH(QString, loggedLineEnd);
        CountryNameProvider provider;
        // Cleared again after construction, so nothing logged while the provider was built is
        // counted.
        LogCapture::clear();

        QTEST(provider.getCountryName(code), "name");

        const std::vector<std::string> lines = LogCapture::take();
        if (loggedLineEnd.isEmpty()) {
            QVERIFY(lines.empty());
            return;
        }
        QCOMPARE(lines.size(), std::size_t(1));
        QString line = QString::fromStdString(lines.front()).trimmed();
        // The line must carry the error level tag and end with the message that names the code.
        QVERIFY2(line.contains(QStringLiteral("[Error")), qPrintable(line));
        QVERIFY2(line.endsWith(loggedLineEnd), qPrintable(line));
    }

    void tableIsComplete()
    {
        CountryNameProvider provider;
        LogCapture::clear();
        int found = 0;
        for (char a = 'A'; a <= 'Z'; ++a) {
            for (char b = 'A'; b <= 'Z'; ++b) {
                const QString code = QString(QChar(a)) + QChar(b);
                if (provider.getCountryName(code) != code)
                    ++found;
            }
        }
        // 248 of the 676 two-letter combinations have names; the other 428 come back as the code
        // itself.
        QCOMPARE(found, 248);
    }

    void qmlSingletonIsTheInstance()
    {
        CountryNameProvider provider;
        // Types are registered after the provider exists, and QML must reach this same object.
        CountryNameProvider::registerTypes();
        {
            QQmlEngine engine;
            QQmlComponent component(&engine);
            component.setData("import QtQml 2.15\nimport corvo 1.0\n"
                              "QtObject { property string name: CountryNameProvider.getCountryName(\"de\") }",
                              QUrl());
            std::unique_ptr<QObject> object(component.create());
            QVERIFY2(object, qPrintable(component.errorString()));
            QCOMPARE(object->property("name").toString(), QStringLiteral("Germany"));
        }
        // The engine is gone; the object it was handed is not.
        QCOMPARE(CountryNameProvider::instance(), &provider);
        // The provider still answers after the engine that used it has been destroyed.
        QCOMPARE(provider.getCountryName("jp"), QStringLiteral("Japan"));
    }
};

QTEST_GUILESS_MAIN(CountryNameProviderTest)
#include "tst_CountryNameProvider.moc"
