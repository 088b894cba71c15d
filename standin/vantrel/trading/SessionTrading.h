#pragma once

// A session's side of trading: its request side over the user's book, the
// requests it sends, and the changes of the book that reach its response
// listeners as TABLES_UPDATES responses.

#include <memory>

#include "../RequestsServer.h"
#include "Market.h"

class IK4VRequest;

namespace standin {

class SessionCore;

namespace trading {

/// The request side of `core`: its dispatcher, its connection, and the book of
/// its user as offers, accounts and orders. Holds the core weakly.
std::shared_ptr<requests::RequestsServer> requestsServer(SessionCore &core);

/// Sends a request of the session: on the session's dispatcher, the server
/// checks it, carries it out, answers the session's response listeners
/// (onRequestCompleted or onRequestFailed), then tells every session of the book
/// what changed (onTablesUpdates). A request that is not the stand-in's is
/// ignored.
void sendRequest(SessionCore &core, IK4VRequest *request);

/// Tells every session of `book` the changes, each with its own TABLES_UPDATES
/// response, on its dispatcher. Nothing for no changes.
void publish(const std::shared_ptr<Book> &book, const Changes &changes);

} // namespace trading
} // namespace standin
