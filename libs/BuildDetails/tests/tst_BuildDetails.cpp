// BuildDetails as QML sees it: the build's values, and an instance the QML engine never deletes.

#include <BuildDetails/BuildDetails.h>

#include <ALog/Testing/LogCapture.h>

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

using ALog::Testing::LogCapture;

class TestBuildDetails : public QObject
{
    Q_OBJECT

private slots:
    // The instance has to exist before any engine resolves the singleton, because the factory only
    // looks it up.
    void initTestCase()
    {
        LogCapture::install();
        m_details.reset(new BuildDetails);
        BuildDetails::registerTypes();
    }

    void qmlSeesTheBuildValues()
    {
        // A QPointer turns null if its object is deleted, so it shows whether destroying the
        // engine took the instance with it.
        QPointer<BuildDetails> details = m_details.get();
        {
            QQmlEngine engine;
            QQmlComponent component(&engine);
            // The values read through QML are compared with EXPECTED_MERGED_MODE and
            // EXPECTED_ALLOW_ADMIN_RIGHTS, which the test build defines.
            component.setData("import QtQml 2.15\nimport corvo 1.0\n"
                              "QtObject { property bool merged: BuildDetails.enableMergedMode;"
                              "           property bool admin: BuildDetails.allowAdminRights }",
                              QUrl("qrc:/test.qml"));
            QScopedPointer<QObject> object(component.create());
            // On failure, the component's error text becomes the failure message.
            QVERIFY2(object, qPrintable(component.errorString()));
            QCOMPARE(object->property("merged").toBool(), bool(EXPECTED_MERGED_MODE));
            QCOMPARE(object->property("admin").toBool(), bool(EXPECTED_ALLOW_ADMIN_RIGHTS));
        }
        // The engine is gone; the program's instance is not.
        QVERIFY(details);
        QCOMPARE(BuildDetails::instance(), m_details.get());
    }

    void propertiesAreConstant()
    {
        const QMetaObject& meta = BuildDetails::staticMetaObject;
        for (const char* name : {"enableMergedMode", "allowAdminRights"}) {
            const QMetaProperty property = meta.property(meta.indexOfProperty(name));
            QVERIFY2(property.isConstant() && !property.isWritable(), name);
        }
        // This also checks that enableMergedMode is declared before allowAdminRights in the
        // meta-object.
        QVERIFY(meta.indexOfProperty("enableMergedMode") < meta.indexOfProperty("allowAdminRights"));
    }

    void lifetimeIsLogged()
    {
        // Clearing drops every line captured earlier, so only the two lines from the second
        // instance are counted.
        LogCapture::clear();
        {
            BuildDetails second;
            // A new instance replaces the registered one, and destroying it leaves instance() null
            // rather than going back to m_details.
            QCOMPARE(BuildDetails::instance(), &second);
        }
        QCOMPARE(BuildDetails::instance(), nullptr);
        const auto lines = LogCapture::take();
        QCOMPARE(lines.size(), 2u);
        // A LOG_DEBUG with no text logs the function name, which is matched here.
        QVERIFY(lines[0].find("::BuildDetails:") != std::string::npos);
        QVERIFY(lines[1].find("::~BuildDetails:") != std::string::npos);
    }

private:
    // Owns the program's instance for the whole run; each QML engine only borrows it.
    std::unique_ptr<BuildDetails> m_details;
};

QTEST_MAIN(TestBuildDetails)
#include "tst_BuildDetails.moc"
