/*
 * Serves the installation proxy for one phone over one connection. After the optional service TLS,
 * it loops reading requests of at most 1 MiB. It answers Browse with the apps found under the
 * phone's root and refuses every other command. The loop ends when a receive or send fails.
 */
#include "Sessions.h"

#include "PhoneImage.h"
#include "Wire.h"

namespace fakephone {

// com.apple.mobile.installation_proxy, as far as a backup host uses it: "Browse" lists the
// apps (each with its CFBundleIdentifier), in one "BrowsingApplications" status, then
// "Complete". Other commands are refused.
void serveInstallationProxy(Hub& hub, Connection& conn, const Phone& phone)
{
    // If the TLS setup fails, no request is read.
    if (!startServiceTls(hub, conn))
        return;
    for (;;) {
        Plist request;
        if (!receiveServicePlist(conn, &request, 1u << 20))
            return;
        const std::string command = dictString(request.get(), "Command");
        // Unknown commands get an Error together with Status Complete, and the loop keeps serving.
        if (command != "Browse") {
            Plist error(plist_new_dict());
            plist_dict_set_item(error.get(), "Error", plist_new_string("UnknownCommand"));
            plist_dict_set_item(error.get(), "Status", plist_new_string("Complete"));
            if (!sendServicePlist(conn, error.get(), false))
                return;
            continue;
        }
        // All apps go out in one batch, so CurrentIndex is 0 and CurrentAmount equals Total; an
        // empty list still gets a status message and then Complete.
        const QStringList apps = phoneApps(phone.root);
        Plist list(plist_new_dict());
        plist_t current = plist_new_array();
        for (const QString& app : apps) {
            plist_t entry = plist_new_dict();
            plist_dict_set_item(entry, "CFBundleIdentifier", plist_new_string(app.toUtf8().constData()));
            plist_dict_set_item(entry, "ApplicationType", plist_new_string("User"));
            plist_array_append_item(current, entry);
        }
        plist_dict_set_item(list.get(), "CurrentAmount", plist_new_uint(uint64_t(apps.size())));
        plist_dict_set_item(list.get(), "CurrentIndex", plist_new_uint(0));
        plist_dict_set_item(list.get(), "CurrentList", current);
        plist_dict_set_item(list.get(), "Status", plist_new_string("BrowsingApplications"));
        plist_dict_set_item(list.get(), "Total", plist_new_uint(uint64_t(apps.size())));
        Plist complete(plist_new_dict());
        plist_dict_set_item(complete.get(), "Status", plist_new_string("Complete"));
        if (!sendServicePlist(conn, list.get(), false) || !sendServicePlist(conn, complete.get(), false))
            return;
    }
}

}  // namespace fakephone
