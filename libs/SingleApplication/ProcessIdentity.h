#pragma once

#include <QString>

namespace SingleApp {

// The account this process runs as: the login name, or the user variable of the environment when the
// system cannot tell.
QString currentUserName();

// Whether a process of that id still exists (a zombie counts as gone). Errs towards "running" when it
// cannot tell, so that a living primary is never taken over.
bool processIsRunning(qint64 processId);

} // namespace SingleApp
