#pragma once

// A session's side of trading: its request side over the user's book, the
// requests it sends, and the changes of the book that reach its response
// listeners as TABLES_UPDATES responses.

#include <functional>
#include <memory>

#include "../requests/RequestProcessor.h"
#include "Market.h"

namespace standin {

class SessionCore;

namespace trading {

/// Answers a request the server checked (`outcome`), on the session's
/// dispatcher: a refused request with onRequestFailed; else the server carries
/// it out (orders change the book, table refreshes read it), answers with
/// onRequestCompleted and a response carrying the content, and then tells every
/// session of the book what changed (onTablesUpdates).
void answer(SessionCore &core, requests::Request &request, const requests::RequestOutcome &outcome);

/// Makes a change of `book` (`change` calls one of the operations of Market.h
/// and returns its changes) and tells every session of the book the changes,
/// each with its own TABLES_UPDATES response, on its dispatcher (nothing for no
/// changes). The changes of the book reach each session in the order the book
/// applied them, whatever threads made them. Returns the changes.
Changes publish(const std::shared_ptr<Book> &book, const std::function<Changes()> &change);

/// The rows of a table as tableRows reads them, once the book is brought to the
/// server clock (catchUp) and its sessions told what that changed: a refresh
/// or a load shows what the live tables then show.
std::vector<RowPtr> refreshedRows(const std::shared_ptr<Book> &book, K4VTable table, bool live,
                                  const std::string &account = std::string());

} // namespace trading
} // namespace standin
