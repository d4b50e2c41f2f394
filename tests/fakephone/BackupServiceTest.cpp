// fakephone's backup service, checked by a host nobody here wrote: Debian's unmodified
// idevicebackup2 backs the phone up (plain, over TLS, encrypted), incrementally the second
// time, and Chatvane's backup reader imports what it wrote. Also the parts around it: the
// escrow bag, the notification proxy's ProxyDeath, the sync lock, and the pair record's
// host certificate chaining to its root.
#include "FakePhoneTestBase.h"

#include "backup/Backup.h"
#include "backup/BackupImport.h"
#include "fixtures/DemoData.h"
#include "fixtures/Writer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <libimobiledevice/mobilebackup2.h>
#include <libimobiledevice/notification_proxy.h>
#include <libimobiledevice/property_list_service.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <plist/plist.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <usbmuxd.h>

#include <cstring>
#include <memory>
#include <ostream>

using namespace testsupport;

namespace {

const std::string kUdid = fakePhoneUdid(1).toStdString();

QString stockHost() { return QStandardPaths::findExecutable(QStringLiteral("idevicebackup2")); }

struct HostRun {
    int exitCode = -1;
    QString output;
};

// Runs idevicebackup2 with `args` against the fakephone this process points at.
HostRun runStockHost(const QStringList& args)
{
    QProcess host;
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(stockHost(), args);
    HostRun run;
    if (!host.waitForFinished(60000)) {
        host.kill();
        host.waitForFinished();
        run.output = QStringLiteral("(did not finish) ") + QString::fromUtf8(host.readAll());
        return run;
    }
    run.exitCode = host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
    run.output = QString::fromUtf8(host.readAll());
    return run;
}

// Relative path -> SHA-1 of the contents, for every file below `folder`.
QMap<QString, QByteArray> fileDigests(const QString& folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            out.insert(QDir(folder).relativeFilePath(path),
                       QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
    }
    return out;
}

uint64_t inodeOf(const QString& path)
{
    struct stat st {};
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

QString storedFile(const QString& backupFolder, const QString& relative)
{
    const QString id = backup::backupFileId(QStringLiteral("AppDomain-com.tencent.mqq"), QStringLiteral("Documents/") + relative);
    return backupFolder + QLatin1Char('/') + id.left(2) + QLatin1Char('/') + id;
}

class BackupServiceTest : public FakePhoneTest {
protected:
    void writeImage(bool containers = true)
    {
        fixtures::PhoneOptions options;
        options.containers = containers;
        QString error;
        ASSERT_TRUE(fixtures::writePhoneImage(fixtures::demoDataFolder(), phoneDir_, options, &error))
            << error.toStdString();
        documents_ = fixtures::phoneAppFolder(phoneDir_, options) + QStringLiteral("/Documents");
        backups_ = tmp_.path() + QStringLiteral("/backups");
        ASSERT_TRUE(QDir().mkpath(backups_));
    }

    QString backupFolder() const { return backups_ + QLatin1Char('/') + QString::fromStdString(kUdid); }

    // Imports the QQ domain of the one backup with Chatvane's reader into transfers/<name>;
    // the imported folder, or empty text (with a failure) when the import did not complete.
    QString importWithChatvane(const QByteArray& password, const QString& name, QString* message = nullptr)
    {
        const QVector<backup::BackupInfo> found = backup::findBackups(backups_);
        if (found.size() != 1) {
            ADD_FAILURE() << "backups found: " << found.size();
            return QString();
        }
        const QString root = tmp_.path() + QStringLiteral("/transfers");
        QDir().mkpath(root);
        backup::TBackupImport import{backup::ImportCallbacks()};
        QString text;
        const backup::ImportOutcome outcome = import.Run(found[0], password, root, name, &text);
        if (message)
            *message = text;
        if (outcome != backup::ImportOutcome::Complete)
            return QString();
        return root + QLatin1Char('/') + name;
    }

    QString documents_;
    QString backups_;
};

struct Mode {
    const char* name;
    QStringList phoneArgs;
    QByteArray password;
    bool containers;  // the iOS 8+ layout, else apps with their bundle inside the container
};

void PrintTo(const Mode& mode, std::ostream* out) { *out << mode.name; }

class StockBackupHostTest : public BackupServiceTest, public ::testing::WithParamInterface<Mode> {};

// idevicebackup2 backup --full, then without --full after one file changed and one was
// removed: only the changed file and the backup's own records cross, the removed file's copy
// goes, the others stay untouched; each time Chatvane imports QQ's Documents byte for byte.
TEST_P(StockBackupHostTest, BacksUpFullThenIncrementallyAndChatvaneImportsIt)
{
    if (stockHost().isEmpty())
        GTEST_SKIP() << "idevicebackup2 (libimobiledevice-utils) is not installed";
    writeImage(GetParam().containers);
    QStringList args = GetParam().phoneArgs;
    if (GetParam().containers)
        args << QStringLiteral("--containers");
    ASSERT_TRUE(startPhone(args));

    const HostRun full = runStockHost({QStringLiteral("backup"), QStringLiteral("--full"), backups_});
    ASSERT_TRUE(full.output.contains(QStringLiteral("Backup Successful."))) << full.output.toStdString();
    EXPECT_EQ(full.exitCode, 0);
    EXPECT_TRUE(full.output.contains(GetParam().password.isEmpty() ? QStringLiteral("Backup will be unencrypted.")
                                                                    : QStringLiteral("Backup will be encrypted.")));
    EXPECT_FALSE(QFileInfo::exists(backupFolder() + QStringLiteral("/Snapshot"))) << "the snapshot was moved into place";
    // The host's Info.plist lists the apps the phone's installation proxy gave it.
    QFile info(backupFolder() + QStringLiteral("/Info.plist"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QByteArray infoXml = info.readAll();
    EXPECT_TRUE(infoXml.contains("<string>com.tencent.mqq</string>")) << infoXml.constData();

    // Manifest.db as a phone writes it: journal mode WAL (header bytes 18 and 19 are 2),
    // readable only with the password when the phone encrypts.
    QFile db(backupFolder() + QStringLiteral("/Manifest.db"));
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    const QByteArray header = db.read(100);
    db.close();
    if (GetParam().password.isEmpty()) {
        ASSERT_TRUE(header.startsWith("SQLite format 3"));
        EXPECT_EQ(header[18], 2);
        EXPECT_EQ(header[19], 2);
    } else {
        EXPECT_FALSE(header.startsWith("SQLite format 3"));
    }

    const QMap<QString, QByteArray> phoneBefore = fileDigests(documents_);
    ASSERT_GT(phoneBefore.size(), 5);
    QString imported = importWithChatvane(GetParam().password, QStringLiteral("first"));
    ASSERT_FALSE(imported.isEmpty());
    EXPECT_EQ(fileDigests(imported), phoneBefore);

    // One file changed (same length, so only its time and contents tell), one removed.
    const QList<QString> names = phoneBefore.keys();
    const QString changed = names.at(1);
    const QString removed = names.at(2);
    const QString kept = names.at(3);
    const uint64_t keptInode = inodeOf(storedFile(backupFolder(), kept));
    ASSERT_NE(keptInode, 0u) << "stored under its file ID in the folder of its first two digits";
    ASSERT_TRUE(QFileInfo::exists(storedFile(backupFolder(), removed)));
    {
        QFile file(documents_ + QLatin1Char('/') + changed);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray first = file.read(1);
        file.seek(0);
        file.write(QByteArray(1, char(first.at(0) ^ 0x5A)));
    }
    ASSERT_TRUE(QFile::remove(documents_ + QLatin1Char('/') + removed));

    const HostRun incremental = runStockHost({QStringLiteral("backup"), backups_});
    ASSERT_TRUE(incremental.output.contains(QStringLiteral("Backup Successful."))) << incremental.output.toStdString();
    EXPECT_TRUE(incremental.output.contains(QStringLiteral("Incremental backup mode.")));
    // The changed file, Status.plist twice (started, finished), Manifest.db and Manifest.plist.
    EXPECT_TRUE(incremental.output.contains(QStringLiteral("Received 5 files from device.")))
        << incremental.output.toStdString();
    EXPECT_EQ(inodeOf(storedFile(backupFolder(), kept)), keptInode) << "an unchanged file did not cross again";
    EXPECT_FALSE(QFileInfo::exists(storedFile(backupFolder(), removed)));

    imported = importWithChatvane(GetParam().password, QStringLiteral("second"));
    ASSERT_FALSE(imported.isEmpty());
    EXPECT_EQ(fileDigests(imported), fileDigests(documents_));

    if (!GetParam().password.isEmpty()) {
        QString message;
        EXPECT_TRUE(importWithChatvane("not the password", QStringLiteral("third"), &message).isEmpty());
        EXPECT_EQ(message, backup::wrongPasswordMessage());
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, StockBackupHostTest,
                         ::testing::Values(Mode{"Plain", {}, QByteArray(), false},
                                           Mode{"Tls", {QStringLiteral("--tls"), QStringLiteral("--service-tls")},
                                                QByteArray(), true},
                                           Mode{"Encrypted",
                                                {QStringLiteral("--backup-password"), QStringLiteral("secret 密码")},
                                                QByteArray("secret 密码"), true}),
                         [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });

// The failures a phone reports, as the stock host sees them: each ends without "Backup
// Successful." and says why; a backup stopped midway leaves Status.plist unfinished.
TEST_F(BackupServiceTest, FailureSwitchesEndTheBackupAsAPhoneDoes)
{
    if (stockHost().isEmpty())
        GTEST_SKIP() << "idevicebackup2 (libimobiledevice-utils) is not installed";
    writeImage();
    struct Case {
        QStringList phoneArgs;
        QStringList hostArgs;
        QString says;
    };
    const QStringList full = {QStringLiteral("backup"), QStringLiteral("--full")};
    const Case cases[] = {
        {{QStringLiteral("--backup-no-space")}, full, QStringLiteral("ErrorCode 105:")},
        {{QStringLiteral("--backup-error-after"), QStringLiteral("3")}, full, QStringLiteral("ErrorCode 102:")},
        {{QStringLiteral("--backup-disconnect-after"), QStringLiteral("3")}, full, QStringLiteral("Backup Failed")},
        // The password is the phone's owner's business: ChangePassword is refused.
        {{}, {QStringLiteral("encryption"), QStringLiteral("on"), QStringLiteral("pw")},
         QStringLiteral("Could not enable backup encryption.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phoneArgs.join(QLatin1Char(' ')).toStdString() + " / " + c.hostArgs.join(QLatin1Char(' ')).toStdString());
        QDir(backups_).removeRecursively();
        QDir().mkpath(backups_);
        FakePhoneProcess phone;
        ASSERT_TRUE(phone.start(phoneDir_, QStringList{QStringLiteral("--containers")} + c.phoneArgs))
            << phone.error().toStdString();
        const HostRun run = runStockHost(c.hostArgs + QStringList{backups_});
        EXPECT_TRUE(run.output.contains(c.says)) << run.output.toStdString();
        EXPECT_FALSE(run.output.contains(QStringLiteral("Successful"))) << run.output.toStdString();
        if (c.phoneArgs.contains(QStringLiteral("--backup-error-after"))) {
            EXPECT_TRUE(run.output.contains(QStringLiteral("Received 4 files from device.")))
                << "Status.plist and three files: " << run.output.toStdString();
            QFile status(backupFolder() + QStringLiteral("/Status.plist"));
            ASSERT_TRUE(status.open(QIODevice::ReadOnly));
            const QByteArray bytes = status.readAll();
            plist_t root = nullptr;
            plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
            plist_t state = root ? plist_dict_get_item(root, "SnapshotState") : nullptr;
            char* text = nullptr;
            if (state)
                plist_get_string_val(state, &text);
            EXPECT_STREQ(text, "new");
            free(text);
            plist_free(root);
        }
    }
}

// --backup-hostile-path: the phone names a path outside the backup folder in each kind of
// message and then finishes the backup. The stock host follows such a path (which is why
// Chatvane's host must not): it writes the file and folder beside the backups folder and
// takes the victim file in; the backup itself still succeeds.
TEST_F(BackupServiceTest, AHostilePhoneNamesAPathOutsideTheBackupFolderInEveryMessage)
{
    if (stockHost().isEmpty())
        GTEST_SKIP() << "idevicebackup2 (libimobiledevice-utils) is not installed";
    writeImage();
    const QString outside = tmp_.path() + QStringLiteral("/outside");
    QFile victim(outside + QStringLiteral(".victim"));
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("victim\n");
    victim.close();
    ASSERT_TRUE(startPhone({QStringLiteral("--containers"), QStringLiteral("--backup-hostile-path"),
                            QStringLiteral("../outside")}));
    const HostRun run = runStockHost({QStringLiteral("backup"), QStringLiteral("--full"), backups_});
    EXPECT_TRUE(run.output.contains(QStringLiteral("Backup Successful."))) << run.output.toStdString();
    QFile written(outside);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "uploaded to the path named";
    EXPECT_EQ(written.readAll(), QByteArray("hostile\n"));
    EXPECT_TRUE(QFileInfo(outside + QStringLiteral(".dir")).isDir()) << "a folder made there";
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral(".victim"))) << "moved away (and asked to remove)";
    for (const QString& taken : {QStringLiteral("/copied"), QStringLiteral("/stolen")}) {
        QFile file(backupFolder() + taken);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << taken.toStdString();
        EXPECT_EQ(file.readAll(), QByteArray("victim\n"));
    }
}

// --backup-purge: a phone short of room on the computer first asks it to purge, asks for
// the free space again and then gives up with ErrorCode 105. Driven through the stock
// mobilebackup2 calls (the stock 1.3 host itself never answers a purge request).
TEST_F(BackupServiceTest, ShortOfSpaceANewerPhoneAsksToPurgeThenGivesUp)
{
    writeImage();
    ASSERT_TRUE(startPhone({QStringLiteral("--containers"), QStringLiteral("--backup-purge")}));
    PhoneClient client;
    ASSERT_EQ(client.open(kUdid, "com.apple.afc"), "");
    lockdownd_service_descriptor_t descriptor = nullptr;
    ASSERT_EQ(lockdownd_start_service_with_escrow_bag(client.lockdown, "com.apple.mobilebackup2", &descriptor),
              LOCKDOWN_E_SUCCESS);
    mobilebackup2_client_t backup = nullptr;
    ASSERT_EQ(mobilebackup2_client_new(client.device, descriptor, &backup), MOBILEBACKUP2_E_SUCCESS);
    lockdownd_service_descriptor_free(descriptor);
    double versions[] = {2.0, 2.1};
    double chosen = 0;
    ASSERT_EQ(mobilebackup2_version_exchange(backup, versions, 2, &chosen), MOBILEBACKUP2_E_SUCCESS);
    EXPECT_EQ(chosen, 2.1);
    plist_t options = plist_new_dict();
    plist_dict_set_item(options, "ForceFullBackup", plist_new_bool(1));
    ASSERT_EQ(mobilebackup2_send_request(backup, "Backup", kUdid.c_str(), kUdid.c_str(), options),
              MOBILEBACKUP2_E_SUCCESS);
    plist_free(options);

    QStringList seen;
    uint64_t errorCode = 0;
    for (int i = 0; i < 10; ++i) {
        plist_t message = nullptr;
        char* name = nullptr;
        ASSERT_EQ(mobilebackup2_receive_message(backup, &message, &name), MOBILEBACKUP2_E_SUCCESS);
        seen << QString::fromUtf8(name);
        const std::string what = name;
        free(name);
        if (what == "DLMessageGetFreeDiskSpace") {
            plist_t space = plist_new_uint(1000);  // far too little
            mobilebackup2_send_status_response(backup, 0, nullptr, space);
            plist_free(space);
        } else if (what == "DLMessagePurgeDiskSpace") {
            plist_t empty = plist_new_dict();
            mobilebackup2_send_status_response(backup, -1, "Operation not supported", empty);
            plist_free(empty);
        } else {
            plist_t code = plist_dict_get_item(plist_array_get_item(message, 1), "ErrorCode");
            if (code)
                plist_get_uint_val(code, &errorCode);
            plist_free(message);
            break;
        }
        plist_free(message);
    }
    EXPECT_EQ(seen, QStringList({QStringLiteral("DLMessageGetFreeDiskSpace"), QStringLiteral("DLMessagePurgeDiskSpace"),
                                 QStringLiteral("DLMessageGetFreeDiskSpace"), QStringLiteral("DLMessageProcessMessage")}));
    EXPECT_EQ(errorCode, 105u);
    mobilebackup2_client_free(backup);
}

std::string pemOf(plist_t record, const char* key)
{
    plist_t node = plist_dict_get_item(record, key);
    char* bytes = nullptr;
    uint64_t length = 0;
    if (node && plist_get_node_type(node) == PLIST_DATA)
        plist_get_data_val(node, &bytes, &length);
    std::string out = bytes ? std::string(bytes, length) : std::string();
    free(bytes);
    return out;
}

struct X509Free {
    void operator()(X509* c) const { X509_free(c); }
};
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

std::unique_ptr<X509, X509Free> certOf(const std::string& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return std::unique_ptr<X509, X509Free>(cert);
}

std::unique_ptr<EVP_PKEY, KeyFree> keyOf(const std::string& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return std::unique_ptr<EVP_PKEY, KeyFree>(key);
}

// TLS handshake on a fresh connection to a TLS service of the phone, the client presenting
// `cert`; true when the phone admits it.
bool handshakeWith(PhoneClient& client, X509* cert, EVP_PKEY* key)
{
    lockdownd_service_descriptor_t descriptor = nullptr;
    if (lockdownd_start_service(client.lockdown, "com.apple.afc", &descriptor) != LOCKDOWN_E_SUCCESS)
        return false;
    idevice_connection_t conn = nullptr;
    const bool connected = idevice_connect(client.device, descriptor->port, &conn) == IDEVICE_E_SUCCESS;
    lockdownd_service_descriptor_free(descriptor);
    int fd = -1;
    if (!connected || idevice_connection_get_fd(conn, &fd) != IDEVICE_E_SUCCESS)
        return false;
    // libusbmuxd hands out a non-blocking socket; the handshake here waits on it.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_security_level(context, 0);
    SSL_CTX_use_certificate(context, cert);
    SSL_CTX_use_PrivateKey(context, key);
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    // Admitted when a request is answered: with TLS 1.3 the phone checks the client's
    // certificate after the client has finished its part of the handshake.
    bool admitted = SSL_connect(ssl) == 1;
    if (admitted) {
        unsigned char request[40] = {};  // GET_DEVINFO: magic, lengths 40, packet 1, operation 0xB
        memcpy(request, "CFA6LPAA", 8);
        request[8] = 40;
        request[16] = 40;
        request[24] = 1;
        request[32] = 0xB;
        unsigned char reply[40];
        admitted = SSL_write(ssl, request, sizeof request) == int(sizeof request)
                   && SSL_read(ssl, reply, sizeof reply) > 0 && memcmp(reply, "CFA6LPAA", 8) == 0;
    }
    ERR_clear_error();
    SSL_free(ssl);
    SSL_CTX_free(context);
    idevice_disconnect(conn);
    return admitted;
}

// The pair record's host certificate names its issuer and chains to the record's root
// (as `openssl verify -CAfile root.pem host.pem` checks), so a client presenting it is
// admitted; a certificate of another root is not.
TEST_F(FakePhoneTest, ThePairRecordsHostCertificateChainsToItsRootAndIsAdmitted)
{
    ASSERT_TRUE(QDir().mkpath(phonePath(QStringLiteral("private/var/mobile/Media"))));
    ASSERT_TRUE(startPhone({QStringLiteral("--tls"), QStringLiteral("--service-tls")}));
    char* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(usbmuxd_read_pair_record(kUdid.c_str(), &data, &size), 0);
    plist_t record = nullptr;
    plist_from_memory(data, size, &record);
    free(data);
    ASSERT_TRUE(record);
    const auto root = certOf(pemOf(record, "RootCertificate"));
    const auto host = certOf(pemOf(record, "HostCertificate"));
    const auto hostKey = keyOf(pemOf(record, "HostPrivateKey"));
    const auto rootKey = keyOf(pemOf(record, "RootPrivateKey"));
    EXPECT_FALSE(pemOf(record, "EscrowBag").empty()) << "the escrow bag a paired computer keeps";
    plist_free(record);
    ASSERT_TRUE(root && host && hostKey && rootKey);
    EXPECT_GT(X509_NAME_entry_count(X509_get_subject_name(host.get())), 0);
    EXPECT_EQ(X509_NAME_cmp(X509_get_issuer_name(host.get()), X509_get_subject_name(root.get())), 0);

    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, root.get());
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, store, host.get(), nullptr);
    EXPECT_EQ(X509_verify_cert(ctx), 1) << X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx));
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);

