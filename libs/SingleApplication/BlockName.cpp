/*
 * Hashes a fixed tag and the program's identifying strings with SHA-256 into the rendezvous name.
 * The version, path and user name are added only when their flags are set.
 */
#include "BlockName.h"

#include <QCryptographicHash>

namespace SingleApp {

QString deriveBlockName(const BlockNameInputs& inputs)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData("SingleApplication", 17);
    hash.addData(inputs.applicationName.toUtf8());
    hash.addData(inputs.organizationName.toUtf8());
    hash.addData(inputs.organizationDomain.toUtf8());
    // Parts are joined with no separator, so ["ab","c"] and ["a","bc"] give the same name.
    if (!inputs.userData.isEmpty())
        hash.addData(inputs.userData.join(QString()).toUtf8());
    if (inputs.includeVersion)
        hash.addData(inputs.applicationVersion.toUtf8());
    // Lower-cased, so paths that differ only in letter case share one primary.
    if (inputs.includePath)
        hash.addData(inputs.executablePath.toLower().toUtf8());
    if (inputs.includeUser)
        hash.addData(inputs.userName.toUtf8());

    return QString::fromLatin1(hash.result().toBase64()).replace(QLatin1Char('/'), QLatin1Char('_'));
}

} // namespace SingleApp
