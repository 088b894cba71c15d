#pragma once

#include <memory>

#include <vantrel/IK4VTradingSettingsProvider.h>

#include "Model.h"

namespace standin {
namespace trading {

/// The trading settings of a logged-in user's book, one reference for the
/// caller. The login rules of a session hand it out.
IK4VTradingSettingsProvider *createTradingSettingsProvider(std::shared_ptr<Book> book);

} // namespace trading
} // namespace standin
