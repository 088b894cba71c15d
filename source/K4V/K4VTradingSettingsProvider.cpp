// Trading settings (K4VTradingSettingsProvider) and the margin levels of an
// instrument on an account (K4VMargins).

#include <boost/python.hpp>

#include <vantrel/IK4VAccountRow.h>
#include <vantrel/IK4VTradingSettingsProvider.h>

#include "registration.h"

/// The margin policy and the three margin levels of one query, fixed at that
/// moment.
class K4VMargins
{
public:
    // Every value is fixed at construction; the fields are const, so a K4VMargins never changes
    // after the query that built it.
    K4VMargins(double mmr, double emr, double lmr, bool threeLevelMargin)
        : mMMR(mmr), mEMR(emr), mLMR(lmr), mThreeLevelMargin(threeLevelMargin)
    {
    }
    // Copying is deleted, which matches the boost::noncopyable registration below; instances only
    // reach Python through the manage_new_object policy.
    K4VMargins(const K4VMargins &) = delete;
    K4VMargins &operator=(const K4VMargins &) = delete;

    double getMMR() const { return mMMR; }
    double getEMR() const { return mEMR; }
    double getLMR() const { return mLMR; }
    bool is3LevelMargin() const { return mThreeLevelMargin; }

private:
    const double mMMR;
    const double mEMR;
    const double mLMR;
    const bool mThreeLevelMargin;
};

namespace tavrix2 {
namespace python {

namespace {

// The provider writes the three levels into the out references and reports the policy in its
// return value; this function packs all four into one Python object.
K4VMargins *tradingSettingsProvider_getMargins(IK4VTradingSettingsProvider &provider, const char *instrument,
                                               IK4VAccountRow *account)
{
    // The outs start at 0.0, so any level the provider leaves unwritten reads as 0.0 in Python.
    double mmr = 0.0;
    double emr = 0.0;
    double lmr = 0.0;
    // Only the return value carries the three-level policy flag; mmr, emr and lmr come back
    // through the references.
    const bool threeLevel = provider.getMargins(instrument, account, mmr, emr, lmr);
    // The heap object is handed to Python under manage_new_object, set on get_margins below, so
    // Python owns it and deletes it when the wrapper is collected.
    return new K4VMargins(mmr, emr, lmr, threeLevel);
}

} // namespace

void initK4VTradingSettingsProvider()
{
    using namespace boost::python;
    // P only shortens the long method pointers in the class_ chain below.
    typedef IK4VTradingSettingsProvider P;

    // This converter lets a shared_ptr of the provider, returned by other bindings, reach Python.
    register_ptr_to_python<boost::shared_ptr<IK4VTradingSettingsProvider>>();
    register_ptr_to_python<boost::shared_ptr<K4VMargins>>();

    // Registered with no_init, so Python cannot construct K4VMargins; get_margins is the only
    // source of instances shown here.
    class_<K4VMargins, boost::noncopyable>(
        "K4VMargins", "Checks whether the three level margin policy is used and specifies the three margin levels.",
        no_init)
        .add_property("mmr", &K4VMargins::getMMR, "Gets the maintenance margin level.")
        .add_property("emr", &K4VMargins::getEMR, "Gets the entry margin level.")
        .add_property("lmr", &K4VMargins::getLMR, "Gets the limitation margin level.")
        .def("is_3level_margin", &K4VMargins::is3LevelMargin, "Checks whether the three level margin policy is used.");

    // no_init: a provider cannot be created from Python and has to come from a binding that
    // returns one.
    class_<P, boost::noncopyable>("K4VTradingSettingsProvider", "Checks trading settings.", no_init)
        .def("get_cond_dist_stop_for_trade", &P::getCondDistStopForTrade,
             "Gets the minimal distance between the rates of the stop order for the position and the current market "
             "rate.")
        .def("get_cond_dist_limit_for_trade", &P::getCondDistLimitForTrade,
             "Gets the minimal distance between the rates of the limit order for the position and the current market "
             "rate.")
        .def("get_cond_dist_entry_stop", &P::getCondDistEntryStop,
             "Gets the minimal distance between the rates of the entry stop order and the current market rate.")
        .def("get_cond_dist_entry_limit", &P::getCondDistEntryLimit,
             "Gets the minimal distance between the rates of the entry limit order and the current market rate.")
        .def("get_min_quantity", &P::getMinQuantity, "Gets the minimum size of a trade or of a market order.")
        .def("get_max_quantity", &P::getMaxQuantity, "Gets the maximum size of a trade or of a market order.")
        .def("get_base_unit_size", &P::getBaseUnitSize,
             "Gets the size of one lot, i.e. the minimum amount per trade that is allowed on the instrument on the "
             "account.")
        .def("get_market_status", &P::getMarketStatus,
             "Checks whether the trading in the instrument is allowed (whether the market is opened or closed).")
        .add_property("min_trailing_step", &P::getMinTrailingStep,
                      "Gets the minimum size of the market movement after which an order must be moved following "
                      "the market.")
        .add_property("max_trailing_step", &P::getMaxTrailingStep,
                      "Gets the maximum size of the market movement after which an order must be moved following "
                      "the market.")
        .def("get_mmr", &P::getMmr, "Gets the minimum margin requirement.")
        .def("get_margins", &tradingSettingsProvider_getMargins, return_value_policy<manage_new_object>(),
             "Gets the margin policy used and the three margin levels.");
}

} // namespace python
} // namespace tavrix2
