#pragma once
// The one database connection of the program and its named queries. The main window and
// the command line each own one and run the same operations on it.
#include "store/Database.h"

namespace store {

struct RecordStore {
    Connection UniC1;
    Query UniQ1{UniC1, QStringLiteral("UniQ1")};        // messages of one friend, search results
    Query UniQPic1{UniC1, QStringLiteral("UniQPic1")};  // picture messages of one friend
    Query UniQ2{UniC1, QStringLiteral("UniQ2")};        // friend list for the contact cache
    Query UniQ4{UniC1, QStringLiteral("UniQ4")};        // group list
    Query UniQ5{UniC1, QStringLiteral("UniQ5")};        // messages of one group
    Query UniQAll{UniC1, QStringLiteral("UniQAll")};    // search results of all conversations
};

}  // namespace store
