#pragma once

// Local-time conversions in a loop ask the C library to look at the zone
// file again at every call (one stat of /etc/localtime each): the 7-Zip
// library turns every DOS time of a zip into UTC that way, twice an entry.
// While a TLocalZoneOnce lives, the zone is the one read when it was made:
// TZ names the very file the C library reads when TZ is unset, so every
// conversion gives what it gave before, without the stat. A TZ set by the
// user is left as it is. Made and ended on one thread, around work that
// converts many times (listing an archive).
namespace platform {

class TLocalZoneOnce {
public:
    TLocalZoneOnce();
    ~TLocalZoneOnce();
    TLocalZoneOnce(const TLocalZoneOnce &) = delete;
    TLocalZoneOnce &operator=(const TLocalZoneOnce &) = delete;

private:
    bool FSet = false;
};

} // namespace platform
