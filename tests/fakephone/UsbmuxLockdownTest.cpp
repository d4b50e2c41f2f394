// fakephone's usbmux and lockdownd sides, driven by the stock libimobiledevice clients.
#include "FakePhoneTestBase.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <plist/plist.h>
#include <usbmuxd.h>

#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>
#include <set>

using namespace testsupport;

namespace {

// Asks lockdownd for a top-level value (null domain) and returns it only if it is a string. A
// missing or non-string value gives "", so a caller can tell a missing key from an error only
// through *error.
std::string stringValue(lockdownd_client_t client, const char* key, lockdownd_error_t* error = nullptr)
{
    plist_t node = nullptr;
    const lockdownd_error_t e = lockdownd_get_value(client, nullptr, key, &node);
    if (error)
        *error = e;
    std::string out;
    if (node && plist_get_node_type(node) == PLIST_STRING) {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        // The copy from plist_get_string_val belongs to the caller, hence the free.
        out = text ? text : "";
        free(text);
    }
    if (node)
        plist_free(node);
    return out;
}

// Returns the HostID of the pair record the usbmux side holds for udid. It gives "" when there is
// no record, the data does not parse, or the key is missing or not a string.
std::string hostIdFromPairRecord(const std::string& udid)
{
    char* data = nullptr;
    uint32_t size = 0;
    if (usbmuxd_read_pair_record(udid.c_str(), &data, &size) != 0)
        return std::string();
    plist_t record = nullptr;
    // record is checked for null before use, so unparsable data ends as an empty host.
    plist_from_memory(data, size, &record);
    free(data);
    std::string host;
    plist_t node = record ? plist_dict_get_item(record, "HostID") : nullptr;
    if (node && plist_get_node_type(node) == PLIST_STRING) {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        host = text ? text : "";
        free(text);
    }
    if (record)
        plist_free(record);
    return host;
}

// UDID of the first phone, shared by every test that connects to it.
const std::string kUdid1 = fakePhoneUdid(1).toStdString();

// A lockdown connection to the first phone, with no session yet, and the HostID of the pair
// record the phone hands out.
struct Lockdown {
    idevice_t device = nullptr;
    lockdownd_client_t client = nullptr;
    std::string host;
    ~Lockdown()
    {
        if (client)
            lockdownd_client_free(client);
        if (device)
            idevice_free(device);
    }
    // Empty when connected, else what failed.
    std::string open()
    {
        // The pair record is fetched first: without it there is no HostID to start a session with,
        // and the device is not opened at all.
        host = hostIdFromPairRecord(kUdid1);
        if (host.empty())
            return "no pair record";
        if (idevice_new_with_options(&device, kUdid1.c_str(), IDEVICE_LOOKUP_USBMUX) != IDEVICE_E_SUCCESS)
            return "no device";
        // lockdownd_client_new does no handshake, so each test can send StartSession itself with
        // the host ID it chooses.
        return lockdownd_client_new(device, &client, "tests") == LOCKDOWN_E_SUCCESS ? "" : "no lockdown";
    }
};

}  // namespace

TEST_F(FakePhoneTest, StopsCleanlyOnSigtermWhileClientsAreConnected)
{
    ASSERT_TRUE(startPhone());
    PhoneClient client;
    // client stays connected through stop(); its destructor runs only at the end of the test,
    // after the phone has gone.
    ASSERT_EQ(client.open(kUdid1, "com.apple.afc2"), "");
    // The client's lockdown and file-service sockets are still open; the threads serving
    // them must be cut and the program must end with status 0.
    EXPECT_EQ(phone_.stop(), 0);
}

TEST_F(FakePhoneTest, RejectsABadCommandLine)
{
    QProcess process;
    // Only --phone is given; the program must refuse this with exit code 2 and its usage text.
    process.start(binDir() + QStringLiteral("/fakephone"), {QStringLiteral("--phone"), phoneDir_});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardError().contains("usage: fakephone"));
}

