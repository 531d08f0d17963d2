pragma Singleton
import QtQuick 2.15

QtObject {
    property bool enableMergedMode: false
    property bool allowAdminRights: true
}
