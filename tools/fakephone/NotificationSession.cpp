#include "Sessions.h"

#include "Wire.h"

#include <set>
#include <string>

namespace fakephone {

// The host observes notifications (none is ever raised here) and posts its sync
// notifications, which the phone takes; "Shutdown" ends the conversation with "ProxyDeath",
// which a host that posted waits for before it goes on.
void serveNotificationProxy(Hub& hub, Connection& conn, const Phone& phone)
{
    (void)phone;
    if (!startServiceTls(hub, conn))
        return;
    std::set<std::string> observed;
    for (;;) {
        Plist message;
        if (!receiveServicePlist(conn, &message, 1u << 16))
            return;
        const std::string command = dictString(message.get(), "Command");
        if (command == "ObserveNotification") {
            const std::string name = dictString(message.get(), "Name");
            if (!name.empty() && observed.size() < 256)
                observed.insert(name);
        } else if (command == "PostNotification") {
            continue;  // the phone takes note; nothing answers a post
        } else if (command == "Shutdown") {
            Plist death(plist_new_dict());
            plist_dict_set_item(death.get(), "Command", plist_new_string("ProxyDeath"));
            sendServicePlist(conn, death.get(), false);
            return;
        } else {
            return;  // not a notification proxy client
        }
    }
}

}  // namespace fakephone