TEST_F(FakePhoneTest, ListsOnePhoneOrTwoWithDistinctIds)
{
    // The second phone needs a folder of its own, made before any phone starts.
    ASSERT_TRUE(QDir().mkpath(tmp_.path() + QStringLiteral("/second")));
    struct Case {
        QStringList extra;
        std::set<std::string> udids;
    };
    const Case cases[] = {
        {{}, {kUdid1}},
        {{QStringLiteral("--second-phone"), tmp_.path() + QStringLiteral("/second")},
         {kUdid1, fakePhoneUdid(2).toStdString()}},
    };
    for (const Case& c : cases) {
        // Each case has its own process, whose start() exports its port, so the list below comes
        // from the phone just started.
        FakePhoneProcess phone;
        ASSERT_TRUE(phone.start(phoneDir_, c.extra)) << phone.error().toStdString();
        usbmuxd_device_info_t* list = nullptr;
        const int count = usbmuxd_get_device_list(&list);
        // The count must match exactly, so a phone listed twice or an extra phone fails here.
        ASSERT_EQ(count, static_cast<int>(c.udids.size()));
        std::set<std::string> udids;
        std::set<uint32_t> handles;
        for (int i = 0; i < count; ++i) {
            udids.insert(list[i].udid);
            handles.insert(list[i].handle);
            EXPECT_GT(list[i].handle, 0u);
            EXPECT_EQ(list[i].product_id, 0x12a8);
            EXPECT_EQ(list[i].conn_type, CONNECTION_TYPE_USB);
        }
        usbmuxd_device_list_free(&list);
        EXPECT_EQ(udids, c.udids);
        // With two phones, a set holding only one handle would mean both share it.
        EXPECT_EQ(handles.size(), c.udids.size());
        // Stopping inside the loop ends this phone, and checks its exit code, before the next case
        // starts another and overwrites the address.
        EXPECT_EQ(phone.stop(), 0);
    }
}

TEST_F(FakePhoneTest, HandshakeGivesAPlaintextSessionAndTheDetailValues)
{
    ASSERT_TRUE(startPhone());
    PhoneClient client;
    ASSERT_EQ(client.open(kUdid1, "com.apple.afc2"), "");

    char* type = nullptr;
    // The type reported must be the lockdown service name.
    ASSERT_EQ(lockdownd_query_type(client.lockdown, &type), LOCKDOWN_E_SUCCESS);
    EXPECT_STREQ(type, "com.apple.mobile.lockdown");
    free(type);

    // Each value is compared as a string; a key the phone does not answer gives "" and fails with
    // the key's name printed.
    const std::pair<const char*, std::string> expected[] = {
        {"DeviceName", "Chatvane Test Phone"},
        {"DeviceClass", "iPhone"},
        {"ProductType", "iPhone10,3"},
        {"ProductVersion", "12.4.1"},
        {"UniqueDeviceID", kUdid1},
        {"SerialNumber", "F2LCV0000001"},
        {"ActivationState", "Activated"},
        {"BasebandVersion", "5.70.01"},
        {"BuildVersion", "16G102"},
        {"FirmwareVersion", "iBoot-4513.270.2"},
        {"InternationalMobileEquipmentIdentity", "356000000000001"},
        {"IntegratedCircuitCardIdentity", "8986000000000000001"},
        {"InternationalMobileSubscriberIdentity", "460000000000001"},
        {"ModelNumber", "MQA52"},
        {"PhoneNumber", "+86 138 0000 0001"},
        {"SIMStatus", "kCTSIMSupportSIMStatusReady"},
    };
    for (const auto& kv : expected)
        EXPECT_EQ(stringValue(client.lockdown, kv.first), kv.second) << kv.first;

    // e starts as an error, so the check below proves the call really set it to success.
    lockdownd_error_t e = LOCKDOWN_E_UNKNOWN_ERROR;
    EXPECT_EQ(stringValue(client.lockdown, "NoSuchKey", &e), "");
    EXPECT_EQ(e, LOCKDOWN_E_SUCCESS) << "an absent value is answered without Value, not with an error";
}

