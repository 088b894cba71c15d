// Test controls of the server's unsolicited answers: quotes, depth of market and
// responses of any type (see Control.h for how sessions are named). Each is
// delivered to the session's response listeners, on its dispatcher, as a
// completed request with an empty request id.

#include <memory>
#include <sstream>
#include <string>

#include <vantrel/IK4VResponseListener.h>

#include "../answers/Answers.h"
#include "Control.h"
#include "../market/MarketData.h"
#include "../server/Server.h"
#include "../session/Session.h"
#include "../time/Clock.h"

namespace {

using standin::Answer;
using standin::AnswerResponse;
using standin::SessionCore;

int deliver(long long session, K4VResponseType type,
            std::shared_ptr<const Answer> (*make)(SessionCore &, const std::string &), const std::string &argument)
{
    std::shared_ptr<SessionCore> core = standin::Server::instance().findSession(session);
    if (!core || core->status() != SessionCore::Status::Connected)
        return 0;
    std::shared_ptr<const Answer> answer = make ? make(*core, argument) : nullptr;
    if (make && !answer)
        return 0;
    std::shared_ptr<SessionCore> target = core;
    return core->dispatcher().post([target, type, answer]() {
        IK4VResponse *response = new AnswerResponse(type, "", answer);
        target->responseListeners.dispatch(
            [response](IK4VResponseListener *l) { l->onRequestCompleted(response->getRequestId(), response); });
        response->release();
    })
               ? 1
               : 0;
}

std::shared_ptr<const Answer> quote(SessionCore &core, const std::string &instrument)
{
    const standin::marketdata::Instrument *known = standin::marketdata::findInstrument(instrument);
    auto data = std::make_shared<standin::MarketDataAnswer>();
    if (!known || !standin::marketDataOf(standin::marketdata::Generator(core.settings().seed), *known, standin::clock::nowSeconds(),
                                         "", *data))
        return nullptr;
    auto answer = std::make_shared<Answer>();
    answer->marketData = data;
    return answer;
}

std::shared_ptr<const Answer> depth(SessionCore &core, const std::string &instruments)
{
    std::vector<standin::marketdata::Instrument> list;
    std::istringstream names(instruments);
    std::string name;
    while (std::getline(names, name, ','))
    {
        const standin::marketdata::Instrument *known = standin::marketdata::findInstrument(name);
        if (!known)
            return nullptr;
        list.push_back(*known);
    }
    auto data = std::make_shared<standin::DepthAnswer>();
    data->quotes = standin::marketdata::Generator(core.settings().seed).depth(list, standin::clock::nowSeconds());
    auto answer = std::make_shared<Answer>();
    answer->depth = data;
    return answer;
}

} // namespace

/// A MARKET_DATA response with the quote of `instrument` at the server's clock.
/// 0 when the session is not logged in or the instrument is not quoted.
STANDIN_API int standin_fire_market_data(long long session, const char *instrument)
{
    return deliver(session, K4VResponseType::MarketData, &quote, standin::text(instrument));
}

/// A LEVEL2_MARKET_DATA response with the depth of market of the instruments, a
/// comma-separated list ("" for none), at the server's clock.
STANDIN_API int standin_fire_level2(long long session, const char *instruments)
{
    return deliver(session, K4VResponseType::Level2MarketData, &depth, standin::text(instruments));
}

/// A response of any type value without content (its readers are null).
STANDIN_API int standin_fire_response(long long session, int type)
{
    return deliver(session, static_cast<K4VResponseType>(type), nullptr, "");
}
