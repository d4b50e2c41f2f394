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

// A transfer folder written again under the same name (an overwrite): the new one is built
// beside the old under a hidden name and put in its place only when the run is done, so no
// file of the old one stays, and a run that stops or fails leaves the old one as it was.
// For a name not taken yet the folder is built in place.
class TFolderReplacement {
public:
    TFolderReplacement(const QString& root, const QString& name);
    // Where the run writes: the folder itself, or the hidden one beside it.
    const QString& building() const { return FBuilding; }
    bool replacing() const { return FBuilding != FWanted; }
    // Puts the built folder in the old one's place and removes the old one; false with
    // *error when it cannot (the old one is then put back and the built one removed).
    bool commit(QString* error);
    // Removes the hidden folder of a run that did not finish; the old one stays.
    void abandon();

private:
    QString FRoot, FName, FWanted, FBuilding;
};

// True for the hidden folders a replacement leaves beside transfer folders while it runs.
bool isReplacementFolder(const QString& name);

// The transfer folders below `root`, the most recently written first (a replacement's
// hidden folders left out); empty when there is no such folder.
QStringList transferFoldersNewestFirst(const QString& root);

}  // namespace device