TEST_F(FakePhoneTest, ValidatesPairingAndChecksTheHostOfASession)
{
    ASSERT_TRUE(startPhone());
    const std::string host = hostIdFromPairRecord(kUdid1);
    ASSERT_FALSE(host.empty());
    EXPECT_TRUE(hostIdFromPairRecord("0000000000000000000000000000000000000000").empty());

    idevice_t device = nullptr;
    ASSERT_EQ(idevice_new_with_options(&device, kUdid1.c_str(), IDEVICE_LOOKUP_USBMUX), IDEVICE_E_SUCCESS);
    lockdownd_client_t client = nullptr;
    ASSERT_EQ(lockdownd_client_new(device, &client, "tests"), LOCKDOWN_E_SUCCESS);
    // Pairing is checked on a connection that has no session yet.
    EXPECT_EQ(lockdownd_validate_pair(client, nullptr), LOCKDOWN_E_SUCCESS);

    char* session = nullptr;
    // ssl starts at 1, so the later check for 0 shows the phone turned TLS off rather than leaving
    // the variable untouched.
    int ssl = 1;
    // The wrong host ID is refused first on the same connection, showing that one refusal does not
    // end the connection.
    EXPECT_EQ(lockdownd_start_session(client, "NOT-OUR-HOST", &session, &ssl), LOCKDOWN_E_INVALID_HOST_ID);
    ASSERT_EQ(lockdownd_start_session(client, host.c_str(), &session, &ssl), LOCKDOWN_E_SUCCESS);
    EXPECT_EQ(ssl, 0);
    ASSERT_NE(session, nullptr);
    const std::string id = session;
    free(session);
    EXPECT_EQ(lockdownd_stop_session(client, id.c_str()), LOCKDOWN_E_SUCCESS);
    // Stopping the same session a second time must fail, so the phone forgets a session ID once it
    // is stopped.
    EXPECT_NE(lockdownd_stop_session(client, id.c_str()), LOCKDOWN_E_SUCCESS) << "the session is over";
    lockdownd_client_free(client);
    idevice_free(device);
}

TEST_F(FakePhoneTest, AnswersARequestWhoseTextHoldsANulByteAndGoesOn)
{
    ASSERT_TRUE(startPhone());
    idevice_t device = nullptr;
    ASSERT_EQ(idevice_new_with_options(&device, kUdid1.c_str(), IDEVICE_LOOKUP_USBMUX), IDEVICE_E_SUCCESS);
    lockdownd_client_t client = nullptr;
    ASSERT_EQ(lockdownd_client_new(device, &client, "tests"), LOCKDOWN_E_SUCCESS);

    // libplist keeps the NUL inside the string; its plain string getter aborts on such text.
    const char xml[] = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                       "<key>Request</key><string>Get\0Value</string></dict></plist>";
    plist_t request = nullptr;
    // sizeof xml - 1 drops only the array's final terminator and keeps the NUL inside
    // "Get\0Value", so the whole string is parsed.
    plist_from_xml(xml, sizeof xml - 1, &request);
    ASSERT_NE(request, nullptr);
    ASSERT_EQ(lockdownd_send(client, request), LOCKDOWN_E_SUCCESS);
    plist_free(request);
    plist_t answer = nullptr;
    // A request the phone cannot handle must get an Error reply instead of a closed connection.
    ASSERT_EQ(lockdownd_receive(client, &answer), LOCKDOWN_E_SUCCESS) << "the phone must answer, not die";
    const plist_t error = plist_dict_get_item(answer, "Error");
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(plist_get_string_ptr(error, nullptr), "InvalidRequest");
    plist_free(answer);

    EXPECT_EQ(stringValue(client, "DeviceName"), "Chatvane Test Phone") << "the session goes on";
    lockdownd_client_free(client);
    idevice_free(device);
}

