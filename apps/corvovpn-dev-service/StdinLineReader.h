#pragma once

#include <QObject>
#include <QString>

// Hands the lines of standard input to the event loop. A blocking read cannot be interrupted portably,
// so the reading thread is detached and ends with the process (or at end of input); the reader object it
// emits from is therefore never deleted: start() creates the one instance.
class StdinLineReader : public QObject
{
    Q_OBJECT

public:
    static StdinLineReader* start();

signals:
    void lineRead(const QString& line); // from the reading thread: receivers get it queued
    void endOfInput();

private:
    StdinLineReader() = default;
};
