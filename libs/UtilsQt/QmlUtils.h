#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

class QWindow;

// Helpers for QML, reached as the singleton "QmlUtils". One per process, created on first use.
class QmlUtils : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool displayRequired READ displayRequired WRITE setDisplayRequired NOTIFY displayRequiredChanged)
    Q_PROPERTY(bool systemRequired READ systemRequired WRITE setSystemRequired NOTIFY systemRequiredChanged)
    Q_PROPERTY(Qt::KeyboardModifiers keyModifiers READ keyModifiers NOTIFY keyModifiersChanged)

public:
    static QmlUtils* instance();

    bool displayRequired() const;
    void setDisplayRequired(bool value);
    bool systemRequired() const;
    void setSystemRequired(bool value);
    Qt::KeyboardModifiers keyModifiers() const;

    // The variable's value (names and values are Latin-1); empty when it is not set.
    Q_INVOKABLE QString getEnvironmentVariable(const QString& name) const;
    // Restores `window` from minimised, shows it and brings it to the front.
    Q_INVOKABLE void showWindow(QWindow* window);
    // The mouse cursor in global screen coordinates.
    Q_INVOKABLE QPoint cursorPosition() const;

signals:
    void keyPressed(int key);
    void keyReleased(int key);
    void displayRequiredChanged();
    void systemRequiredChanged();
    void keyModifiersChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QmlUtils();
    ~QmlUtils() override;
    static void destroyInstance();
    // Tells the system whether the display and the machine must stay awake.
    void applyExecutionState() const;

    bool m_displayRequired = false;
    bool m_systemRequired = false;
    Qt::KeyboardModifiers m_keyModifiers = Qt::NoModifier;
};
