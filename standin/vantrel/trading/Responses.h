#pragma once

// The responses the simulated server sends and the readers of their content.
//
// A TradingResponse carries what its type needs: the rows of a table refresh,
// the changes of a TABLES_UPDATES response, the order id of an order response.
// Readers of other kinds find the response's fields through
// TradingResponse::from; each reader keeps the response alive while it lives.

#include <memory>
#include <string>
#include <vector>

#include <vantrel/IK4VResponse.h>
#include <vantrel/IK4VResponseReaderFactory.h>
#include <vantrel/K4V2Enums.h>

#include "../answers/Answers.h"
#include "../server/RefCounted.h"
#include "Market.h"

namespace standin {
namespace trading {

class TradingResponse : public RefCounted<IK4VResponse>
{
public:
    TradingResponse(K4VResponseType type, const std::string &requestId);

    K4VResponseType getType() override { return mType; }
    const char *getRequestId() override { return mRequestId.c_str(); }

    /// The stand-in's response behind `response`, or null.
    static TradingResponse *from(IK4VResponse *response);

    // Content, set once before the response is handed out.
    K4VTable table = K4VTable::Unknown; ///< of the rows of a table refresh
    std::vector<RowPtr> rows;
    Changes changes;         ///< of a TABLES_UPDATES response
    double serverTime = 0.0; ///< when the server made the changes, OLE date
    std::string orderId;     ///< of a CREATE_ORDER_RESPONSE
    std::string instrument;  ///< of a market-data snapshot, or an order's offer
    std::string account;     ///< the account a refresh asked for (empty: all)
    /// The content of the responses that are not tables (Answers.h).
    std::shared_ptr<const Answer> answer;

private:
    const K4VResponseType mType;
    const std::string mRequestId;
};

/// A new response reader factory, one reference for the caller.
IK4VResponseReaderFactory *createResponseReaderFactory();

/// The table the refresh response type carries, TABLE_UNKNOWN for others.
K4VTable tableOfResponse(K4VResponseType type);
K4VResponseType responseOfTable(K4VTable table);

} // namespace trading
} // namespace standin