    PhoneClient client;
    ASSERT_EQ(client.open(kUdid, "com.apple.afc"), "");
    EXPECT_TRUE(handshakeWith(client, host.get(), hostKey.get())) << "the host certificate";
    EXPECT_TRUE(handshakeWith(client, root.get(), rootKey.get())) << "the root certificate, as libimobiledevice 1.3";

    // A self-made certificate of another root is refused.
    std::unique_ptr<EVP_PKEY, KeyFree> otherKey(EVP_RSA_gen(2048));
    std::unique_ptr<X509, X509Free> other(X509_new());
    X509_set_version(other.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(other.get()), 9);
    X509_gmtime_adj(X509_getm_notBefore(other.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(other.get()), 3600);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(other.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Host"), -1, -1, 0);
    X509_set_issuer_name(other.get(), X509_get_subject_name(other.get()));
    X509_set_pubkey(other.get(), otherKey.get());
    X509_sign(other.get(), otherKey.get(), EVP_sha256());
    EXPECT_FALSE(handshakeWith(client, other.get(), otherKey.get()));
}

// The backup service starts only with the pair record's escrow bag; the notification proxy
// answers Shutdown with ProxyDeath (a host that posted waits for it); the sync lock is held
// by one file-service client at a time until it unlocks.
TEST_F(FakePhoneTest, BackupServiceNeedsTheEscrowBagAndTheSyncServicesAnswer)
{
    ASSERT_TRUE(QDir().mkpath(phonePath(QStringLiteral("private/var/mobile/Media"))));
    ASSERT_TRUE(startPhone({QStringLiteral("--no-afc2")}));
    PhoneClient first;
    ASSERT_EQ(first.open(kUdid, "com.apple.afc"), "");
    lockdownd_service_descriptor_t descriptor = nullptr;
    EXPECT_EQ(lockdownd_start_service(first.lockdown, "com.apple.mobilebackup2", &descriptor),
              LOCKDOWN_E_ESCROW_LOCKED);
    lockdownd_service_descriptor_free(descriptor);
    descriptor = nullptr;
    ASSERT_EQ(lockdownd_start_service_with_escrow_bag(first.lockdown, "com.apple.mobilebackup2", &descriptor),
              LOCKDOWN_E_SUCCESS);
    lockdownd_service_descriptor_free(descriptor);
    descriptor = nullptr;

    ASSERT_EQ(lockdownd_start_service(first.lockdown, NP_SERVICE_NAME, &descriptor), LOCKDOWN_E_SUCCESS);
    property_list_service_client_t np = nullptr;
    ASSERT_EQ(property_list_service_client_new(first.device, descriptor, &np), PROPERTY_LIST_SERVICE_E_SUCCESS);
    lockdownd_service_descriptor_free(descriptor);
    for (const char* command : {"ObserveNotification", "PostNotification", "Shutdown"}) {
        plist_t message = plist_new_dict();
        plist_dict_set_item(message, "Command", plist_new_string(command));
        plist_dict_set_item(message, "Name", plist_new_string(NP_SYNC_WILL_START));
        EXPECT_EQ(property_list_service_send_xml_plist(np, message), PROPERTY_LIST_SERVICE_E_SUCCESS);
        plist_free(message);
    }
    plist_t answer = nullptr;
    ASSERT_EQ(property_list_service_receive_plist_with_timeout(np, &answer, 10000), PROPERTY_LIST_SERVICE_E_SUCCESS);
    plist_t command = plist_dict_get_item(answer, "Command");
    char* text = nullptr;
    if (command)
        plist_get_string_val(command, &text);
    EXPECT_STREQ(text, "ProxyDeath");
    free(text);
    plist_free(answer);
    property_list_service_client_free(np);

    PhoneClient second;
    ASSERT_EQ(second.open(kUdid, "com.apple.afc"), "");
    uint64_t mine = 0;
    uint64_t theirs = 0;
    ASSERT_EQ(afc_file_open(first.afc, "/com.apple.itunes.lock_sync", AFC_FOPEN_RW, &mine), AFC_E_SUCCESS)
        << "every phone has the sync lock";
    ASSERT_EQ(afc_file_open(second.afc, "/com.apple.itunes.lock_sync", AFC_FOPEN_RW, &theirs), AFC_E_SUCCESS);
    EXPECT_EQ(afc_file_lock(first.afc, mine, AFC_LOCK_EX), AFC_E_SUCCESS);
    EXPECT_EQ(afc_file_lock(second.afc, theirs, AFC_LOCK_EX), AFC_E_OP_WOULD_BLOCK);
    EXPECT_EQ(afc_file_lock(first.afc, mine, AFC_LOCK_UN), AFC_E_SUCCESS);
    EXPECT_EQ(afc_file_lock(second.afc, theirs, AFC_LOCK_EX), AFC_E_SUCCESS);
    // A client that goes away gives its lock up.
    afc_client_free(second.afc);
    second.afc = nullptr;
    lockdownd_client_free(second.lockdown);
    second.lockdown = nullptr;
    bool released = false;
    for (int i = 0; i < 100 && !released; ++i) {
        released = afc_file_lock(first.afc, mine, AFC_LOCK_EX) == AFC_E_SUCCESS;
        if (!released)
            QThread::msleep(20);
    }
    EXPECT_TRUE(released);
    afc_file_close(first.afc, mine);
}

}  // namespace
