#pragma once

class IK4VSession;

/// Creates sessions and holds the transport settings of the process. Every
/// function may be called from any thread; string arguments may be null and are
/// copied.
class __attribute__((visibility("default"))) CK4VTransport
{
public:
    /// A new session with one reference for the caller, or null.
    static IK4VSession *createSession();

    /// Two-call protocol: with a null buffer stores in `size` the length of the
    /// application identifier (without a terminating zero); with a buffer of
    /// `size` bytes copies at most `size` bytes of it and leaves its length in
    /// `size`. False when a buffer is given that is too small.
    static bool getApplicationID(char *buffer, unsigned long &size);
    static void setApplicationID(const char *id);

    /// Proxy host, port, user and password; the last two may be null.
    static void setProxy(const char *host, int port, const char *user, const char *password);
    static void setCAInfo(const char *caFile);
    static void setNumberOfReconnections(int count);
    static void setTransportModulesPath(const char *path);

    static int getClosedHistorySize();
    static void setClosedHistorySize(int size);

    /// Stops the library's threads (without waiting for a callback in progress);
    /// sessions created earlier stop working and no new one is created.
    static void finialize();
};
