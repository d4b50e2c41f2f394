#pragma once
// Folders made inside a transfer folder from names that come from outside (a phone, a
// backup). Each component below the transfer folder is looked at before it is made, so a
// link planted inside the transfer folder never gets a folder made outside it.
#include <QString>
#include <QStringList>

namespace device {

// A relative path from outside (a path a phone names) split into its components, each a
// plain file name (platform::isPlainFileName); false for an absolute path, an empty one,
// or one with a bad component ("a//b", "a/./b" and "a/../b" included).
bool splitPhonePath(const QString& path, QStringList* parts);

class TTargetFolder {
public:
    // `target`: the transfer folder, which exists.
    void setTarget(const QString& target);
    // Makes `folder` (the target or a path below it) and the folders between; false with
    // *reason when a component that exists leads outside the target or is not a folder
    // ("目标不在传输目录内"), or cannot be made ("无法创建目录"); nothing below that component
    // is made then. Only a folder that exists is remembered as inside.
    bool makeInside(const QString& folder, QString* reason = nullptr);

private:
    QString FTarget;     // as given, absolute and clean
    QString FCanonical;  // with links followed
    QString FLastMade;   // the folder makeInside last found inside
};

}  // namespace device
