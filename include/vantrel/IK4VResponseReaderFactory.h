#pragma once

#include <vantrel/IAddRef.h>

class IK4VResponse;
class IK4VTablesUpdatesReader;
class IK4VMarketDataSnapshotResponseReader;
class IK4VMarketDataResponseReader;
class IK4VLevel2MarketDataUpdatesReader;
class IK4VOffersTableResponseReader;
class IK4VAccountsTableResponseReader;
class IK4VOrdersTableResponseReader;
class IK4VTradesTableResponseReader;
class IK4VClosedTradesTableResponseReader;
class IK4VMessagesTableResponseReader;
class IK4VOrderResponseReader;
class IK4VLastOrderUpdateResponseReader;
class IK4VSystemPropertiesReader;

/// Makes the reader of a response's content. Each create operation takes the
/// response borrowed and gives a new reader with one reference for the caller, or
/// null when the response is not of the reader's kind.
class IK4VResponseReaderFactory : public IAddRef
{
public:
    virtual IK4VTablesUpdatesReader *createTablesUpdatesReader(IK4VResponse *response) = 0;
    virtual IK4VMarketDataSnapshotResponseReader *createMarketDataSnapshotReader(IK4VResponse *response) = 0;
    virtual IK4VMarketDataResponseReader *createMarketDataReader(IK4VResponse *response) = 0;
    virtual IK4VLevel2MarketDataUpdatesReader *createLevel2MarketDataReader(IK4VResponse *response) = 0;
    virtual IK4VOffersTableResponseReader *createOffersTableReader(IK4VResponse *response) = 0;
    virtual IK4VAccountsTableResponseReader *createAccountsTableReader(IK4VResponse *response) = 0;
    virtual IK4VOrdersTableResponseReader *createOrdersTableReader(IK4VResponse *response) = 0;
    virtual IK4VTradesTableResponseReader *createTradesTableReader(IK4VResponse *response) = 0;
    virtual IK4VClosedTradesTableResponseReader *createClosedTradesTableReader(IK4VResponse *response) = 0;
    virtual IK4VMessagesTableResponseReader *createMessagesTableReader(IK4VResponse *response) = 0;
    virtual IK4VOrderResponseReader *createOrderResponseReader(IK4VResponse *response) = 0;
    virtual IK4VLastOrderUpdateResponseReader *createLastOrderUpdateResponseReader(IK4VResponse *response) = 0;
    virtual IK4VSystemPropertiesReader *createSystemPropertiesReader(IK4VResponse *response) = 0;
    /// Takes the new margin requirements of a MARGIN_REQUIREMENTS_RESPONSE into
    /// the session's trading settings; false when the response carries none.
    virtual bool processMarginRequirementsResponse(IK4VResponse *response) = 0;
};