TEST_F(FakePhoneTest, StartsTheFileServicesAJailbrokenPhoneOffers)
{
    struct Case {
        const char* name;
        QStringList extra;
        const char* service;
        lockdownd_error_t expected;
    };
    // With --no-afc2 only the plain file service is offered; an unknown name is refused in every
    // mode shown here.
    const Case cases[] = {
        {"jailbroken afc2", {}, "com.apple.afc2", LOCKDOWN_E_SUCCESS},
        {"jailbroken afc", {}, "com.apple.afc", LOCKDOWN_E_SUCCESS},
        {"stock afc2", {QStringLiteral("--no-afc2")}, "com.apple.afc2", LOCKDOWN_E_INVALID_SERVICE},
        {"stock afc", {QStringLiteral("--no-afc2")}, "com.apple.afc", LOCKDOWN_E_SUCCESS},
        {"unknown", {}, "com.example.none", LOCKDOWN_E_INVALID_SERVICE},
    };
    for (const Case& c : cases) {
        FakePhoneProcess phone;
        ASSERT_TRUE(phone.start(phoneDir_, c.extra)) << phone.error().toStdString();
        PhoneClient client;
        // The text result is ignored: each case checks serviceError and whether a client was made,
        // so an expected refusal does not fail the test.
        client.open(kUdid1, c.service);
        EXPECT_EQ(client.serviceError, c.expected) << c.name;
        // afc is set only when the service started and the client was created, so it must follow
        // the expected result.
        EXPECT_EQ(client.afc != nullptr, c.expected == LOCKDOWN_E_SUCCESS) << c.name;
    }
}

TEST_F(FakePhoneTest, AServicePortTakesOneConnectionOnly)
{
    ASSERT_TRUE(startPhone());
    PhoneClient client;
    ASSERT_EQ(client.open(kUdid1, "com.apple.afc"), "");
    lockdownd_service_descriptor_t descriptor = nullptr;
    // A second service is started on the same session, which gives a port no client has connected
    // to yet.
    ASSERT_EQ(lockdownd_start_service(client.lockdown, "com.apple.afc2", &descriptor), LOCKDOWN_E_SUCCESS);
    afc_client_t first = nullptr;
    afc_client_t second = nullptr;
    EXPECT_EQ(afc_client_new(client.device, descriptor, &first), AFC_E_SUCCESS);
    // A second connection to the same descriptor's port must fail, because each started service
    // port accepts one client.
    EXPECT_NE(afc_client_new(client.device, descriptor, &second), AFC_E_SUCCESS);
    if (first)
        afc_client_free(first);
    if (second)
        afc_client_free(second);
    lockdownd_service_descriptor_free(descriptor);
}

TEST_F(FakePhoneTest, ServesOnALocalSocketAsUsbmuxdDoesAndNeverReplacesAnOrdinaryFile)
{
    // The socket path lies inside the test's temporary folder, so the test touches nothing outside
    // it.
    const QString path = tmp_.path() + QStringLiteral("/usbmuxd");
    const QString fakephone = binDir() + QStringLiteral("/fakephone");

    // An ordinary file at the path is left alone and the program says why.
    ASSERT_TRUE(testsupport::writeFile(path, "keep"));
    QProcess refused;
    // --socket makes the program listen on a local socket at path instead of a TCP port.
    refused.start(fakephone, {QStringLiteral("--socket"), path, QStringLiteral("--phone"), phoneDir_});
    ASSERT_TRUE(refused.waitForFinished(10000));
    // Exit code 1 here is distinct from the 2 given for a bad command line.
    EXPECT_EQ(refused.exitCode(), 1);
    EXPECT_TRUE(refused.readAllStandardError().contains("cannot listen"));
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep"));
    kept.close();
    ASSERT_TRUE(QFile::remove(path));

    QProcess phone;
    phone.start(fakephone, {QStringLiteral("--socket"), path, QStringLiteral("--phone"), phoneDir_});
    // In socket mode the first output line is the socket path, not a port number.
    ASSERT_TRUE(phone.waitForReadyRead(10000));
    EXPECT_EQ(phone.readLine().trimmed(), path.toUtf8());
    // The old address is put back right after the listing, so later tests in this process find it
    // unchanged.
    const QByteArray before = qgetenv("USBMUXD_SOCKET_ADDRESS");
    // The UNIX: prefix makes the usbmux library connect to a local socket path instead of
    // host:port.
    qputenv("USBMUXD_SOCKET_ADDRESS", "UNIX:" + path.toUtf8());
    usbmuxd_device_info_t* list = nullptr;
    const int count = usbmuxd_get_device_list(&list);
    // The UDID is copied before the list is freed, and is read only when exactly one device came
    // back.
    std::string udid = count == 1 ? list[0].udid : "";
    usbmuxd_device_list_free(&list);
    qputenv("USBMUXD_SOCKET_ADDRESS", before);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(udid, kUdid1);

    // After terminate the program must exit with status 0.
    phone.terminate();
    ASSERT_TRUE(phone.waitForFinished(10000));
    EXPECT_EQ(phone.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(path));  // the socket goes with the program
}

