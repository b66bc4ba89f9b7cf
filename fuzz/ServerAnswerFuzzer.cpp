// The game server's answers as the server request thread checks them
// (ParseServerAnswer): any bytes a server may send.
//
// Oracles: an accepted answer has a status of 1 to 64 characters and a
// message of at most 1024, and parsing it again gives the same record.

#include "common/FuzzSupport.h"

#include "net/ServerRequestThread.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    ServerAnswerRecord record;
    if (!ParseServerAnswer(body, record))
        return 0;
    FUZZ_CHECK(!record.status.empty() && record.status.size() <= 64);
    FUZZ_CHECK(record.message.size() <= 1024);
    ServerAnswerRecord again;
    FUZZ_CHECK(ParseServerAnswer(body, again));
    FUZZ_CHECK(again.status == record.status && again.message == record.message);
    return 0;
}
