#pragma once

#include <QObject>

// Stand-in for the service's VCT namespace: the same enumeration names and values, exposed to QML as
// "VCT" in module corvo 1.0, so that the interface can be tested without the service library.
namespace VctMock {
Q_NAMESPACE

enum class State { Disconnected = 0, Connecting = 1, Connected = 2, Disconnecting = 3, Reconnecting = 4 };
Q_ENUM_NS(State)

} // namespace VctMock