// --tls: the session goes on over TLS with the pair record fakephone hands out, a session
// ends back in plain text, and a host that is not paired gets no session.
TEST_F(FakePhoneTest, TlsSessionsUseThePairRecordAndEndInPlainText)
{
    ASSERT_TRUE(startPhone({QStringLiteral("--tls")}));
    Lockdown lockdown;
    ASSERT_EQ(lockdown.open(), "");
    lockdownd_client_t client = lockdown.client;
    const std::string& host = lockdown.host;
    char* session = nullptr;
    int ssl = 0;
    // ssl starts at 0, so the later check for 1 proves the phone turned TLS on.
    EXPECT_EQ(lockdownd_start_session(client, "NOT-OUR-HOST", &session, &ssl), LOCKDOWN_E_INVALID_HOST_ID);
    ASSERT_EQ(lockdownd_start_session(client, host.c_str(), &session, &ssl), LOCKDOWN_E_SUCCESS);
    EXPECT_EQ(ssl, 1);
    // This value is read over TLS, showing requests keep working after the switch.
    EXPECT_EQ(stringValue(client, "DeviceName"), "Chatvane Test Phone");
    const std::string id = session;
    free(session);
    EXPECT_EQ(lockdownd_stop_session(client, id.c_str()), LOCKDOWN_E_SUCCESS);
    EXPECT_EQ(stringValue(client, "ProductVersion"), "12.4.1") << "plain text again after the session";

    // --service-tls: the file service is reached through TLS as well.
    FakePhoneProcess both;
    // A second process starts while the first still runs; its start() overwrites
    // USBMUXD_SOCKET_ADDRESS, so the PhoneClient below talks to this one.
    ASSERT_TRUE(both.start(phoneDir_, {QStringLiteral("--tls"), QStringLiteral("--service-tls")}))
        << both.error().toStdString();
    // Written straight into the phone folder, which both processes serve.
    writePhoneFile(QStringLiteral("f.txt"), "tls");
    PhoneClient afcClient;
    ASSERT_EQ(afcClient.open(kUdid1, "com.apple.afc2"), "");
    QByteArray bytes;
    EXPECT_EQ(readWholeFile(afcClient.afc, "/f.txt", &bytes), AFC_E_SUCCESS);
    EXPECT_EQ(bytes, QByteArray("tls"));
}

// --ios before 7: a session is refused until the pair record has been validated on the
// connection; the version is the one given.
TEST_F(FakePhoneTest, AnOlderPhoneWantsItsPairRecordValidatedBeforeASession)
{
    ASSERT_TRUE(startPhone({QStringLiteral("--ios"), QStringLiteral("6.1.3"), QStringLiteral("--tls")}));
    Lockdown lockdown;
    ASSERT_EQ(lockdown.open(), "");
    lockdownd_client_t client = lockdown.client;
    const std::string& host = lockdown.host;
    EXPECT_EQ(stringValue(client, "ProductVersion"), "6.1.3");
    char* session = nullptr;
    int ssl = 0;
    // Even with the right host ID, the session is refused with INVALID_HOST_ID until ValidatePair
    // has been sent on this connection.
    EXPECT_EQ(lockdownd_start_session(client, host.c_str(), &session, &ssl), LOCKDOWN_E_INVALID_HOST_ID);
    ASSERT_EQ(lockdownd_validate_pair(client, nullptr), LOCKDOWN_E_SUCCESS);
    // After validation the same host ID gets a session, and TLS is used.
    ASSERT_EQ(lockdownd_start_session(client, host.c_str(), &session, &ssl), LOCKDOWN_E_SUCCESS);
    EXPECT_EQ(ssl, 1);
    EXPECT_EQ(stringValue(client, "DeviceName"), "Chatvane Test Phone");
    // Only the session text is freed here; client and device belong to lockdown, and its
    // destructor frees them.
    free(session);
}

