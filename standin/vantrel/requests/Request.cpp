/*
 * Implements a reference-counted request that carries its kind, a process-wide numeric id and a
 * mutex-guarded list of child requests and time range. Each child is held by one reference, which
 * the destructor releases.
 */
#include "Request.h"

#include <atomic>

namespace standin {
namespace requests {

namespace {

/// Request ids are numbers counted from the start of the process, so a run's
/// ids are the same every time.
std::string nextRequestId()
{
    static std::atomic<long> counter{100000};
    // The pre-increment makes the first id "100001", and the atomic keeps ids distinct when
    // requests are made on several threads.
    return std::to_string(++counter);
}

} // namespace

Request::Request(Kind kind) : mKind(kind), mId(nextRequestId()) {}

Request::~Request()
{
    for (Request *child : mChildren)
        child->release();
}

Request *Request::from(IK4VRequest *request)
{
    return dynamic_cast<Request *>(request);
}

const char *Request::getRequestId()
{
    return mId.c_str();
}

int Request::getChildrenCount()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<int>(mChildren.size());
}

IK4VRequest *Request::getChildRequest(int index)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (index < 0 || static_cast<size_t>(index) >= mChildren.size())
        return nullptr;
    // The caller gets its own reference and must release it, while the parent keeps its own.
    mChildren[index]->addRef();
    return mChildren[index];
}

void Request::adoptChild(Request *child)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mChildren.push_back(child);
}

std::vector<Request *> Request::children()
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (Request *child : mChildren)
        child->addRef();
    // Returns a copy of the list, and the caller owes one release for each entry.
    return mChildren;
}

void Request::setTimeRange(const TimeRange &range)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mTimeRange = range;
}

Request::TimeRange Request::timeRange()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTimeRange;
}

} // namespace requests
} // namespace standin
