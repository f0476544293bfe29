// The web site's list of waiting inquiries (JSON from the network).
#include "FuzzCheck.h"

#include "app/Error.h"
#include "web/WebInquiryList.h"

#include <cstddef>
#include <cstdint>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    // starts counts calls of the start callback and handed counts entries given to the sink; the
    // callbacks check each other through these two.
    int starts = 0;
    int handed = 0;
    // Start may run only while no entry has been handed over. The sink's check that starts is
    // exactly 1 then catches an entry that comes with no start, or after a repeated one.
    const auto start = [&] {
        fuzz::check(handed == 0, "the list started after an entry");
        ++starts;
    };
    const auto sink = [&](const WebInquiry& w) {
        fuzz::check(starts == 1, "an entry before the list started");
        ++handed;
        // every field fits the register's columns
        fuzz::check(w.fio.size() <= web::kFioSize && w.address.size() <= web::kAddressSize
                        && w.email.size() <= web::kEmailSize && w.phone.size() <= web::kPhoneSize
                        && w.subject.size() <= web::kSubjectSize && w.content.size() <= web::kContentSize
                        && w.extra.size() <= web::kExtraSize,
                    "a field longer than its column");
        // A field cut after the first half of a surrogate pair would end in a lone high surrogate,
        // for example an emoji cut after its first UTF-16 unit.
        for (const QString* t : {&w.fio, &w.address, &w.email, &w.phone, &w.subject, &w.content, &w.extra})
            fuzz::check(t->isEmpty() || !t->back().isHighSurrogate(), "a field cut inside a surrogate pair");
    };
    try {
        // The returned count must equal the entries the sink saw. If an Error is thrown part way,
        // the entries already handed stay checked and only its message is tested.
        const int count = web::parseWebInquiries(body, start, sink);
        fuzz::check(count == handed, "the count returned is not the entries handed over");
    } catch (const Error& e) {
        fuzz::check(!e.text().isEmpty(), "a failure without a message");
    } catch (...) {
        // Only Error is an allowed failure; any other thrown type stops the run.
        fuzz::fail("something other than a message was thrown");
    }
    return 0;
}
