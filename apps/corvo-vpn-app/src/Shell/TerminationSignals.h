#pragma once

class QCoreApplication;

// On POSIX systems SIGTERM (a session logout) and SIGINT end the event loop the way quit() does, so the
// orderly shutdown runs and the settings are saved. Elsewhere this does nothing.
void quitOnTerminationSignals(QCoreApplication& application);
