/*
 * Forwards the price-history library's plain C test controls, with their arguments unchanged, to
 * the scripting functions of Communicator.h.
 */
#include "halvorn/Control.h"

#include "halvorn/Communicator.h"

void standin_history_next_download(int outcome, int code, const char *message, int dorlinth_code, int sub_code)
{
    // The outcome integer maps to ScriptedOutcome by value: 0 fails, 1 is cancelled and 2
    // completes without a response.
    halvorn::standin::scriptDownload(static_cast<halvorn::standin::ScriptedOutcome>(outcome), code, message,
                                     dorlinth_code, sub_code);
}

void standin_history_next_init_fails(int code, const char *message, int dorlinth_code, int sub_code)
{
    halvorn::standin::scriptInitFailure(code, message, dorlinth_code, sub_code);
}

void standin_history_clear(void)
{
    halvorn::standin::clearScripts();
}
