/*
 * Builds the Qt application, then lets the private part settle this process's role. The
 * constructor returns only for a primary or an allowed secondary; otherwise the process exits.
 */
#include "SingleApplication.h"

#include "SingleApplicationPrivate.h"

#include <cstdlib>

SingleApplication::SingleApplication(int& argc, char** argv, bool secondaryAllowed, GuardMode mode, int timeout,
                                     const QString& extraData)
    : SingleApplicationBase(argc, argv)
    , d(std::make_unique<SingleApplicationPrivate>(this, mode, extraData))
{
    switch (d->start(secondaryAllowed, timeout)) {
    case SingleApplicationPrivate::Role::Primary:
    case SingleApplicationPrivate::Role::Secondary:
        return;
    case SingleApplicationPrivate::Role::Refused:
        // Destroyed by hand, because std::exit runs no destructors of this object. The private
        // part's destructor releases the block.
        d.reset();
        std::exit(EXIT_SUCCESS);
    case SingleApplicationPrivate::Role::Aborted:
        d.reset();
        std::exit(EXIT_FAILURE);
    }
}

SingleApplication::~SingleApplication() = default;