// A pair record with the right HostID but another pairing's root certificate: the phone
// refuses the TLS handshake that follows StartSession, and the client has no session.
TEST_F(FakePhoneTest, TlsRefusesAPairRecordWithAForeignRoot)
{
    ASSERT_TRUE(startPhone({QStringLiteral("--tls"), QStringLiteral("--foreign-pair-record")}));
    Lockdown lockdown;
    ASSERT_EQ(lockdown.open(), "");
    lockdownd_client_t client = lockdown.client;
    const std::string& host = lockdown.host;
    char* session = nullptr;
    int ssl = 0;
    // The HostID matches, so the failure comes from the TLS handshake as LOCKDOWN_E_SSL_ERROR, not
    // as a refused host.
    EXPECT_EQ(lockdownd_start_session(client, host.c_str(), &session, &ssl), LOCKDOWN_E_SSL_ERROR);
    free(session);
}

// --untrusted: no pair record and pairing pending until the time has passed; then the
// record is there and listeners hear the Paired event.
TEST_F(FakePhoneTest, UntrustedPhoneRefusesPairingUntilTrustedThenSaysPaired)
{
    // Four seconds: the first handshake must come before trust, also on a busy machine.
    ASSERT_TRUE(startPhone({QStringLiteral("--untrusted"), QStringLiteral("4")}));
    struct Heard {
        std::mutex lock;
        std::vector<usbmuxd_event_type> events;
    } heard;
    usbmuxd_subscription_context_t context = nullptr;
    // The subscription is made before any handshake, so the Paired event cannot arrive before the
    // test is listening.
    ASSERT_EQ(usbmuxd_events_subscribe(
                  &context,
                  [](const usbmuxd_event_t* event, void* user) {
                      // The callback runs on another thread, so every access to events goes
                      // through the mutex.
                      auto* h = static_cast<Heard*>(user);
                      std::lock_guard<std::mutex> guard(h->lock);
                      h->events.push_back(static_cast<usbmuxd_event_type>(event->event));
                  },
                  &heard),
              0);
    // An untrusted phone has no pair record yet.
    EXPECT_TRUE(hostIdFromPairRecord(kUdid1).empty());
    idevice_t device = nullptr;
    ASSERT_EQ(idevice_new_with_options(&device, kUdid1.c_str(), IDEVICE_LOOKUP_USBMUX), IDEVICE_E_SUCCESS);
    lockdownd_client_t client = nullptr;
    // Before trust, the handshake gets PAIRING_DIALOG_RESPONSE_PENDING instead of a session.
    EXPECT_EQ(lockdownd_client_new_with_handshake(device, &client, "tests"),
              LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING);

    const auto paired = [&heard] {
        std::lock_guard<std::mutex> guard(heard.lock);
        return std::find(heard.events.begin(), heard.events.end(), UE_DEVICE_PAIRED) != heard.events.end();
    };
    // Polls at most 200 × 50 ms = 10 s, well past the four-second trust delay.
    for (int i = 0; i < 200 && !paired(); ++i)
        QThread::msleep(50);  // the phone's trust comes by the clock; the event is what is awaited
    EXPECT_TRUE(paired());
    // heard is a local whose address the callback holds, so the subscription must end before the
    // function returns.
    usbmuxd_events_unsubscribe(context);
    EXPECT_FALSE(hostIdFromPairRecord(kUdid1).empty());
    // Once paired, the same device handle gets a full handshake.
    ASSERT_EQ(lockdownd_client_new_with_handshake(device, &client, "tests"), LOCKDOWN_E_SUCCESS);
    lockdownd_client_free(client);
    idevice_free(device);
}
