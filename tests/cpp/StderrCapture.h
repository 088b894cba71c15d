/*
 * Redirects file descriptor 2 into a temporary file from construction until finish() or
 * destruction, so output from C stdio and raw writes alike is captured. The constructor saves a
 * duplicate of descriptor 2 before pointing it at the file, and restore() puts that duplicate back
 * once, so calling finish() and then destroying is fine.
 */
#pragma once

// Captures what the process writes to file descriptor 2 while it is alive.

#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace roviveve_test {

class StderrCapture
{
public:
    StderrCapture()
    {
        // Flushing first keeps text buffered before the capture out of the file.
        std::fflush(stderr);
        mFile = std::tmpfile();
        if (!mFile)
            throw std::runtime_error("no temporary file for standard error");
        mSaved = ::dup(2);
        if (mSaved < 0 || ::dup2(::fileno(mFile), 2) < 0)
            throw std::runtime_error("cannot redirect standard error");
    }

    ~StderrCapture()
    {
        restore();
        if (mFile)
            std::fclose(mFile);
    }

    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    /// Stops capturing and returns everything written since construction.
    std::string finish()
    {
        restore();
        std::string text;
        // Descriptor 2 shared the file's offset, which now sits at the end of what was written.
        std::rewind(mFile);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), mFile)) > 0)
            text.append(buffer, n);
        return text;
    }

private:
    void restore()
    {
        if (mSaved >= 0)
        {
            // Buffered stderr text still belongs in the file, so it is flushed before switching
            // back.
            std::fflush(stderr);
            ::dup2(mSaved, 2);
            ::close(mSaved);
            mSaved = -1;
        }
    }

    std::FILE *mFile = nullptr;
    int mSaved = -1;
};

} // namespace roviveve_test
