/*
 * Creates the reader once and starts a detached thread that emits each trimmed line of standard
 * input, then endOfInput when the input ends.
 */
#include "StdinLineReader.h"

#include <iostream>
#include <string>
#include <thread>

StdinLineReader* StdinLineReader::start()
{
    // A function-local static runs this lambda only on the first call; later calls return the same
    // object and start no further thread.
    static StdinLineReader* const reader = [] {
        auto* r = new StdinLineReader;
        std::thread([r] {
            std::string line;
            while (std::getline(std::cin, line))
                emit r->lineRead(QString::fromStdString(line).trimmed());
            emit r->endOfInput();
        }).detach();
        return r;
    }();
    return reader;
}
