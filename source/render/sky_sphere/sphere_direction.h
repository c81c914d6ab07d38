#pragma once

namespace nightdust::sphere {

// A point of the sky sphere as the cosines and sines of its longitude and latitude.
struct Direction {
    double cosLon = 1.0;
    double sinLon = 0.0;
    double cosLat = 1.0;
    double sinLat = 0.0;
};

} // namespace nightdust::sphere
